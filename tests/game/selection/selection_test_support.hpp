#pragma once
// The real hand-selection scene, reached the way the game reaches it: the opening scene makes
// the objects that live across scenes (the hands, the sound manager) and hands over. A test may
// change the hand list or the locks between the two, before any carousel is built.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/input.hpp"
#include "engine/ui/scroll_view.hpp"
#include "game/selection/scroll_rect_snap_controller.hpp"
#include "game/selection/select_element.hpp"
#include "tests/game/game_fixture.hpp"

namespace game::testing {

class SelectionTest : public GameFixture {
  protected:
    // Steps from the opening scene until the hand-selection scene has started with the panel
    // of `players`. False (with a failure) when it does not come.
    bool OpenHandSelection(int players, std::function<void(GlobalVariables&)> prepare = {},
                           uint32_t seed = 1) {
        if (!engine) {
            MakeEngine(seed);
        }
        LaunchOptions& launch = LaunchOptions::Get();
        launch.startScene = "HandSelectionScene";
        launch.players = players;
        if (!engine->LoadScene("Intro")) {
            ADD_FAILURE() << "the scene Intro does not load";
            return false;
        }
        Step(); // the opening scene: the holder exists, the next scene is not built yet
        GlobalVariables* holder = GlobalVariables::globalVariables.Get();
        if (!holder) {
            ADD_FAILURE() << "the opening scene made no GlobalVariables holder";
            return false;
        }
        if (prepare) {
            prepare(*holder);
        }
        return StepUntilSelection();
    }

    bool StepUntilSelection(int frames = 600) {
        for (int i = 0; i < frames; ++i) {
            Step();
            if (engine->ActiveSceneName() == "HandSelectionScene" && Carousel(1) &&
                Carousel(1)->Started()) {
                return true;
            }
        }
        ADD_FAILURE() << "the scene HandSelectionScene did not start (active scene '"
                      << engine->ActiveSceneName() << "')";
        return false;
    }

    ScrollRectSnapController* Carousel(int player) const {
        return Get<ScrollRectSnapController>(player == 1 ? selection::Player1ContentPath
                                                         : selection::Player2ContentPath);
    }
    engine::ScrollView* View(int player) const {
        ScrollRectSnapController* c = Carousel(player);
        engine::Object* parent = c ? c->GetObject()->Parent() : nullptr;
        return parent ? parent->GetComponent<engine::ScrollView>() : nullptr;
    }
    float ContentX(int player) const { return Carousel(player)->GetObject()->localPosition.x; }
    void PutContentAt(int player, float x) {
        Carousel(player)->GetObject()->localPosition.x = x;
        View(player)->velocity = {0, 0};
    }
    // The item's position in the list, which is its child position in two-player selection.
    engine::Object* Item(int player, int position) const {
        return Carousel(player)->listOfElements.at(static_cast<size_t>(position));
    }
    engine::Animator* LockAnimator(int player, int position) const {
        engine::Object* o = Item(player, position)->Find(selection::LockAnimatorPath);
        return o ? o->GetComponent<engine::Animator>() : nullptr;
    }
    static std::string LastState(const engine::Animator* a) {
        return a && !a->PlayedStates().empty() ? a->PlayedStates().back() : std::string();
    }
    static int Played(const engine::Animator* a, const std::string& state) {
        if (!a) {
            return 0;
        }
        int n = 0;
        for (const std::string& s : a->PlayedStates()) {
            n += s == state ? 1 : 0;
        }
        return n;
    }

    // Steps until the carousel stands still on an item; false when it does not settle.
    bool Settle(int player, int frames = 600) {
        for (int i = 0; i < frames; ++i) {
            Step();
            ScrollRectSnapController* c = Carousel(player);
            if (!c->Lerping() && !c->HoldingRect() && View(player)->velocity.x == 0 &&
                ContentX(player) == c->snapPositions.at(static_cast<size_t>(c->currentElement))) {
                Step(); // the focus scaling of the frame that ended the glide came before it
                return true;
            }
        }
        ADD_FAILURE() << "carousel " << player << " did not settle";
        return false;
    }

    // A finger goes down at `from`, moves to `to` over `frames` frames, rests there for
    // `holdFrames` and is lifted: without a rest the row flies on after the release.
    void Drag(engine::Vec2 from, engine::Vec2 to, int frames, int holdFrames = 0) {
        using Type = engine::PlatformEvent::Type;
        const int id = engine::FirstFingerId + 7;
        engine->QueueEvent(engine::PlatformEvent::Pointer(Type::PointerDown, id, from));
        Step();
        for (int k = 1; k <= frames; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(frames);
            engine->QueueEvent(
                engine::PlatformEvent::Pointer(Type::PointerMove, id, from + (to - from) * t));
            Step();
        }
        Step(holdFrames);
        engine->QueueEvent(engine::PlatformEvent::Pointer(Type::PointerUp, id, to));
        Step();
    }

    // A finger goes down and comes up in the next frame: a click lands with the release.
    void TapAndRelease(engine::Vec2 point) {
        Tap(point);
        Step();
    }

    // The middle of the centred card of a carousel, on the reference screen.
    engine::Vec2 CentredCard(int player) {
        engine::Object* view = Carousel(player)->GetObject()->Parent();
        return view->BoxTransform().Apply(view->RectSize() * 0.5f);
    }
};

} // namespace game::testing
