// The scene tree: look-ups, active flags, child order, copies and layout.
#include <gtest/gtest.h>

#include "engine/scene/scene_loader.hpp"
#include "tests/engine/core/test_components.hpp"
#include "tests/engine/engine_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

// "Play" appears twice, under Menu and under Other, so a path has to pick the right one. Inner is
// active itself but sits below the inactive Hidden, which separates an object's own flag from its
// effective state.
const char* TreeScene = R"({"scene": "Tree", "root": [
  {"name": "Canvas", "children": [
    {"name": "Menu", "children": [{"name": "Play"}, {"name": "Quit"}]},
    {"name": "Hidden", "active": false, "children": [{"name": "Inner"}]}
  ]},
  {"name": "Other", "children": [{"name": "Play"}]}
]})";

// The tree is loaded anew for each test, so a test may reorder, deactivate or destroy parts of it
// without affecting the others.
class ObjectTest : public EngineFixture {
  protected:
    void SetUp() override {
        MakeEngine(RegisterTestComponents);
        LoadInline(TreeScene);
    }
};

TEST_F(ObjectTest, WholeSceneLookUpSeesActiveObjectsOnly) {
    struct Case {
        const char* path;
        const char* expectedPath; // nullptr: not found
    };
    const Case cases[] = {
        {"Canvas/Menu/Play", "Canvas/Menu/Play"},
        {"Menu/Play", "Canvas/Menu/Play"}, // may start at any object
        {"/Other/Play", "Other/Play"},     // anchored at a root
        {"/Menu/Play", nullptr},           // Menu is not a root
        {"Canvas/Hidden", nullptr},        // inactive
        {"Canvas/Hidden/Inner", nullptr},  // below an inactive one
        {"Canvas/Nope", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        Object* o = Find(c.path);
        if (c.expectedPath) {
            ASSERT_NE(o, nullptr) << c.path;
            // Comparing the full path shows which object was found: "Menu/Play" must give
            // Canvas/Menu/Play, not the Play under Other.
            EXPECT_EQ(o->Path(), c.expectedPath) << c.path;
        } else {
            EXPECT_EQ(o, nullptr) << c.path;
        }
    }
}

TEST_F(ObjectTest, LookUpBelowAnObjectSeesInactiveOnes) {
    Object* canvas = Find("Canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_NE(canvas->Find("Hidden/Inner"), nullptr);
    // The two flags differ here: Inner's own flag is on, but its parent Hidden is off, so it is
    // not active in the hierarchy.
    EXPECT_EQ(canvas->Find("Hidden/Inner")->ActiveInHierarchy(), false);
    EXPECT_EQ(canvas->Find("Hidden/Inner")->ActiveSelf(), true);
    // An empty path names the object the search starts from, whereas in a whole-scene look-up it
    // finds nothing.
    EXPECT_EQ(canvas->Find(""), canvas);
    EXPECT_EQ(canvas->Find("Menu/Missing"), nullptr);
}

TEST_F(ObjectTest, ChildOrderCanBeChanged) {
    Object* menu = Find("Canvas/Menu");
    Object* quit = menu->Find("Quit");
    EXPECT_EQ(menu->ChildCount(), 2);
    EXPECT_EQ(menu->Child(1), quit);
    // With two children the valid indices are 0 and 1. An index past either end gives null, so
    // callers must check the result.
    EXPECT_EQ(menu->Child(2), nullptr);
    EXPECT_EQ(menu->Child(-1), nullptr);
    quit->SetAsFirstSibling();
    EXPECT_EQ(menu->Child(0), quit);
    EXPECT_EQ(quit->SiblingIndex(), 0);
    quit->SetAsLastSibling();
    EXPECT_EQ(menu->Child(1), quit);
    // Moving among siblings changes only the order; the parent stays the same.
    EXPECT_EQ(quit->Parent(), menu);
}

TEST_F(ObjectTest, ActivatingAParentActivatesChildrenThatAreActiveThemselves) {
    Object* hidden = Find("Canvas")->Find("Hidden");
    Object* inner = hidden->Find("Inner");
    hidden->SetActive(true);
    EXPECT_TRUE(inner->ActiveInHierarchy());
    EXPECT_EQ(Find("Canvas/Hidden/Inner"), inner);
    // Inner is switched off itself before its parent is toggled. Turning the parent back on must
    // not override that, because each object keeps its own flag.
    inner->SetActive(false);
    hidden->SetActive(false);
    hidden->SetActive(true);
    EXPECT_FALSE(inner->ActiveInHierarchy());
}

TEST_F(ObjectTest, DestroyedObjectsGoAtTheEndOfTheFrame) {
    Object* play = Find("Canvas/Menu/Play");
    // The reference turns false once the object is gone. The raw pointer does not, so after the
    // step only the reference may be asked.
    Ref<Object> ref(play);
    engine->Destroy(play);
    EXPECT_TRUE(ref) << "still allocated until the end of the frame";
    EXPECT_EQ(Find("Canvas/Menu/Play"), nullptr) << "but no longer found";
    Step();
    EXPECT_FALSE(ref);
    EXPECT_EQ(Find("Canvas/Menu")->ChildCount(), 1);
}

// Loads no scene in SetUp, as each layout test brings its own rectangles.
class LayoutTest : public EngineFixture {
  protected:
    void SetUp() override { MakeEngine(RegisterTestComponents); }
    // Maps a point in the object's own box, where (0, 0) is the top-left corner, to screen
    // coordinates, with y growing downwards.
    Vec2 Corner(Object* o, Vec2 local) { return o->BoxTransform().Apply(local); }
};

TEST_F(LayoutTest, RectsResolveAgainstThePortraitReference) {
    LoadInline(R"({"scene": "L", "root": [
      {"name": "Full", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
       "children": [
         {"name": "Centre", "rect": {"size": [200, 100]}},
         {"name": "TopLeft", "rect": {"anchor": [0, 0], "pivot": [0, 0], "size": [50, 60], "pos": [10, 20]}},
         {"name": "BottomBar", "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "size": [-40, 300]}},
         {"name": "Turned", "rotation": 180, "rect": {"size": [200, 100], "pos": [0, 500]}}
       ]}
    ]})");
    struct Case {
        const char* path;
        Vec2 topLeft, bottomRight;
    };
    // The screen is 1080 by 1920. On a stretched axis the size is added to the anchored span:
    // BottomBar is 1080 - 40 = 1040 wide, and its pivot at (540, 1920) puts the left edge at 540 -
    // 520 = 20 and the top at 1920 - 300 = 1620. Centre starts at 540 - 100 = 440 and 960 - 50 =
    // 910.
    const Case cases[] = {
        {"Full", {0, 0}, {1080, 1920}},
        {"Full/Centre", {440, 910}, {640, 1010}},
        {"Full/TopLeft", {10, 20}, {60, 80}},
        {"Full/BottomBar", {20, 1620}, {1060, 1920}},
        // A half turn maps the box's top-left corner to the bottom-right.
        {"Full/Turned", {640, 1510}, {440, 1410}},
    };
    for (const Case& c : cases) {
        Object* o = Find(c.path);
        ASSERT_NE(o, nullptr) << c.path;
        Vec2 size = o->RectSize();
        Vec2 tl = Corner(o, {0, 0}), br = Corner(o, size);
        // Compared with a tolerance because the corners pass through a transform in floating
        // point, including a half turn.
        EXPECT_NEAR(tl.x, c.topLeft.x, 0.01) << c.path;
        EXPECT_NEAR(tl.y, c.topLeft.y, 0.01) << c.path;
        EXPECT_NEAR(br.x, c.bottomRight.x, 0.01) << c.path;
        EXPECT_NEAR(br.y, c.bottomRight.y, 0.01) << c.path;
    }
    EXPECT_TRUE(Find("Full/Centre")->ContainsScreenPoint({540, 960}));
    // x = 300 lies left of the box, which spans 440 to 640.
    EXPECT_FALSE(Find("Full/Centre")->ContainsScreenPoint({300, 960}));
}

TEST_F(LayoutTest, OffsetsMoveTheEdgesAndKeepTheOthers) {
    LoadInline(
        R"({"scene": "L", "root": [{"name": "Box", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}}]})");
    Object* box = Find("Box");
    // The minimum offset moves the left and top edges, the maximum offset the right and bottom
    // ones. Both are read back only after the second call, so a setter that disturbed the other
    // pair would show.
    box->SetOffsetMin({100, 50});
    box->SetOffsetMax({-20, -10});
    EXPECT_EQ(box->OffsetMin(), (Vec2{100, 50}));
    EXPECT_EQ(box->OffsetMax(), (Vec2{-20, -10}));
    Vec2 tl = Corner(box, {0, 0}), br = Corner(box, box->RectSize());
    EXPECT_NEAR(tl.x, 100, 0.01);
    EXPECT_NEAR(tl.y, 50, 0.01);
    // The offsets count from the anchored edges: 1080 - 20 = 1060 here and 1920 - 10 = 1910 below.
    EXPECT_NEAR(br.x, 1060, 0.01);
    EXPECT_NEAR(br.y, 1910, 0.01);
}

TEST_F(ObjectTest, CopiesOfTemplatesAreBuiltUnderAParent) {
    std::string error;
    ASSERT_TRUE(LibraryOf(*engine).AddTemplate("Hand", R"({"template": "Hand", "root":
        {"name": "Hand", "components": [{"type": "Recorder", "tag": "hand", "target": "Finger"}],
         "children": [{"name": "Finger"}]}})",
                                               error))
        << error;
    const ObjectDesc* desc = LibraryOf(*engine).Template("Hand", error);
    ASSERT_NE(desc, nullptr);
    Object* parent = Find("Canvas/Menu");
    Object* a = engine->Instantiate(desc, parent);
    Object* b = engine->Instantiate(desc, parent);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->Parent(), parent);
    // Menu already had Play and Quit, so two copies make four children.
    EXPECT_EQ(parent->ChildCount(), 4);
    // Paths inside a copy point into that copy.
    EXPECT_EQ(a->GetComponent<Recorder>()->target, a->Find("Finger"));
    // Two copies are needed for this check: if paths were resolved once for the template, both
    // targets would be the same Finger.
    EXPECT_EQ(b->GetComponent<Recorder>()->target, b->Find("Finger"));
    // A copy of a copy.
    Object* c = engine->Instantiate(a, Find("Other"));
    ASSERT_NE(c, nullptr);
    // The source here is a live object whose target already points at its own Finger. The copy
    // must point at the new Finger and not keep the pointer into the original.
    EXPECT_EQ(c->GetComponent<Recorder>()->target, c->Find("Finger"));
}

TEST_F(ObjectTest, FindAllReturnsActiveComponentsInSceneOrder) {
    LoadInline(R"({"scene": "T", "root": [
      {"name": "A", "components": [{"type": "Recorder", "tag": "a"}], "children": [
        {"name": "A1", "components": [{"type": "Recorder", "tag": "a1"}]},
        {"name": "A2", "active": false, "components": [{"type": "Recorder", "tag": "a2"}]}]},
      {"name": "B", "components": [{"type": "Recorder", "tag": "b"}, {"type": "Recorder", "tag": "b2"}]}
    ]})");
    std::vector<std::string> tags;
    for (Recorder* r : engine->FindAll<Recorder>()) {
        tags.push_back(r->tag);
    }
    // The order is depth first, parent before children, and components of one object in the order
    // they are listed. "a2" is left out because its object is inactive.
    EXPECT_EQ(tags, (std::vector<std::string>{"a", "a1", "b", "b2"}));
}

} // namespace
