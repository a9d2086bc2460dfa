// A window of another shape than 9:16 shows margins beside the reference screen (a tall
// phone's bars above and below, a landscape screen's sides). They are part of the game: each
// half of the match is drawn to the window's edge, and a press there reaches the half it
// borders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/draw.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// The screen area of a window of w x h pixels.
engine::ScreenArea AreaOf(float w, float h) {
    return engine::Letterbox::Fit(w, h).Visible(w, h);
}

struct Margin {
    const char* name;
    float width, height; // the window, in pixels
    // The press, as a fraction of the window (0..1 across, 0..1 down).
    float across, down;
    int player; // whose half it reaches
};

class ScreenEdgesTest : public MatchTest, public ::testing::WithParamInterface<Margin> {};

// The topmost plain shape under a reference point, as drawn this frame.
const engine::DrawCmd* ShapeAt(const engine::DrawList& list, engine::Vec2 p) {
    const engine::DrawCmd* hit = nullptr;
    for (const engine::DrawCmd& c : list.cmds) {
        if (c.kind != engine::DrawCmd::Kind::Shape || c.color.a <= 0) {
            continue;
        }
        engine::Vec2 local = c.transform.Inverse().Apply(p);
        if (local.x >= 0 && local.y >= 0 && local.x <= c.size.x && local.y <= c.size.y) {
            hit = &c;
        }
    }
    return hit;
}

TEST_P(ScreenEdgesTest, APressInTheMarginReachesTheHalfItBorders) {
    const Margin& m = GetParam();
    ASSERT_TRUE(Begin());
    engine::ScreenArea area = AreaOf(m.width, m.height);
    engine->SetScreenArea(area);
    engine::Vec2 press{area.left + (area.right - area.left) * m.across,
                       area.top + (area.bottom - area.top) * m.down};
    ASSERT_FALSE(press.x >= 0 && press.x <= 1080 && press.y >= 0 && press.y <= 1920)
        << "the case should press outside the reference screen";
    Tap(press);
    EXPECT_EQ(p1->madeMove, m.player == 1) << m.name;
    EXPECT_EQ(p2->madeMove, m.player == 2) << m.name;
}

TEST_P(ScreenEdgesTest, TheHalfIsDrawnIntoTheMargin) {
    const Margin& m = GetParam();
    ASSERT_TRUE(Begin());
    engine->SetScreenArea(AreaOf(m.width, m.height));
    Step();
    engine::ScreenArea area = engine->Frame().area;
    engine::Vec2 press{area.left + (area.right - area.left) * m.across,
                       area.top + (area.bottom - area.top) * m.down};
    // The same colour as just inside the reference screen at the nearest edge.
    engine::Vec2 inside{std::clamp(press.x, 2.0f, 1078.0f), std::clamp(press.y, 2.0f, 1918.0f)};
    const engine::DrawCmd* margin = ShapeAt(engine->Frame(), press);
    const engine::DrawCmd* edge = ShapeAt(engine->Frame(), inside);
    ASSERT_NE(margin, nullptr) << m.name << ": nothing is drawn in the margin";
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(margin->color.Packed(), edge->color.Packed()) << m.name;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ScreenEdgesTest,
    ::testing::Values(
        // 390 x 844 at three device pixels: 75 px bars above and below.
        Margin{"phone, bar above", 1170, 2532, 0.5f, 0.02f, 2},
        Margin{"phone, bar below", 1170, 2532, 0.3f, 0.98f, 1},
        // A landscape tablet: the sides, at either height.
        Margin{"tablet, left side low", 2048, 1536, 0.05f, 0.8f, 1},
        Margin{"tablet, right side high", 2048, 1536, 0.97f, 0.1f, 2},
        // A desktop window's corner: below and to the left of the reference screen.
        Margin{"desktop, bottom left corner", 1280, 720, 0.0f, 1.0f, 1}),
    [](const ::testing::TestParamInfo<Margin>& info) {
        std::string n;
        for (const char* c = info.param.name; *c; ++c) {
            n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return n;
    });

TEST_F(MatchTest, WithoutMarginsNothingIsMoved) {
    ASSERT_TRUE(Begin());
    Step();
    std::vector<engine::DrawCmd> before = engine->Frame().cmds;
    engine::DrawList copy = engine->Frame();
    engine::FillScreenEdges(copy);
    ASSERT_EQ(copy.cmds.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(copy.cmds[i].size.x, before[i].size.x);
        EXPECT_EQ(copy.cmds[i].size.y, before[i].size.y);
    }
}

} // namespace
} // namespace game::testing
