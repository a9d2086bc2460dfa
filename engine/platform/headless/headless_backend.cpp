#include "engine/platform/headless/headless_backend.hpp"

#include "engine/audio/mixer.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/wav_recorder.hpp"

namespace engine {

void HeadlessBackend::Poll(std::vector<PlatformEvent>& out) {
    out.insert(out.end(), queued.begin(), queued.end());
    queued.clear();
}

bool HeadlessBackend::SaveScreenshot(const std::string& path, const DrawList& list) {
    if (!screenshotter) {
        Log("screenshot: this build has no off-screen renderer; " + path + " not written");
        return false;
    }
    return screenshotter(list, path);
}

void HeadlessBackend::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log("refusing to open '" + url + "': only http and https addresses leave the game");
        return;
    }
    // Nothing to open without a desktop: remembered for tests and logged for scripts.
    opened.push_back(url);
    Log("open " + url);
}

void HeadlessBackend::PumpAudio(float seconds) {
    if (!mixer || seconds <= 0) {
        return;
    }
    double frames = seconds * mixer->SampleRate() + audioRemainder;
    int whole = static_cast<int>(frames);
    audioRemainder = frames - whole;
    if (whole > 0 && recorder != nullptr) {
        // Recorded: exactly the samples of this step, mixed as a speaker would get them.
        recorded.resize(static_cast<size_t>(whole) * 2);
        mixer->Render(recorded.data(), whole, 2);
        recorder->Append(recorded.data(), whole);
    } else if (whole > 0) {
        mixer->RenderDiscard(whole);
    }
}

} // namespace engine
