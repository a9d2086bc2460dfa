#pragma once
// The notice a player sees when a scene (or a copy of a template) could not be built: the
// game stays on the screen it was on, and this says so over it for a few seconds, with the
// reason the log has in full. Sits on an object that lives across scene changes.
#include <cstdint>

#include "engine/core/component.hpp"

namespace engine {
class Object;
class Registry;
class Text;
} // namespace engine

namespace game {

class BuildFaultNotice : public engine::Component {
    FLINCH_COMPONENT(BuildFaultNotice, engine::Component)
  public:
    engine::Object* panel = nullptr;
    engine::Text* message = nullptr;
    float showSeconds = 6; // real seconds

    // The longest reason shown; the log keeps the whole line.
    static constexpr size_t MaxReasonBytes = 360;

    // Fires when the object is created: keeps it across scene changes, the panel hidden.
    void Awake() override;
    // Fires every frame: shows a new fault, hides the notice once its time is up.
    void Update() override;

  private:
    uint64_t faultsSeen = 0;
    float hideAt = 0;
};

void RegisterBuildFaultNotice(engine::Registry& registry);

} // namespace game
