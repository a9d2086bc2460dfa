// The game's start as the runtime runs it (Begin, then a Tick per frame, stepped by hand, on
// the real scenes): the first frame builds only what it shows, so the hand templates the
// opening scene holds for later are read in the frames after it, one a frame; every hand is
// there by the time anything asks for it, and nothing a player sees or a trace says differs
// from a start that reads every template at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/platform/headless/headless_backend.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "game/game_entry.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/selection/scroll_rect_snap_controller.hpp"
#include "game/state/global_variables.hpp"

namespace game::testing {
namespace {

namespace fs = std::filesystem;

// What a frame showed and said: its draw list's fingerprint and its trace lines.
struct Frame {
    uint64_t fingerprint = 0;
    std::vector<std::string> trace;
    bool operator==(const Frame&) const = default;
};

class FirstFrameTest : public ::testing::Test {
  protected:
    fs::path data;
    void SetUp() override {
        char pattern[] = "/tmp/flinch-first-frame-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        data = pattern;
    }
    void TearDown() override { fs::remove_all(data); }

    // A fresh player's start (an empty data folder each time) with `flags`, `frames` frames
    // of 1/60 s; with `atOnce` every template a scene refers to is read as the scene is
    // built, as it was before. `each` sees the runtime after every frame.
    template <typename Each>
    std::vector<Frame> Start(std::vector<std::string> flags, int frames, bool atOnce, Each each) {
        fs::remove_all(data);
        fs::create_directories(data);
        std::vector<std::string> args{"flinch",     "--headless",  "--seed",  "7",
                                      "--data-dir", data.string(), "--today", "2026-03-02"};
        args.insert(args.end(), flags.begin(), flags.end());
        std::vector<const char*> argv;
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        engine::GameEntry entry = Entry();
        entry.scenesDir = FLINCH_SCENES_DIR;
        engine::RunOptions options;
        std::string error;
        EXPECT_TRUE(engine::ParseRunOptions(static_cast<int>(argv.size()), argv.data(), options,
                                            error, entry.flags))
            << error;
        std::vector<Frame> shown;
        engine::HeadlessBackend backend;
        engine::Runtime runtime(options, entry);
        engine::Engine& e = runtime.GetEngine();
        engine::LibraryOf(e).readWantedAtOnce = atOnce;
        std::vector<std::string> lines;
        e.trace = [&lines](float, std::string_view what) { lines.emplace_back(what); };
        EXPECT_TRUE(runtime.Begin(backend));
        for (int i = 0; i < frames; ++i) {
            lines.clear();
            EXPECT_TRUE(runtime.Tick(backend, 1.0f / 60.0f)) << "frame " << i;
            shown.push_back({e.Frame().fingerprint, lines});
            each(runtime, i);
        }
        runtime.Finish(backend);
        return shown;
    }
};

std::vector<std::string> HandNames() {
    std::vector<std::string> names;
    if (GlobalVariables* g = GlobalVariables::globalVariables.Get()) {
        for (const engine::TemplateRef& hand : g->hands) {
            names.push_back(hand.name);
        }
    }
    return names;
}

TEST_F(FirstFrameTest, TheFirstFrameReadsNoHandTemplateAndEveryHandIsReadSoonAfter) {
    std::vector<std::string> hands;
    int allReadAt = -1;
    Start({}, 40, false, [&](engine::Runtime& runtime, int frame) {
        engine::SceneLibrary& library = engine::LibraryOf(runtime.GetEngine());
        if (frame == 0) {
            hands = HandNames();
            ASSERT_EQ(hands.size(), 12u) << "the opening scene holds the twelve hands";
            for (const std::string& name : hands) {
                EXPECT_FALSE(library.IsRead(name)) << name << " was read for the first frame";
            }
            return;
        }
        bool all = true;
        int read = 0;
        for (const std::string& name : hands) {
            all = all && library.IsRead(name);
            read += library.IsRead(name) ? 1 : 0;
        }
        // One a frame: no frame after the first reads them all in one go.
        EXPECT_LE(read, frame) << "frame " << frame;
        if (all && allReadAt < 0) {
            allReadAt = frame;
        }
    });
    EXPECT_GE(allReadAt, 12);
    EXPECT_LE(allReadAt, 20) << "every hand is read within a third of a second of the start";
}

// The hands a screen shows: the match's two, or the carousels' items that hold a hand.
int HandsShown(engine::Engine& e) {
    int shown = 0;
    for (GameplayManager* m : e.FindAll<GameplayManager>()) {
        shown += (m->player1 != nullptr ? 1 : 0) + (m->player2 != nullptr ? 1 : 0);
    }
    for (ScrollRectSnapController* c : e.FindAll<ScrollRectSnapController>()) {
        engine::Object* content = c->GetObject();
        for (int i = 0; i < content->ChildCount(); ++i) {
            engine::Object* slot = content->Child(i)->Find("HandHolder/Mask/HandObject");
            shown += slot != nullptr && slot->ChildCount() > 0 ? 1 : 0;
        }
    }
    return shown;
}

TEST_F(FirstFrameTest, AHandAskedForBeforeItsTurnIsReadThereAndThen) {
    // A match or a hand selection started from the command line builds its hands in its
    // first frames, before the library has come to them.
    struct Case {
        std::vector<std::string> flags;
        std::string scene;
        int hands;
    };
    const std::vector<Case> cases = {
        {{"--scene", "Level", "--players", "2", "--hands", "11,10"}, "Level", 2},
        {{"--scene", "HandSelectionScene", "--players", "2"}, "HandSelectionScene", 24},
    };
    for (const Case& c : cases) {
        std::string scene;
        int hands = 0;
        uint64_t faults = 0;
        Start(c.flags, 8, false, [&](engine::Runtime& runtime, int) {
            engine::Engine& e = runtime.GetEngine();
            scene = e.ActiveSceneName();
            hands = HandsShown(e);
            faults = e.BuildFaultCount();
        });
        EXPECT_EQ(scene, c.scene);
        EXPECT_EQ(hands, c.hands) << c.scene;
        EXPECT_EQ(faults, 0u) << c.scene;
    }
}

TEST_F(FirstFrameTest, EveryFrameShowsAndSaysWhatItDidWhenEveryTemplateWasReadAtOnce) {
    // The opening through the title into the loading curtain, a match and the hand
    // selection: frame by frame the same picture (the draw list's fingerprint) and the same
    // trace lines, whether the hands are read before the first frame or after it.
    const std::vector<std::vector<std::string>> starts = {
        {},
        {"--scene", "Level", "--players", "2", "--hands", "3,8"},
        {"--scene", "HandSelectionScene", "--players", "1"},
    };
    for (const std::vector<std::string>& flags : starts) {
        auto none = [](engine::Runtime&, int) {};
        const std::vector<Frame> atOnce = Start(flags, 150, true, none);
        const std::vector<Frame> later = Start(flags, 150, false, none);
        ASSERT_EQ(atOnce.size(), later.size());
        for (size_t i = 0; i < atOnce.size(); ++i) {
            ASSERT_EQ(atOnce[i].fingerprint, later[i].fingerprint)
                << "frame " << i << (flags.empty() ? "" : " of --scene " + flags[1]);
            ASSERT_EQ(atOnce[i].trace, later[i].trace) << "frame " << i;
        }
        EXPECT_NE(atOnce.front().fingerprint, 0u) << "the first frame draws";
    }
}

} // namespace
} // namespace game::testing
