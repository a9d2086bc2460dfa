#include "game/ui/game_ui_components.hpp"

#include "engine/scene/registry.hpp"
#include "game/ui/custom_button.hpp"
#include "game/ui/qr_image.hpp"

namespace game {

void RegisterGameUiComponents(engine::Registry& registry) {
    // The selectable's fields (interactable, colours, fadeDuration) come from its own entry.
    registry.Register<CustomButton>("CustomButton")
        .Field("m_OnDown", &CustomButton::m_OnDown)
        .Field("m_OnUp", &CustomButton::m_OnUp);
    RegisterQrImage(registry);
}

} // namespace game
