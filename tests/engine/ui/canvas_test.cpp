// Canvases and canvas groups: sorting layers reorder both drawing and hit testing; group
// alpha multiplies down the tree and stops at its subtree; group flags reach selectables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/ui_components.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace engine::testing {
namespace {

// Every scene in these tests is loaded into a fresh engine that knows the UI drawing components,
// so the JSON can name Image, Canvas and CanvasGroup directly.
class CanvasTest : public EngineFixture {
  protected:
    void SetUp() override { MakeEngine(RegisterUiDrawing); }

    // Colours in command order, which is paint order: the first entry lies at the bottom. It reads
    // the frame the engine holds now, so a test calls Step() after loading or changing a scene.
    std::vector<uint32_t> DrawnColors() {
        std::vector<uint32_t> out;
        for (const DrawCmd& c : engine->Frame().cmds) {
            out.push_back(c.color.Packed());
        }
        return out;
    }
};

// Packed colours keep red in the highest byte and alpha in the lowest. A scene colour of "#ff0000"
// names no alpha and must come out as 0xff0000ff, fully opaque.
constexpr uint32_t Red = 0xff0000ffu, Green = 0x00ff00ffu, Blue = 0x0000ffffu;

TEST_F(CanvasTest, OverrideSortingReordersDrawingAndHits) {
    struct Case {
        const char* what;
        const char* canvas;
        std::vector<uint32_t> drawn; // bottom first
        std::vector<uint32_t> hits;  // topmost first
    };
    // Popup comes before Board in the scene, so without an override red and green lie under blue.
    // In each row the hits are the drawn list reversed, because a press has to reach what the
    // player sees on top. The last row shows that overriding with order 0 is not the same as no
    // override: the canvas gets a layer of its own, which is sorted after the default one.
    const std::vector<Case> cases = {
        {"no override keeps hierarchy order",
         R"("overrideSorting": false, "sortingOrder": 5)",
         {Red, Green, Blue},
         {Blue, Green, Red}},
        {"a higher order goes on top",
         R"("overrideSorting": true, "sortingOrder": 5)",
         {Blue, Red, Green},
         {Green, Red, Blue}},
        {"a negative order goes below the rest",
         R"("overrideSorting": true, "sortingOrder": -1)",
         {Red, Green, Blue},
         {Blue, Green, Red}},
        {"order 0 ties with the default layer, which opened first",
         R"("overrideSorting": true, "sortingOrder": 0)",
         {Blue, Red, Green},
         {Green, Red, Blue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Red sits on the canvas object and Green below it: both move with the canvas.
        LoadInline(std::string(R"({"scene": "S", "root": [
            {"name": "Popup", "components": [{"type": "Canvas", )") +
                   c.canvas + R"(},
                                             {"type": "Image", "color": "#ff0000"}],
             "children": [{"name": "Inner",
                           "components": [{"type": "Image", "color": "#00ff00"}]}]},
            {"name": "Board", "components": [{"type": "Image", "color": "#0000ff"}]}
        ]})");
        Step();
        EXPECT_EQ(DrawnColors(), c.drawn);
        std::vector<uint32_t> hitColors;
        for (const HitTarget& h : engine->HitTargets()) {
            // The cast is unchecked. It holds because Image is the only component in this scene
            // that can be hit; adding another kind of graphic here would make it undefined
            // behaviour.
            hitColors.push_back(static_cast<Image*>(h.component)->color.Packed());
        }
        EXPECT_EQ(hitColors, c.hits);
    }
}

TEST_F(CanvasTest, CanvasAfterADrawingComponentIsReported) {
    // The capture must exist before the load, since the message is logged while loading and no
    // Step() follows.
    LogCapture log;
    LoadInline(R"({"scene": "S", "root": [{"name": "Late", "components": [
        {"type": "Image"}, {"type": "Canvas", "overrideSorting": true}]}]})");
    EXPECT_TRUE(log.Contains("list it first")) << "Canvas after Image goes unnoticed";
}

TEST_F(CanvasTest, GroupAlphaMultipliesIntoTheSubtreeOnly) {
    LoadInline(R"({"scene": "S", "root": [
        {"name": "Menu", "components": [{"type": "CanvasGroup", "alpha": 0.5},
                                        {"type": "Image", "color": [1, 0, 0, 1]}],
         "children": [
            {"name": "Nested", "components": [{"type": "CanvasGroup", "alpha": 0.5},
                                              {"type": "Image", "color": [1, 0, 0, 0.8]}]},
            {"name": "Own", "components": [{"type": "CanvasGroup", "alpha": 0.5,
                                            "ignoreParentGroups": true},
                                           {"type": "Image", "color": [1, 0, 0, 0.8]}]}
         ]},
        {"name": "After", "components": [{"type": "Image", "color": [1, 0, 0, 1]}]}
    ]})");
    Step();
    const auto& cmds = engine->Frame().cmds;
    // Commands follow the scene depth first: Menu, Nested, Own, After. The count is asserted
    // because the checks below index into the list.
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_FLOAT_EQ(cmds[0].color.a, 0.5f) << "the group's own object";
    EXPECT_FLOAT_EQ(cmds[1].color.a, 0.2f) << "0.5 * 0.5 * 0.8";
    // Own leaves out only its parents' alpha. Its own group still counts: 0.5 * 0.8 = 0.4.
    EXPECT_FLOAT_EQ(cmds[2].color.a, 0.4f) << "ignores the outer group";
    EXPECT_FLOAT_EQ(cmds[3].color.a, 1.0f) << "the sibling after the group";

    auto* menu = Find("Menu")->GetComponent<CanvasGroup>();
    // A value out of range is accepted and clamped, not refused, so SetProperty returns true for 3
    // and the getter then reads 1.
    EXPECT_TRUE(menu->SetProperty("alpha", 3.0f));
    float a = 0;
    EXPECT_TRUE(menu->GetProperty("alpha", a));
    EXPECT_EQ(a, 1.0f) << "clamped";
    EXPECT_TRUE(menu->SetProperty("alpha", 0.0f));
    Step();
    // An alpha of 0 in Menu gives 0 * 0.5 * 0.8 for Nested, yet its command is still emitted. That
    // is why Own is still found at index 2, with its alpha unchanged.
    EXPECT_FLOAT_EQ(engine->Frame().cmds[1].color.a, 0.0f);
    EXPECT_FLOAT_EQ(engine->Frame().cmds[2].color.a, 0.4f);
}

TEST_F(CanvasTest, GroupsDecideInteractionAndRaycasts) {
    // Locked turns off both flags. Island starts afresh below it through ignoreParentGroups, and
    // the group on Off is disabled, so its flags must not count. Several objects share the name
    // Button, which is why the cases go by path.
    LoadInline(R"({"scene": "S", "root": [
        {"name": "Locked", "components": [{"type": "CanvasGroup", "interactable": false,
                                           "blocksRaycasts": false}],
         "children": [
            {"name": "Button", "components": [{"type": "Image"}]},
            {"name": "Island", "components": [{"type": "CanvasGroup", "ignoreParentGroups": true}],
             "children": [{"name": "Button", "components": [{"type": "Image"}]}]}
         ]},
        {"name": "Off", "components": [{"type": "CanvasGroup", "interactable": false,
                                        "enabled": false}],
         "children": [{"name": "Button", "components": [{"type": "Image"}]}]},
        {"name": "Open", "children": [{"name": "Button", "components": [{"type": "Image"}]}]}
    ]})");
    struct Case {
        const char* path;
        bool interactable;
        bool hitTarget;
    };
    const std::vector<Case> cases = {
        {"Locked/Button", false, false},
        {"Locked/Island/Button", true, true},
        {"Off/Button", true, true},
        {"Open/Button", true, true},
    };
    // Read straight after the load, without a Step(): hit targets do not wait for a frame to be
    // drawn.
    auto hits = engine->HitTargets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Object* o = Find(c.path);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(CanvasGroup::GroupsAllowInteraction(o), c.interactable);
        bool found = false;
        for (const HitTarget& h : hits) {
            // Compares the owning object, not its name, since the buttons are all named alike.
            found = found || h.component->GetObject() == o;
        }
        EXPECT_EQ(found, c.hitTarget);
    }
    // Four buttons less the one under Locked. The order is the reverse of the scene order, so
    // Off/Button is the one in the middle.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].component->GetObject(), Find("Open/Button")) << "topmost first";
    EXPECT_EQ(hits[2].component->GetObject(), Find("Locked/Island/Button"));

    // The change shows without a Step(), so code that unlocks a menu can rely on it in the same
    // frame.
    Find("Locked")->GetComponent<CanvasGroup>()->SetInteractable(true);
    EXPECT_TRUE(CanvasGroup::GroupsAllowInteraction(Find("Locked/Button")));
}

} // namespace
} // namespace engine::testing
