#pragma once
// The game as it ships, headless, with time stepped by hand: the host every headless run uses
// (engine/platform/host.hpp, assembled by game::HeadlessHost: the engine's components and the
// game's, a mixer, the UI event system, the real scene files and the synthesized clips), with
// an in-memory settings store that a test may fill before the first scene. Every
// process-wide static of the game is reset around each test (game::ResetStatics), so one
// test's match never leaks into the next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/input.hpp"
#include "engine/core/key_names.hpp"
#include "engine/core/math.hpp"
#include "engine/platform/host.hpp"
#include "engine/settings/settings_store.hpp"
#include "game/flow/launch_options.hpp"
#include "game/game_entry.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"
#include "game/sound/sound_components.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"

#ifndef FLINCH_SCENES_DIR
#error "FLINCH_SCENES_DIR must name the scenes folder"
#endif

namespace game::testing {

struct TraceLine {
    float time;
    std::string what;
};

class GameFixture : public ::testing::Test {
  protected:
    static constexpr float FrameStep = 1.0f / 60.0f;

    // Declared before the host so that it outlives it.
    engine::MemorySettingsStore settings; // fill it before MakeEngine/StartMatch to preload
    std::unique_ptr<engine::Host> host;
    engine::Engine* engine = nullptr; // the host's, while there is one
    std::vector<TraceLine> trace;
    std::string scenesDir = FLINCH_SCENES_DIR; // a test may point it at a changed copy

    void SetUp() override { ResetStatics(); }

    void TearDown() override {
        CloseGame();
        ResetStatics();
    }

    static void ResetStatics() { game::ResetStatics(); }

    void MakeEngine(uint32_t seed = 1) {
        engine::HostOptions options = game::HeadlessHost(seed, scenesDir);
        options.settings = &settings;
        // The statics are reset around each test instead (SetUp, TearDown, CloseGame's
        // callers), so that a test may set one before the game starts.
        options.resetStatics = nullptr;
        host = std::make_unique<engine::Host>(std::move(options));
        engine = &host->GetEngine();
        engine->trace = [this](float t, std::string_view what) {
            trace.push_back({t, std::string(what)});
        };
    }

    // The game closed (the host and its engine gone): what was saved stays in `settings`, for
    // a test that resets the statics and starts the game again.
    void CloseGame() {
        engine = nullptr;
        host.reset();
    }

    // Runs the opening scene, which hands over to "Level" with these hands and this many
    // players, and steps until the match controller of that scene exists. False (with a
    // test failure) when it does not come.
    bool StartMatch(int hand1 = 0, int hand2 = 1, int players = 2) {
        if (!engine) {
            MakeEngine();
        }
        LaunchOptions& launch = LaunchOptions::Get();
        launch.startScene = "Level";
        launch.players = players;
        launch.player1Hand = hand1;
        launch.player2Hand = hand2;
        if (!engine->LoadScene("Intro")) {
            ADD_FAILURE() << "the scene Intro does not load";
            return false;
        }
        for (int i = 0; i < 600; ++i) {
            Step();
            if (engine->ActiveSceneName() == "Level" && Manager() != nullptr) {
                return true;
            }
        }
        ADD_FAILURE() << "the match scene Level did not start (active scene '"
                      << engine->ActiveSceneName() << "')";
        return false;
    }

    // One frame; a tap's release goes out in the frame after its press.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            host->Step(FrameStep);
        }
    }

    float Now() const { return engine->Now(); }
    int64_t Ticks() const { return engine->GetTime().ticks; }

    // Steps until the current frame is the first whose time is at least t.
    void StepTo(float t) {
        while (!Reached(Ticks(), t)) {
            Step();
        }
    }
    // Steps until the next frame will be the first whose time is at least t.
    void StepToFrameBefore(float t) {
        while (!Reached(Ticks() + FrameTicks(), t)) {
            Step();
        }
    }

    // A key (a DOM code, "KeyP", or a pad's, "Pad1South") goes down in the next frame and up
    // in the one after, as a person types it.
    void PressKey(const std::string& code) {
        using Type = engine::PlatformEvent::Type;
        engine->QueueEvent(engine::PlatformEvent::Key(Type::KeyDown, code));
        Step();
        engine->QueueEvent(engine::PlatformEvent::Key(Type::KeyUp, code));
        Step();
    }

    // A finger goes down at a reference point in the next frame and comes up in the frame
    // after. Returns nothing: the press happens when the next Step runs.
    void QueueTap(engine::Vec2 point,
                  engine::PointerButton button = engine::PointerButton::Primary) {
        host->QueueTap(point, button);
    }
    // Taps in the next frame; returns that frame's time.
    float Tap(engine::Vec2 point, engine::PointerButton button = engine::PointerButton::Primary) {
        QueueTap(point, button);
        Step();
        return Now();
    }
    // Taps in the first frame whose time is at least t; returns that frame's time.
    float TapAt(float t, engine::Vec2 point) {
        StepToFrameBefore(t);
        return Tap(point);
    }

    // The middle of an object's box on the reference screen (for taps).
    engine::Vec2 CentreOf(const std::string& path) {
        engine::Vec2 centre;
        if (!host->CentreOf(path, centre)) {
            ADD_FAILURE() << "no active object at '" << path << "'";
            return {};
        }
        return centre;
    }
    // Each player's half of the screen.
    engine::Vec2 HalfOf(int player) {
        return CentreOf(player == 1 ? "ClickableAreaPlayer1" : "ClickableAreaPlayer2");
    }

    GameplayManager* Manager() const { return GameplayManager::gameplayManager.Get(); }
    PlayerControls* Player(int n) const {
        GameplayManager* m = Manager();
        if (!m) {
            return nullptr;
        }
        return n == 1 ? m->player1 : m->player2;
    }
    template <class T> T* Get(const std::string& path) const {
        engine::Object* o = engine->Find(path);
        return o ? o->GetComponent<T>() : nullptr;
    }

    // Trace lines ("cue slap", "anim Canvas/HandsHolder HandsShakeAnimation", ...).
    size_t TraceMark() const { return trace.size(); }
    // Lines since `mark` that contain `needle`.
    int TraceCount(std::string_view needle, size_t mark = 0) const {
        int n = 0;
        for (size_t i = mark; i < trace.size(); ++i) {
            n += trace[i].what.find(needle) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    bool TraceHas(std::string_view needle, size_t mark = 0) const {
        return TraceCount(needle, mark) > 0;
    }
    // Cue lines since `mark`, in order ("slap", "dodge", ...).
    std::vector<std::string> CuesSince(size_t mark) const {
        std::vector<std::string> cues;
        for (size_t i = mark; i < trace.size(); ++i) {
            if (trace[i].what.rfind("cue ", 0) == 0) {
                cues.push_back(trace[i].what.substr(4));
            }
        }
        return cues;
    }
    // How often `state` was entered on the animator of `object` since `mark`.
    int PlayCount(const engine::Object* object, const std::string& state, size_t mark = 0) const {
        if (!object) {
            return 0;
        }
        const std::string line = "anim " + object->Path() + " " + state;
        int n = 0;
        for (size_t i = mark; i < trace.size(); ++i) {
            n += trace[i].what == line ? 1 : 0;
        }
        return n;
    }
    template <class C>
    int PlayCount(const C* component, const std::string& state, size_t mark = 0) const {
        return component ? PlayCount(component->GetObject(), state, mark) : 0;
    }

  private:
    static int64_t FrameTicks() { return std::llround(static_cast<double>(FrameStep) * 1e6); }
    // Within a couple of microseconds: float seconds cannot say more.
    static bool Reached(int64_t ticks, float t) {
        return ticks + 2 >= std::llround(static_cast<double>(t) * 1e6);
    }
};

} // namespace game::testing
