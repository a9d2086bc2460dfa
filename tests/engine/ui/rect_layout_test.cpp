// Rect placement resolved against the 1080 x 1920 reference screen: anchors, pivots, sizes,
// offsets, nesting and the half turn that shows player 2 their own half.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_fixture.hpp"

namespace engine::testing {
namespace {

// Corners are named by the box's own axes, not by where they end up on the screen. After a half
// turn topLeft therefore holds the larger coordinates, and comparing the two corners checks
// orientation as well as position.
struct Corners {
    Vec2 topLeft;     // where the box's local (0, 0) lands on the screen
    Vec2 bottomRight; // where its local (width, height) lands
};

// Local (0, 0) is the box's top-left whatever the pivot. RectSize is the resolved size, so a box
// stretched over the screen with "size" [0, 0] still gives a far corner of (1080, 1920).
Corners ScreenCorners(const Object* o) {
    Affine box = o->BoxTransform();
    return {box.Apply({0, 0}), box.Apply(o->RectSize())};
}

// Allows 0.01 units per axis for float rounding in the transforms. `what` has to name the case,
// because a failure is reported at these lines and not at the caller's.
void ExpectNear(Vec2 actual, Vec2 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
}

// `rect` is raw JSON pasted in as the value of an object's "rect" field, and `expected` is in
// screen units with y growing downwards.
struct PlacementCase {
    const char* what;
    const char* rect;
    Corners expected;
};

// The engine has to exist before LoadInline, so it is made here for each test.
class RectLayout : public EngineFixture {
  protected:
    void SetUp() override { MakeEngine(); }
};

// Anchors are fractions of the parent, "pos" moves the pivot away from the anchor point, and
// "size" is added to the span between the anchors. For "centred, moved" the anchor point (540,
// 960) plus (100, -50) puts the pivot at (640, 910), and taking off half of 200 x 100 gives a
// top-left of (540, 860). For "stretched, inset" the width is 1080 - 100 = 980, shared evenly
// about the middle, so x runs from 50 to 1030.
TEST_F(RectLayout, AnchorsPivotAndSizeGiveTheScreenBox) {
    const std::vector<PlacementCase> cases = {
        {"centred",
         R"({"anchor": [0.5, 0.5], "pivot": [0.5, 0.5], "size": [200, 100]})",
         {{440, 910}, {640, 1010}}},
        {"centred, moved",
         R"({"anchor": [0.5, 0.5], "size": [200, 100], "pos": [100, -50]})",
         {{540, 860}, {740, 960}}},
        {"centre anchor, pivot bottom-left",
         R"({"anchor": [0.5, 0.5], "pivot": [0, 1], "size": [100, 50]})",
         {{540, 910}, {640, 960}}},
        {"stretched",
         R"({"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]})",
         {{0, 0}, {1080, 1920}}},
        {"stretched, inset",
         R"({"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-100, -200]})",
         {{50, 100}, {1030, 1820}}},
        {"top band",
         R"({"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0], "size": [0, 150]})",
         {{0, 0}, {1080, 150}}},
        {"top-left corner",
         R"({"anchor": [0, 0], "pivot": [0, 0], "size": [300, 200], "pos": [10, 20]})",
         {{10, 20}, {310, 220}}},
        {"bottom-right corner",
         R"({"anchor": [1, 1], "pivot": [1, 1], "size": [100, 100], "pos": [-10, -10]})",
         {{970, 1810}, {1070, 1910}}},
    };
    // All the cases go into one scene as separate roots, so each resolves against the whole screen
    // and none affects another. The names C0, C1 and so on tie each object back to its index in
    // the table.
    std::string roots;
    for (size_t i = 0; i < cases.size(); ++i) {
        roots += std::string(i ? "," : "") + R"({"name": "C)" + std::to_string(i) +
                 R"(", "rect": )" + cases[i].rect + "}";
    }
    LoadInline(R"({"scene": "Layout", "root": [)" + roots + "]}");
    for (size_t i = 0; i < cases.size(); ++i) {
        Object* o = Find("C" + std::to_string(i));
        // Must stop the test here, since ScreenCorners dereferences the object.
        ASSERT_NE(o, nullptr) << cases[i].what;
        Corners c = ScreenCorners(o);
        ExpectNear(c.topLeft, cases[i].expected.topLeft, cases[i].what);
        ExpectNear(c.bottomRight, cases[i].expected.bottomRight, cases[i].what);
    }
}

TEST_F(RectLayout, OffsetSettersMoveOneEdgeAndKeepTheOther) {
    LoadInline(R"({"scene": "Layout", "root": [
        {"name": "Stretched", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}},
        {"name": "Centred", "rect": {"anchor": [0.5, 0.5], "pivot": [0, 0], "size": [100, 100]}}
    ]})");
    Object* stretched = Find("Stretched");
    // Each offset is measured from its own anchor corner, so positive values move the top-left
    // edge inwards and negative ones move the bottom-right edge inwards: 1080 - 40 = 1040 and 1920
    // - 50 = 1870. Reading both back after both calls shows that the second setter left the first
    // edge alone.
    stretched->SetOffsetMin({20, 30});
    stretched->SetOffsetMax({-40, -50});
    ExpectNear(stretched->OffsetMin(), {20, 30}, "offsetMin reads back");
    ExpectNear(stretched->OffsetMax(), {-40, -50}, "offsetMax reads back");
    Corners s = ScreenCorners(stretched);
    ExpectNear(s.topLeft, {20, 30}, "stretched top-left");
    ExpectNear(s.bottomRight, {1040, 1870}, "stretched bottom-right");

    // Growing the centred box to the top-left leaves its bottom-right edge in place.
    Object* centred = Find("Centred");
    // The box starts at (540, 960) to (640, 1060), with its offsetMin at (0, 0) because the pivot
    // sits on the anchor. Moving that edge by -50 on both axes must change size and position
    // together, or the far corner would move too.
    centred->SetOffsetMin({-50, -50});
    ExpectNear(centred->SizeDelta(), {150, 150}, "size grows by the moved edge");
    Corners c = ScreenCorners(centred);
    ExpectNear(c.topLeft, {490, 910}, "centred top-left");
    ExpectNear(c.bottomRight, {640, 1060}, "centred bottom-right");
}

TEST_F(RectLayout, NestedRectsResolveAgainstTheirParents) {
    LoadInline(R"({"scene": "Layout", "root": [
        {"name": "Panel", "rect": {"anchor": [0.5, 0.5], "size": [400, 400], "pos": [100, 0]},
         "children": [
            {"name": "Inset",
             "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-20, -20]},
             "children": [
                {"name": "Badge", "rect": {"anchor": [1, 1], "pivot": [1, 1], "size": [50, 50]}}
             ]}
         ]},
        {"name": "Zoomed", "scale": 2,
         "rect": {"anchor": [0.5, 0.5], "size": [400, 400], "pos": [100, 0]},
         "children": [
            {"name": "Inset",
             "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-20, -20]}}
         ]}
    ]})");
    // Panel is centred on (640, 960) and covers (440, 760) to (840, 1160). Inset is 20 smaller on
    // each axis, which leaves 10 on every side.
    Corners inset = ScreenCorners(Find("Panel/Inset"));
    ExpectNear(inset.topLeft, {450, 770}, "inset top-left");
    ExpectNear(inset.bottomRight, {830, 1150}, "inset bottom-right");
    // Badge hangs from Inset's bottom-right corner, not Panel's, so it ends at (830, 1150) and
    // starts 50 before that.
    Corners badge = ScreenCorners(Find("Panel/Inset/Badge"));
    ExpectNear(badge.topLeft, {780, 1100}, "badge top-left");
    ExpectNear(badge.bottomRight, {830, 1150}, "badge bottom-right");
    // A scaled parent scales its children's local units about its own pivot (640, 960).
    Corners zoomed = ScreenCorners(Find("Zoomed/Inset"));
    // Unscaled, this inset reaches 190 from the pivot on each axis. Doubled that is 380, so x runs
    // from 640 - 380 = 260 to 640 + 380 = 1020.
    ExpectNear(zoomed.topLeft, {260, 580}, "zoomed inset top-left");
    ExpectNear(zoomed.bottomRight, {1020, 1340}, "zoomed inset bottom-right");
}

TEST_F(RectLayout, HalfTurnMapsPointsToTheOppositeSide) {
    LoadInline(R"({"scene": "Layout", "root": [
        {"name": "Card", "rotation": 180, "rect": {"anchor": [0.5, 0.5], "size": [200, 100]}},
        {"name": "TopHalf", "rotation": 180,
         "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0.5], "size": [0, 0]},
         "children": [
            {"name": "Corner", "rect": {"anchor": [0, 0], "pivot": [0, 0], "size": [100, 100]}}
         ]}
    ]})");
    // The card turns about its centre pivot (540, 960), so it covers the same area as an unturned
    // one and only the order of the corners tells them apart.
    Corners card = ScreenCorners(Find("Card"));
    ExpectNear(card.topLeft, {640, 1010}, "card's own top-left is on the screen's bottom-right");
    ExpectNear(card.bottomRight, {440, 910}, "and its bottom-right on the top-left");
    // Player 2's half: its top-left corner is where they sit, the screen's middle right.
    Corners corner = ScreenCorners(Find("TopHalf/Corner"));
    // TopHalf is 1080 x 960 and turns about (540, 480), which sends a point (x, y) to (1080 - x,
    // 960 - y). Corner's far point (100, 100) thus lands on (980, 860).
    ExpectNear(corner.topLeft, {1080, 960}, "corner top-left");
    ExpectNear(corner.bottomRight, {980, 860}, "corner bottom-right");
    // Hit testing has to follow the turn as well: (1030, 910) is the middle of the turned box,
    // while (50, 50) is where its middle would be without the rotation.
    EXPECT_TRUE(Find("TopHalf/Corner")->ContainsScreenPoint({1030, 910}));
    EXPECT_FALSE(Find("TopHalf/Corner")->ContainsScreenPoint({50, 50}));
}

} // namespace
} // namespace engine::testing
