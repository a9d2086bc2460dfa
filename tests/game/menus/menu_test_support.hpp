#pragma once
// The real main menu, reached the way the game reaches it: the opening scene makes the
// objects that live across scenes and hands over to "MainScene".
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/animator.hpp"
#include "engine/core/input.hpp"
#include "engine/settings/settings_store.hpp"
#include "game/menus/menu.hpp"
#include "game/menus/menu_manager.hpp"
#include "game/menus/menus_components.hpp"
#include "game/menus/rate.hpp"
#include "tests/game/game_fixture.hpp"

namespace game::testing {

constexpr float PopUpHideWait = 1.2f;
constexpr float CurtainCloseWait = 1.5f;

class MenuTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        Rate::ResetStatics();
    }
    void TearDown() override {
        GameFixture::TearDown();
        Rate::ResetStatics();
    }

    void Make(uint32_t seed = 1) { MakeEngine(seed); }

    // Steps from the opening scene until the main menu has started. False (with a failure)
    // when it does not come.
    bool OpenMainMenu(uint32_t seed = 1) {
        if (!engine) {
            Make(seed);
        }
        if (!engine->LoadScene("Intro")) {
            ADD_FAILURE() << "the scene Intro does not load";
            return false;
        }
        return StepUntilScene("MainScene");
    }

    // The game closed and started again: a new engine on what was saved, up to the menu.
    bool RestartToMainMenu() {
        CloseGame();
        ResetStatics();
        Rate::ResetStatics();
        settings = settings.Restarted();
        return OpenMainMenu();
    }

    // The menu's buttons fly in when it opens; a key, like a finger, reaches them only once
    // they are on the screen. Steps until the menu stands still.
    bool WaitForMainMenuOnScreen(int frames = 120) {
        for (int i = 0; i < frames; ++i) {
            auto* menu = Get<engine::Animator>("Canvas/MainMenu");
            if (menu && menu->IsInState("Idle")) {
                return true;
            }
            Step();
        }
        ADD_FAILURE() << "the main menu did not come to rest";
        return false;
    }

    bool StepUntilScene(const std::string& scene, int frames = 600) {
        for (int i = 0; i < frames; ++i) {
            Step();
            if (engine->ActiveSceneName() == scene && Menus() && Menus()->Started()) {
                return true;
            }
        }
        ADD_FAILURE() << "the scene " << scene << " did not start (active scene '"
                      << engine->ActiveSceneName() << "')";
        return false;
    }

    MenuManager* Menus() const { return Get<MenuManager>("Canvas"); }
    // Below the manager's object, inactive objects included.
    engine::Object* Below(const std::string& path) const {
        engine::Object* canvas = engine->Find("Canvas");
        return canvas ? canvas->Find(path) : nullptr;
    }
    Menu* PanelAt(const std::string& path) const {
        engine::Object* o = Below(path);
        return o ? o->GetComponent<Menu>() : nullptr;
    }
    engine::Object* SoundOffImage() const {
        return Below("MainMenu/AnimationHolder/BottomBar/SoundButton/SoundOffImage");
    }

    // What a restarted game would read: only saved values count.
    int SavedInt(const std::string& key, int missing = -1) const {
        engine::MemorySettingsStore restarted = settings.Restarted();
        return restarted.HasKey(key) ? restarted.GetInt(key) : missing;
    }
};

} // namespace game::testing
