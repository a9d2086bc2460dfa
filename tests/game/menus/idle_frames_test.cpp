// A frame's fingerprint tells a backend whether the picture changed since the frame it last
// showed (the page leaves a frame with the same picture undrawn): on the real main menu, the
// same moment drawn again is the same picture, and the menu's idle wave is a new one each
// frame.
#include <cstdint>
#include <set>
#include <vector>

#include "engine/core/draw.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

class IdleFramesTest : public MenuTest {
  protected:
    uint64_t Drawn(float dt) {
        engine->RunFrame(dt);
        // The engine's fingerprint is the list's own, as any backend would compute it.
        EXPECT_EQ(engine->Frame().fingerprint, engine::Fingerprint(engine->Frame()));
        EXPECT_NE(engine->Frame().fingerprint, 0u);
        return engine->Frame().fingerprint;
    }
};

TEST_F(IdleFramesTest, TheSameMomentDrawnAgainIsTheSamePictureAndTheWaveIsNewOnes) {
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    Step(static_cast<int>(3 / FrameStep)); // the curtain and the pop-ups settle
    std::set<uint64_t> moving;
    for (int i = 0; i < 30; ++i) {
        const uint64_t now = Drawn(FrameStep);
        // A frame in which no time passes draws the same picture with new text copies.
        EXPECT_EQ(Drawn(0), now) << "frame " << i;
        moving.insert(now);
    }
    EXPECT_EQ(moving.size(), 30u) << "the menu's hand waves and its title breathes every frame";
}

// The page repaints only the commands that differ from the ones at their places a frame
// before: on the idle menu that is the waving hand and the breathing title, a small part of
// the list; the rest keep their fingerprints.
TEST_F(IdleFramesTest, OnTheIdleMenuMostCommandsKeepTheirFingerprintsFromFrameToFrame) {
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    Step(static_cast<int>(3 / FrameStep));
    auto fingerprints = [this] {
        std::vector<uint64_t> out;
        const engine::DrawList& list = engine->Frame();
        for (const engine::DrawCmd& c : list.cmds) {
            out.push_back(engine::Fingerprint(c, list.points));
        }
        return out;
    };
    engine->RunFrame(FrameStep);
    std::vector<uint64_t> last = fingerprints();
    for (int i = 0; i < 30; ++i) {
        engine->RunFrame(FrameStep);
        const std::vector<uint64_t> now = fingerprints();
        ASSERT_EQ(now.size(), last.size()) << "frame " << i << ": the menu's list keeps its length";
        size_t changed = 0;
        for (size_t k = 0; k < now.size(); ++k) {
            changed += now[k] != last[k] ? 1 : 0;
        }
        EXPECT_GT(changed, 0u) << "frame " << i;
        EXPECT_LE(changed * 5, now.size())
            << "frame " << i << ": " << changed << " of " << now.size() << " commands changed";
        last = now;
    }
}

TEST_F(IdleFramesTest, ATapThatOpensAPanelChangesThePicture) {
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    Step(static_cast<int>(3 / FrameStep));
    const uint64_t before = Drawn(0);
    Tap(CentreOf("Canvas/MainMenu/AnimationHolder/BottomBar/SettingsButton"));
    Step(static_cast<int>(1 / FrameStep));
    const uint64_t open = Drawn(0);
    EXPECT_NE(open, before);
    EXPECT_EQ(Drawn(0), open);
}

TEST_F(IdleFramesTest, AMatchDrawsNewPicturesWhileItPlays) {
    ASSERT_TRUE(StartMatch());
    std::set<uint64_t> seen;
    for (int i = 0; i < 120; ++i) {
        seen.insert(Drawn(FrameStep));
    }
    EXPECT_GT(seen.size(), 30u);
}

} // namespace
} // namespace game::testing
