/*
 * Ties a panel's open state to a flag in its animator: Awake looks the animator up, and both the
 * getter and the setter go through HasAnimator, so a panel without one reads closed and drops
 * writes.
 */
#include "game/menus/menu.hpp"

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"

namespace game {

namespace {

constexpr const char* IsOpenFlag = "IsOpen";

} // namespace

void Menu::Awake() {
    _animtor = GetObject()->GetComponent<engine::Animator>();
    GetObject()->SetOffsetMin({0, 0});
    GetObject()->SetOffsetMax({0, 0});
}

bool Menu::HasAnimator() const {
    if (_animtor) {
        return true;
    }
    if (!warnedNoAnimator) {
        // Logged once per panel: a panel that cannot animate is a scene mistake, not a
        // reason to flood the log every time it is opened.
        warnedNoAnimator = true;
        engine::Log("Menu at '" + GetObject()->Path() +
                    "' has no Animator on its object; give the panel one with the flag "
                    "\"IsOpen\"");
    }
    return false;
}

bool Menu::IsOpen() const {
    return HasAnimator() && _animtor->GetBool(IsOpenFlag);
}

void Menu::SetIsOpen(bool value) {
    // Changes the flag and nothing else; activating or deactivating the object is up to the
    // caller, as in MenuManager.
    if (HasAnimator()) {
        _animtor->SetBool(IsOpenFlag, value);
    }
}

void Menu::ResetObject() {
    GetObject()->SetActive(false);
}

void Menu::DisableObject(std::string gameObjectName) {
    engine::Object* found = GetEngine().Find(gameObjectName);
    if (found && found->ActiveSelf()) {
        found->SetActive(false);
    }
}

void RegisterMenu(engine::Registry& registry) {
    // The operation called "IsOpen" is the setter: a scene event bound to it writes the flag and
    // does not read it.
    registry.Register<Menu>("Menu")
        .Op("IsOpen", &Menu::SetIsOpen)
        .Op("ResetObject", &Menu::ResetObject)
        .Op("DisableObject", &Menu::DisableObject);
}

} // namespace game
