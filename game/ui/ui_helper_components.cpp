/*
 * Hands one registry to each helper's own register function; a new helper's component type becomes
 * known by adding its call here.
 */
#include "game/ui/ui_helper_components.hpp"

#include "game/ui/build_fault_notice.hpp"
#include "game/ui/dynamic_content_size.hpp"
#include "game/ui/fps_counter.hpp"
#include "game/ui/log_overlay.hpp"

namespace game {

void RegisterUiHelperComponents(engine::Registry& registry) {
    RegisterBuildFaultNotice(registry);
    RegisterDynamicContentSize(registry);
    RegisterFpsCounter(registry);
    RegisterLogOverlay(registry);
}

} // namespace game
