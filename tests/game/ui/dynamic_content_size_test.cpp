/*
 * Checks how DynamicContentSize resizes a panel to fit its children and lines them up in a column
 * or a row. Each FitCase holds the children to build and the numbers expected afterwards; Scene
 * turns it into JSON, and the parameterised test requests a layout, sees the panel unchanged,
 * steps a frame and compares. The last test makes two requests in one frame and expects the result
 * of one.
 */
#include "game/ui/dynamic_content_size.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/platform/runtime.hpp"
#include "game/ui/ui_helper_components.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace game {
namespace {

struct Child {
    float w, h;
    float scale;
    bool active;
};

struct FitCase {
    const char* name;
    bool isVertical;
    std::vector<Child> children;
    // Along the axis it is n times the first child's length plus n + 1 gaps of 10: three children
    // of 40 give 3 * 40 + 4 * 10 = 160, one of 50 gives 50 + 20 = 70. Across it the panel keeps
    // its 300 or 200.
    engine::Vec2 panelSize;   // afterwards
    // In child order, centred on 0, one length plus one gap apart: two children of length 40 sit
    // at -25 and 25. A row runs downwards instead, 70, 0, -70 for length 60.
    std::vector<float> along; // each child's position along the axis
    engine::Vec2 childSize;   // every child's size afterwards
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

// A 300 x 200 panel with centred pivots, children anchored at its middle.
std::string Scene(const FitCase& c) {
    // Reads only isVertical and children, so a case made just for its scene can leave the expected
    // values blank.
    std::string children;
    for (size_t i = 0; i < c.children.size(); ++i) {
        const Child& ch = c.children[i];
        // The starting position [7, 9] is off both axes, so a child that was never moved cannot
        // pass for one laid out at 0.
        children += (i ? "," : "") + std::string(R"({"name": "C)") + std::to_string(i) +
                    R"(", "active": )" + (ch.active ? "true" : "false") + R"(, "scale": )" +
                    std::to_string(ch.scale) + R"(, "rect": {"anchor": [0.5, 0.5], "size": [)" +
                    std::to_string(ch.w) + ", " + std::to_string(ch.h) + R"(], "pos": [7, 9]}})";
    }
    return R"({"scene": "Fit", "root": [{"name": "Panel", "rect": {"anchor": [0.5, 0.5],)"
           R"( "size": [300, 200]}, "components": [{"type": "DynamicContentSize", "isVertical": )" +
           std::string(c.isVertical ? "true" : "false") + R"(}], "children": [)" + children +
           "]}]}";
}

class ContentSizeFit : public engine::testing::EngineFixture,
                       public ::testing::WithParamInterface<FitCase> {};

TEST_P(ContentSizeFit, LaysTheChildrenOutAtTheEndOfTheFrame) {
    const FitCase& c = GetParam();
    MakeEngine([](engine::Registry& r) {
        engine::RegisterEngineComponents(r);
        RegisterUiHelperComponents(r);
    });
    LoadInline(Scene(c));
    Step();
    engine::Object* panel = Find("Panel");
    auto* fitter = panel->GetComponent<DynamicContentSize>();
    ASSERT_NE(fitter, nullptr);
    // Requested through the method's name as a string, so the name must resolve too; the last test
    // calls the method directly.
    ASSERT_TRUE(fitter->Call("SetSizeAndChildern"));
    // Nothing moves before the frame's end.
    EXPECT_EQ(panel->SizeDelta(), (engine::Vec2{300, 200}));
    Step();

    EXPECT_EQ(panel->SizeDelta(), c.panelSize);
    // Inactive children count as well: the case with a hidden middle child still lists three
    // positions. A mismatch stops here, before along is indexed past its end.
    ASSERT_EQ(static_cast<size_t>(panel->ChildCount()), c.along.size());
    for (int i = 0; i < panel->ChildCount(); ++i) {
        SCOPED_TRACE("child " + std::to_string(i));
        engine::Object* child = panel->Child(i);
        const engine::Vec3 expected =
            c.isVertical ? engine::Vec3{0, c.along[i], 0} : engine::Vec3{c.along[i], 0, 0};
        EXPECT_EQ(child->localPosition, expected);
        EXPECT_EQ(child->SizeDelta(), c.childSize);
        EXPECT_EQ(child->localScale, (engine::Vec3{1, 1, 1}));
    }
}

// y grows downwards: a column's first child is the top one, at a negative y.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentSizeFit,
    ::testing::Values(
        FitCase{"NoChildrenLeavesThePanel", true, {}, {300, 200}, {}, {}},
        FitCase{"OneChildInAColumn", true, {{80, 50, 1, true}}, {300, 70}, {0}, {300, 50}},
        FitCase{"ThreeChildrenInAColumn",
                true,
                {{80, 40, 1, true}, {80, 40, 1, true}, {80, 40, 1, true}},
                {300, 160},
                {-50, 0, 50},
                {300, 40}},
        FitCase{"InactiveChildrenTakeTheirCells",
                true,
                {{80, 40, 1, true}, {80, 40, 1, false}, {80, 40, 1, true}},
                {300, 160},
                {-50, 0, 50},
                {300, 40}},
        FitCase{"EveryChildTakesTheFirstOnesLengthAndScaleOne",
                true,
                {{80, 40, 2, true}, {60, 90, 0.5f, true}},
                {300, 110},
                {-25, 25},
                {300, 40}},
        FitCase{"ARowStartsAtTheRightEnd",
                false,
                {{60, 30, 1, true}, {60, 30, 1, true}, {60, 30, 1, true}},
                {220, 200},
                {70, 0, -70},
                {60, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

using ContentSizeFitter = engine::testing::EngineFixture;

TEST_F(ContentSizeFitter, TwoRequestsInOneFrameGiveTheSameResult) {
    MakeEngine([](engine::Registry& r) {
        engine::RegisterEngineComponents(r);
        RegisterUiHelperComponents(r);
    });
    LoadInline(Scene(FitCase{"", true, {{80, 40, 1, true}, {80, 40, 1, true}}, {}, {}, {}}));
    Step();
    auto* fitter = Get<DynamicContentSize>("Panel");
    fitter->SetSizeAndChildern();
    // The first child is still 40 long along the axis after a layout, so repeating it gives 2 * 40
    // + 3 * 10 = 110 again rather than a larger panel.
    fitter->SetSizeAndChildern();
    Step();
    EXPECT_EQ(Find("Panel")->SizeDelta(), (engine::Vec2{300, 110}));
    EXPECT_EQ(Find("Panel/C1")->localPosition, (engine::Vec3{0, 25, 0}));
    // The cell length taken from the first child, without the gap.
    EXPECT_EQ(fitter->itemSize, 40);
}

} // namespace
} // namespace game
