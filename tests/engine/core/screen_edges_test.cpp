// FillScreenEdges: what reaches an edge of the reference screen goes on into the window's
// margins; what does not, or cannot be stretched without changing its look, stays put.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/draw.hpp"

namespace engine {
namespace {

// A phone taller than 9:16: 200 units more above and below, nothing at the sides.
const ScreenArea Tall{0, -200, 1080, 2120};

// The transform is a plain translation, so local units equal screen units and x, y, w and h can be
// read as the box on the screen.
DrawCmd Box(float x, float y, float w, float h) {
    DrawCmd c;
    c.transform = Affine::Translate({x, y});
    c.size = {w, h};
    return c;
}

struct Span {
    float x0, y0, x1, y1;
};
// Takes two opposite corners through the transform and sorts them, because a half turn swaps them.
// Two corners are enough for quarter and half turns; at other angles the result would not be the
// bounding box.
Span OnScreen(const DrawCmd& c) {
    Vec2 a = c.transform.Apply({0, 0}), b = c.transform.Apply(c.size);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

TEST(FillScreenEdges, BoxesReachingAnEdgeGoOnToTheWindowsEdge) {
    struct Case {
        const char* name;
        DrawCmd cmd;
        Span want;
    };
    DrawCmd upperHalf = Box(0, 0, 1080, 960);
    DrawCmd rotated = Box(0, 0, 1080, 960); // the top half drawn half a turn round
    // Local (0, 0) lands on (1080, 960) and local (1080, 960) on (0, 0), so the edge that touches
    // the top of the screen is the local bottom one.
    rotated.transform = Affine::Translate({1080, 960}) * Affine::Rotate(180);
    DrawCmd rounded = Box(100, 1800, 880, 120);
    rounded.shape = Shape::RoundedRect;
    rounded.radius = 40;
    // Size 440 x 60 at scale 2 covers 880 x 120 on the screen, so the 200 units of lower margin
    // are 100 local units.
    rounded.transform = rounded.transform * Affine::Scale({2, 2});
    rounded.transform.e = 100;
    rounded.size = {440, 60};
    DrawCmd cut = Box(0, 1800, 1080, 120);
    cut.fill = FillMethod::Horizontal;
    // OnScreen measures the whole size, not the filled half, so the expected span is the full box,
    // not stretched.
    cut.fillAmount = 0.5f;
    DrawCmd circle = Box(0, 1800, 120, 120);
    circle.shape = Shape::Circle;
    DrawCmd text = Box(0, 0, 1080, 100);
    text.kind = DrawCmd::Kind::Text;
    Case cases[] = {
        {"the whole screen", Box(0, 0, 1080, 1920), {0, -200, 1080, 2120}},
        {"the upper half", upperHalf, {0, -200, 1080, 960}},
        {"the upper half, turned", rotated, {0, -200, 1080, 960}},
        {"a rounded bar at the bottom", rounded, {100, 1800, 980, 2120}},
        {"a fill cut short", cut, {0, 1800, 1080, 1920}},
        {"a circle at the edge", circle, {0, 1800, 120, 1920}},
        {"a text at the top", text, {0, 0, 1080, 100}},
        {"a box in the middle", Box(100, 100, 200, 200), {100, 100, 300, 300}},
    };
    for (const Case& c : cases) {
        DrawList list;
        list.area = Tall;
        list.cmds.push_back(c.cmd);
        FillScreenEdges(list);
        ASSERT_EQ(list.cmds.size(), 1u) << c.name;
        Span got = OnScreen(list.cmds[0]);
        EXPECT_NEAR(got.x0, c.want.x0, 0.01f) << c.name;
        EXPECT_NEAR(got.y0, c.want.y0, 0.01f) << c.name;
        EXPECT_NEAR(got.x1, c.want.x1, 0.01f) << c.name;
        EXPECT_NEAR(got.y1, c.want.y1, 0.01f) << c.name;
        // Stretching may not touch the radius: the rounded bar gets 200 units taller on the screen
        // with the same corners.
        EXPECT_EQ(list.cmds[0].radius, c.cmd.radius) << c.name;
    }
}

TEST(FillScreenEdges, WhatWaitsOffScreenStaysUnseenAndClipsStayPaired) {
    DrawList list;
    list.area = Tall;
    // The panel spans y -400 to -100, so its lower part would show in the margin that begins at
    // -200. It has to leave the list, as does the glyph at 1950. The clip at the same place stays,
    // because the PopClip further on needs its partner.
    list.cmds.push_back(Box(0, -400, 1080, 300)); // a panel parked above, to slide in later
    DrawCmd push = Box(0, -400, 1080, 300);
    push.kind = DrawCmd::Kind::PushClip;
    list.cmds.push_back(push);
    DrawCmd glyph = Box(0, 1950, 100, 100);
    glyph.kind = DrawCmd::Kind::Glyph;
    list.cmds.push_back(glyph);
    DrawCmd pop;
    pop.kind = DrawCmd::Kind::PopClip;
    list.cmds.push_back(pop);
    FillScreenEdges(list);
    ASSERT_EQ(list.cmds.size(), 2u);
    EXPECT_EQ(list.cmds[0].kind, DrawCmd::Kind::PushClip);
    EXPECT_EQ(list.cmds[1].kind, DrawCmd::Kind::PopClip);
}

TEST(FillScreenEdges, TheReferenceScreenAloneChangesNothing) {
    DrawList list;
    // The list keeps its default area, which has no margins, so even a box wholly off the screen
    // is left in.
    list.cmds.push_back(Box(0, -400, 1080, 300));
    list.cmds.push_back(Box(0, 0, 1080, 1920));
    FillScreenEdges(list);
    ASSERT_EQ(list.cmds.size(), 2u);
    EXPECT_EQ(list.cmds[1].size.y, 1920);
}

TEST(Letterbox, TheVisibleAreaOfAWindowHoldsTheReferenceScreenAndItsMargins) {
    // 390 x 844 at three device pixels: the width fits, 75 px bars above and below.
    ScreenArea phone = Letterbox::Fit(1170, 2532).Visible(1170, 2532);
    EXPECT_NEAR(phone.left, 0, 0.01f);
    EXPECT_NEAR(phone.right, 1080, 0.01f);
    EXPECT_NEAR(phone.top, -208.6f, 0.1f);
    EXPECT_NEAR(phone.bottom, 1920 + 208.6f, 0.1f);
    ScreenArea exact = Letterbox::Fit(540, 960).Visible(540, 960);
    EXPECT_TRUE(exact.IsReference());
    // The height decides the scale: 720 / 1920 = 0.375. The window is then about 3413 units wide,
    // which leaves about 1167 on each side of the 1080.
    ScreenArea wide = Letterbox::Fit(1280, 720).Visible(1280, 720);
    EXPECT_NEAR(wide.left, -(1280 / 0.375f - 1080) / 2, 0.1f);
    EXPECT_NEAR(wide.top, 0, 0.01f);
}

} // namespace
} // namespace engine
