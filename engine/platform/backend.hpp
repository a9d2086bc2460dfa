#pragma once
// The contract every backend (headless, sdl, web) fulfils. The engine asks for nothing else
// of its platform. A backend must provide:
//   1. Poll: the input and window events since the last call, pointer positions already in
//      reference coordinates (1080 x 1920, y down), one id per mouse button and per finger.
//   2. Present: draw one DrawList (or draw nothing, headless).
//   3. Screenshot: save what the last presented list shows as a PNG (an off-screen software
//      renderer where there is no window).
//   4. Audio: pull mixed samples from the engine's mixer on its own audio thread (or discard).
//   5. Inject: scripted input (the command line, an --input file), delivered by the next Poll
//      among the device's own events, the way they would have come.
//   6. Services: settings store, local date and time as text, opening an http(s) address,
//      keeping the screen awake.
//   6. Screen: the part of the reference plane its window shows (ScreenArea: the reference
//      screen plus the margins of a window of another shape), drawn edge to edge; pointers
//      in the margins still arrive in reference coordinates (outside 0..1080 x 0..1920).
//   7. Pacing (a window): the display's refresh, whether it can be seen, waiting for events.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/build_platform.hpp"
#include "engine/core/draw.hpp"
#include "engine/core/input.hpp"
#include "engine/core/math.hpp"

namespace engine {

class Mixer;
class WavRecorder;

class Backend {
  public:
    virtual ~Backend() = default;
    // Appends the events since the last call.
    virtual void Poll(std::vector<PlatformEvent>& out) = 0;
    // Scripted input, in reference coordinates: the next Poll delivers it after the device's
    // events.
    virtual void Inject(const PlatformEvent& e) = 0;
    // Draws one frame.
    virtual void Present(const DrawList& list) = 0;
    // After each frame, with its step (headless: audio advances into nothing).
    virtual void Advance(float /*dt*/) {}
    // Saves the last presented frame; false (with a log line) when it could not be written.
    virtual bool SaveScreenshot(const std::string& path, const DrawList& list) = 0;
    // Starts feeding the device from the mixer (audio thread). Headless: nothing.
    virtual void StartAudio(Mixer& mixer) = 0;
    virtual void StopAudio() = 0;
    // Platform services.
    virtual void OpenUrl(const std::string& url) = 0;
    virtual void KeepScreenOn(bool on) = 0;
    // A short buzz in the hands of `player` (1, 2): their game pad's rumble, or on a phone the
    // phone itself. `strength` 0..1. Nothing where there is nothing to shake.
    virtual void Buzz(int /*player*/, float /*strength*/, float /*seconds*/) {}
    // The system's Back left nothing to close on the home screen: the player leaves the game
    // (a page goes back in the browser's history, a phone's app ends). Nothing by default.
    virtual void LeaveGame() {}
    // True while the device will not play sound until the player taps or presses a key (a
    // browser starts audio only after the first gesture).
    virtual bool AudioWaitsForGesture() const { return false; }
    // Asked before each frame. A window-less backend shows the reference screen only.
    virtual ScreenArea VisibleArea() { return {}; }
    // What Engine::platform says; a browser tells the phone's system apart.
    virtual std::string Platform() const { return BuildPlatform(); }

    // --record-audio: every sample handed to the speaker (headless: mixed for each step) also
    // goes to `r`; nullptr: no more. Set only while audio is stopped.
    void RecordAudioTo(WavRecorder* r) { recorder = r; }

    // Pacing of a loop on the wall clock. The shortest time from one frame's start to the
    // next: the display's refresh, so that a display that does not wait for it (vsync not
    // honoured) still gets no more frames than it can show. 0: no display, no pacing.
    virtual float MinFrameSeconds() const { return 0; }
    // Nothing of the game can be seen (the window is minimised or hidden): the loop sleeps
    // in WaitForEvents between frames instead of drawing as fast as it may.
    virtual bool Asleep() const { return false; }
    // Returns when an event is waiting or `seconds` have passed.
    virtual void WaitForEvents(float /*seconds*/) {}

  protected:
    WavRecorder* recorder = nullptr;
};

// "2026-12-22 19:31:25" in local time: the format the game stores.
std::string LocalDateTimeText();
// The same format for any broken-down time.
std::string DateTimeText(const std::tm& t);
// Replaces the machine's clock behind LocalDateTimeText (--today); empty: the machine's again.
void SetLocalDateTimeSource(std::function<std::string()> source);
// Only http:// and https:// addresses without control characters or spaces may leave the game.
bool IsOpenableUrl(const std::string& url);

} // namespace engine
