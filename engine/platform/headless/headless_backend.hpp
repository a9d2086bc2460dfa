#pragma once
// The headless backend: a complete platform with no window. It runs any scene on a fixed
// step, takes scripted input, "plays" audio by advancing the mixer into nothing, and saves
// screenshots through an off-screen renderer handed in by the application.
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/backend.hpp"

namespace engine {

class HeadlessBackend : public Backend {
  public:
    using Screenshotter = std::function<bool(const DrawList&, const std::string&)>;
    explicit HeadlessBackend(Screenshotter shot = {}) : screenshotter(std::move(shot)) {}

    void Poll(std::vector<PlatformEvent>& out) override;
    void Present(const DrawList&) override { ++presented; }
    void Advance(float dt) override { PumpAudio(dt); }
    bool SaveScreenshot(const std::string& path, const DrawList& list) override;
    void StartAudio(Mixer& m) override { mixer = &m; }
    void StopAudio() override { mixer = nullptr; }
    void OpenUrl(const std::string& url) override;
    void KeepScreenOn(bool on) override { screenOn = on; }

    // Advances audio by `seconds` of playback into nothing.
    void PumpAudio(float seconds);
    // Scripted input: delivered by the next Poll.
    void Inject(const PlatformEvent& e) override { queued.push_back(e); }

    int Presented() const { return presented; }
    const std::vector<std::string>& OpenedUrls() const { return opened; }
    bool ScreenOn() const { return screenOn; }

  private:
    Screenshotter screenshotter;
    Mixer* mixer = nullptr;
    std::vector<PlatformEvent> queued;
    std::vector<std::string> opened;
    int presented = 0;
    bool screenOn = false;
    double audioRemainder = 0;
    std::vector<float> recorded; // one step's samples, for --record-audio
};

} // namespace engine
