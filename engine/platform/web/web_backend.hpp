#pragma once
// The browser backend (Emscripten): a canvas sized by the device pixel ratio with the portrait
// reference screen centred in it and the picture carried on to its edges, drawn with Canvas
// 2D; pointer events with one id per finger and per mouse button; keys by KeyboardEvent.code; Web
// Audio mixed by an audio worklet from the mixer's commands (web_audio.hpp), or pulled from the
// mixer by a script processor where the browser has no worklets; page visibility and focus as
// application pause; the screen wake lock; new tabs for addresses. The page side is JavaScript in
// js/ (linked with --js-library, one file per concern); the draw list goes over as the packed words
// of draw_words.hpp. The page shell (web/index.html) only provides a <canvas id="flinch">.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/backend.hpp"
#include "engine/platform/web/web_audio.hpp"
#include "engine/render/text_layout.hpp"

namespace engine {

class WebBackend : public Backend {
  public:
    WebBackend();
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    void Poll(std::vector<PlatformEvent>& out) override;
    // Scripted events join the page's in the queue; a pause or resume goes through SetPaused.
    void Inject(const PlatformEvent& e) override;
    void Present(const DrawList& list) override;
    // The mixer is advanced into nothing by the frame's time, except while a script processor
    // pulls its sound: before the first tap or key (the browser keeps audio locked) so that
    // cues queued meanwhile do not all sound at once on the first tap, and while the audio
    // worklet mixes the sound itself from the same commands (the mixer keeps count of the
    // voices for IsPlaying).
    void Advance(float dt) override;
    // A browser cannot save files for the page; logs and returns false.
    bool SaveScreenshot(const std::string& path, const DrawList& list) override;
    void StartAudio(Mixer& mixer) override;
    void StopAudio() override;
    void OpenUrl(const std::string& url) override;
    void KeepScreenOn(bool on) override;
    // The phone's vibration (navigator.vibrate), where the browser has it.
    void Buzz(int player, float strength, float seconds) override;
    // "android" or "ios" for a browser on a phone or tablet of that system, else "web".
    std::string Platform() const override;
    // Back on the main menu: the page lets the browser go back (input.js keeps a history entry
    // of its own over the page so that Back comes to the game first).
    void LeaveGame() override;
    // The whole canvas: the picture reaches its edges whatever the phone's shape.
    ScreenArea VisibleArea() override;
    // Until the page's audio context first runs.
    bool AudioWaitsForGesture() const override { return !audioRunning; }

    // Called from the page's event handlers (through web_backend.cpp's exports).
    // Position in canvas pixels; the canvas is `width` x `height` pixels.
    void PointerEvent(PlatformEvent::Type type, int id, PointerButton button, float x, float y,
                      float width, float height);
    void WheelEvent(float x, float y, float dx, float dy, float width, float height);
    void KeyEvent(bool down, const char* code);
    void BackEvent();
    // Pause on hidden or blurred; false when visible and focused again.
    void SetPaused(bool paused);
    // The page went to the background or is being left, or came back: the host plays out the
    // pause at once and saves (a hidden page gets no animation frames), or restarts its clock.
    enum class PageChange : uint8_t { Hidden, Shown, Leaving };
    std::function<void(PageChange)> onPageChange;
    // Mixes `frames` stereo frames for the script processor; returns the interleaved samples.
    float* RenderAudio(int frames);
    // Stereo frames mixed for the script processor so far.
    double AudioFramesRendered() const { return audioFramesRendered; }
    // The page's audio worklet has just been made: it hears the clips and voices sounding now.
    void ConnectAudioWorklet();
    // Draws the last presented list again (after a resize, before the next frame).
    void Redraw();

    bool Paused() const { return paused; }

  private:
    // Lays out a text command and packs its runs after the ones before it in this frame.
    void PackText(const DrawCmd& cmd, float pixelsPerUnit, float* words);

    std::vector<PlatformEvent> queued;
    std::vector<float> commandWords;
    // The frame's text runs (TextRunWord records) and the UTF-8 of every run, one after the
    // other; a run's words hold its offset in runText until the frame is packed.
    std::vector<float> runWords;
    std::vector<uint32_t> runTextOffsets;
    std::string runText;
    // Texts are measured by the page's canvas (measureText), each width asked once.
    std::unique_ptr<TextMeasurer> measurer;
    TextLayoutCache layouts;
    std::vector<std::string> layoutWarnings;
    std::vector<float> audioBuffer;
    bool audioRunning = false;
    double audioFramesRendered = 0;
    const DrawList* lastList = nullptr;
    // What the canvas shows: the fingerprint of the list last drawn and the canvas size then.
    uint64_t shownFingerprint = 0;
    int shownSize = 0;
    Mixer* mixer = nullptr;
    WebAudioLink audioLink{MakePageVoiceSink()};
    double discardRemainder = 0;
    bool paused = false;
};

// The one backend of the page (the exports and the resize handler reach it here); null when
// none exists.
WebBackend* ActiveWebBackend();

} // namespace engine
