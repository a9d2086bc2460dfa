/*
 * One call passes the registry to the registrars of the five menu components in turn; a further
 * menu component needs its own call here.
 */
#include "game/menus/menus_components.hpp"

#include "game/menus/coin_balance.hpp"
#include "game/menus/duel_menu.hpp"
#include "game/menus/menu.hpp"
#include "game/menus/menu_manager.hpp"
#include "game/menus/sound_marks_mirror.hpp"

namespace game {

void RegisterMenuComponents(engine::Registry& registry) {
    RegisterMenu(registry);
    RegisterMenuManager(registry);
    RegisterSoundMarksMirror(registry);
    RegisterCoinBalance(registry);
    RegisterDuelMenu(registry);
}

} // namespace game
