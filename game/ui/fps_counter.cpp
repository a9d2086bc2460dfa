#include "game/ui/fps_counter.hpp"

#include <cstdio>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/text.hpp"

namespace game {

namespace {

constexpr float SlowBelow = 15;
constexpr float SmoothFrom = 25;

} // namespace

engine::Color FPS_Counter::ColorFor(float fps) {
    if (fps < SlowBelow) {
        return {1, 0, 0, 1};
    }
    if (fps < SmoothFrom) {
        return {1, 0.92f, 0.016f, 1};
    }
    return {0, 1, 0, 1};
}

std::string FPS_Counter::TextFor(float fps) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f FPS", static_cast<double>(fps));
    return buf;
}

void FPS_Counter::Start() {
    timeleft = updateInterval;
    FPS_Text = GetObject()->GetComponent<engine::Text>();
    if (!FPS_Text) {
        engine::Log("FPS_Counter at '" + GetObject()->Path() +
                    "' has no Text on its object to show the frame rate in; add one");
    }
}

void FPS_Counter::Update() {
    const engine::Time& time = GetEngine().GetTime();
    timeleft -= time.deltaTime;
    // Frames counted over the real time they took: a mean of per-frame rates would let a few
    // quick frames among slow ones show a rate the screen never had (uneven frames at 32 a
    // second came out near 90).
    accum += time.unscaledDeltaTime;
    ++frames;
    if (timeleft > 0) {
        return;
    }
    if (FPS_Text && accum > 0) {
        const float fps = static_cast<float>(frames) / accum;
        FPS_Text->SetText(TextFor(fps));
        FPS_Text->color = ColorFor(fps);
    }
    accum = 0;
    frames = 0;
    timeleft = updateInterval;
}

void RegisterFpsCounter(engine::Registry& registry) {
    registry.Register<FPS_Counter>("FPS_Counter")
        .Field("updateInterval", &FPS_Counter::updateInterval);
}

} // namespace game
