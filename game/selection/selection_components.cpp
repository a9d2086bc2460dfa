/*
 * Passes the registry on to the snap controller's own registration function, nothing more.
 */
#include "game/selection/selection_components.hpp"

#include "game/selection/scroll_rect_snap_controller.hpp"

namespace game {

void RegisterSelectionComponents(engine::Registry& registry) {
    RegisterScrollRectSnapController(registry);
}

} // namespace game
