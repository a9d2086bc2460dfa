#pragma once
// The frame-rate label: the frames of each interval divided by the real time they took,
// refreshed every `updateInterval` seconds of game time and coloured by speed (red below 15,
// yellow below 25, green from 25). The text is rebuilt only at a refresh, never per frame.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {
class Registry;
class Text;
} // namespace engine

namespace game {

class FPS_Counter : public engine::Component {
    FLINCH_COMPONENT(FPS_Counter, engine::Component)
  public:
    float updateInterval = 0.5f;

    // Fires once before the first frame step: takes the label on this object.
    void Start() override;
    // Fires every frame.
    void Update() override;

    // The label's colour for a mean rate.
    static engine::Color ColorFor(float fps);
    // "59.50 FPS".
    static std::string TextFor(float fps);

  private:
    float accum = 0; // real seconds the frames since the last refresh took
    int frames = 0;
    float timeleft = 0;
    engine::Text* FPS_Text = nullptr;
};

void RegisterFpsCounter(engine::Registry& registry);

} // namespace game
