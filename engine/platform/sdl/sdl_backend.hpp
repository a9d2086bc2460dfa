#pragma once
// The desktop backend: one resizable SDL2 window with the reference screen centred in it and
// the picture carried on to the window's edges, mouse and multi-touch input, the keyboard by
// physical key, an SDL audio device fed by the engine's mixer, and xdg-open for addresses.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/backend.hpp"
#include "engine/platform/sdl/sdl_draw.hpp"
#include "engine/platform/sdl/sdl_input.hpp"

namespace engine {

class SdlBackend : public Backend {
  public:
    SdlBackend();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // Opens the window (portrait 540 x 960 unless told otherwise). False, with a log line
    // naming the way out, when there is no display to open it on.
    bool Open(const std::string& title, int width = 540, int height = 960);
    bool IsOpen() const { return window != nullptr; }
    void Close();

    void Poll(std::vector<PlatformEvent>& out) override;
    // Scripted events follow the window's own in the next Poll; a scripted pause or resume
    // goes through the same bookkeeping as the window's focus (one pause, held input dropped).
    void Inject(const PlatformEvent& e) override;
    // Draws and presents the list, unless the window already shows the same picture (the
    // list's fingerprint and the window's size unchanged since the last present, and nothing
    // covered or resized the window since): a still screen costs a poll and a sleep a frame.
    // The picture is kept in a texture between frames and painted again only where the list
    // changed (SdlDrawer::DrawKept), then copied to the window; a renderer that cannot keep
    // one draws every frame whole.
    void Present(const DrawList& list) override;
    // Frames drawn and presented to the window since it opened.
    uint64_t FramesPresented() const { return framesPresented; }
    // The picture last presented, as the kept texture holds it (tightly packed RGBA rows).
    // False when there is none (nothing presented yet, or every frame is drawn whole).
    bool ReadShown(std::vector<uint8_t>& rgba, int& width, int& height);
    SDL_Renderer* Renderer() const { return renderer; }
    // What the last presented frame asked of the renderer.
    FrameCost LastFrameCost() const;
    // SdlDrawer::KeepInTexture and KeptIn for the window's drawer.
    void KeepPictureInTexture();
    const char* PictureKeptIn() const;
    // Renders the list off-screen at the window's pixel size (540 x 960 with no window):
    // reading back a window after it was presented is undefined on most drivers.
    bool SaveScreenshot(const std::string& path, const DrawList& list) override;
    void StartAudio(Mixer& mixer) override;
    void StopAudio() override;
    void OpenUrl(const std::string& url) override;
    void KeepScreenOn(bool on) override;
    // The rumble of the pad that plays for `player`, if it has one.
    void Buzz(int player, float strength, float seconds) override;
    // Back on the main menu ends the game, as an app's Back does on a phone.
    void LeaveGame() override;
    // The SDL instance id of the pad playing for `player` (1, 2), or -1.
    SDL_JoystickID PadOf(int player) const;
    // The whole window: the bars of a window wider or taller than 9:16 show the game too.
    ScreenArea VisibleArea() override;
    // The refresh of the window's display (60 a second when it does not say).
    float MinFrameSeconds() const override;
    // Minimised or hidden (and then Present draws nothing).
    bool Asleep() const override;
    void WaitForEvents(float seconds) override;
    // Whether the renderer said it waits for the display's refresh on each present.
    bool Vsync() const { return vsync; }

    // F11 and Alt+Enter do this without the game hearing the key.
    void ToggleFullscreen();
    bool IsFullscreen() const;
    bool AudioRunning() const { return audioDevice != 0; }
    SDL_Window* Window() const { return window; }

    // What the audio callback reads: set before the device starts, unchanged while it runs.
    struct AudioFeed {
        Mixer* mixer = nullptr;
        WavRecorder* recorder = nullptr;
    };

  private:
    void Translate(const SDL_Event& e, std::vector<PlatformEvent>& out);
    void SetPaused(bool paused, std::vector<PlatformEvent>& out);
    void PadAdded(int deviceIndex);
    void PadRemoved(SDL_JoystickID id, std::vector<PlatformEvent>& out);
    void ClosePads();
    Vec2 WindowPoint(float x, float y) const;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlDrawer> drawer;
    bool videoStarted = false;
    bool audioStarted = false;
    SDL_AudioDeviceID audioDevice = 0;
    bool keepScreenOn = true;
    bool paused = false;
    bool vsync = false;
    // What the window shows: the fingerprint of the list last presented (0: nothing known,
    // draw the next one) and the output size then.
    uint64_t shownFingerprint = 0;
    int shownWidth = 0, shownHeight = 0;
    uint64_t framesPresented = 0;
    bool waited = false; // WaitForEvents took an event off SDL's queue: Poll's first
    SDL_Event waitedEvent{};
    uint32_t heldButtons = 0; // bit per pointer id 0..2
    FingerSlots fingers;
    std::vector<SDL_Scancode> swallowedKeys; // pressed as shortcuts: their release is ours too
    std::vector<PlatformEvent> injected;     // scripted, for the next Poll
    AudioFeed feed;
    // The first two pads plugged in play for player 1 and player 2; a third waits for a
    // free place.
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        uint32_t held = 0; // bit per SDL_GameControllerButton
    };
    Pad pads[2];
    bool padsStarted = false;
};

} // namespace engine
