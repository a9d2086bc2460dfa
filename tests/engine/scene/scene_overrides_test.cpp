// Instances that change what lies below them: values set by path ("set"), a template's named
// variants, and the full-stretch rect; and the message each mistake in them gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/core/test_components.hpp"
#include "tests/engine/engine_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

namespace fs = std::filesystem;

// The tests share one Button template, whose root, Label and Icon each carry a Recorder with a
// different tag, so a value read back shows which layer it came from: the template, a variant or
// the instance. Changing a tag, count or rect in it changes what several tests expect.
class SceneOverridesTest : public EngineFixture {
  protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
        char tmpl[] = "/tmp/flinch-overrides-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "templates");
        scenesDir = dir.string();
        // A button with a label and an icon, in two colours of tag.
        Write("templates/Button", R"({"template": "Button",
            "variants": {
                "Red": {".": {"Recorder": {"tag": "red"}}, "Label": {"Recorder": {"count": 7}}},
                "Hidden": {"Icon": {"active": false}}
            },
            "root": {"name": "Button", "components": [{"type": "Recorder", "tag": "plain"}],
                     "children": [
                         {"name": "Label", "rect": {"anchor": [0, 0], "size": [10, 20]},
                          "components": [{"type": "Recorder", "tag": "label", "count": 1}]},
                         {"name": "Icon", "components": [{"type": "Recorder", "tag": "icon",
                                                          "target": "Label"}],
                          "children": [{"name": "Glyph"}, {"name": "Twin"}, {"name": "Twin"}]}]}})");
        // Puts Button inside another template twice, once plain and once as Red, so that paths and
        // variants can be tried through two levels.
        Write("templates/Row", R"({"template": "Row", "root": {"name": "Row", "children": [
            {"name": "Left", "template": "Button"},
            {"name": "Right", "template": "Button", "variant": "Red"}]}})");
        // The variant points at an object the template does not have. The case that uses this
        // template asks for no variant and still expects the message about Broken, so variants are
        // checked even when no instance chooses them.
        Write("templates/BadVariant", R"({"template": "BadVariant",
            "variants": {"Broken": {"Nowhere": {"active": false}}},
            "root": {"name": "Bad"}})");
        MakeEngine(RegisterTestComponents);
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the engine is made.
        std::ofstream(dir / (name + ".json")) << text;
    }
    // Takes the inside of the root list, so a test can pass several objects with commas between
    // them.
    std::string Scene(const std::string& objects) {
        return R"({"scene": "S", "root": [)" + objects + "]}";
    }
};

TEST_F(SceneOverridesTest, AnInstanceSetsFieldsAndPlacementBelowItByPath) {
    // The keys of "set" are paths below the instance, and "." is the instance itself. Under each
    // path, keys such as rect and active are placement, and the others name a component whose
    // fields follow.
    LoadInline(Scene(R"({"name": "Play", "template": "Button",
        "set": {"Label": {"rect": {"pos": [3, 4]}, "Recorder": {"tag": "Play", "speed": 2}},
                "Icon": {"active": false},
                ".": {"Recorder": {"count": 5}}}})"));
    auto* label = Get<Recorder>("Play/Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->tag, "Play");
    EXPECT_EQ(label->count, 1) << "fields not set keep the template's value";
    EXPECT_FLOAT_EQ(label->speed, 2);
    Object* labelObject = Find("Play/Label");
    EXPECT_EQ(labelObject->AnchoredPosition().x, 3);
    // Only pos was set, so the size [10, 20] from the template has to come through; a rect that
    // replaced the whole one would lose it.
    EXPECT_EQ(labelObject->SizeDelta().y, 20) << "the rect's other values stay";
    EXPECT_FALSE(Find("Play")->Find("Icon")->ActiveSelf());
    EXPECT_EQ(Get<Recorder>("Play")->count, 5);
    // The "." entry changed only count, so the tag beside it in the same component is still the
    // template's.
    EXPECT_EQ(Get<Recorder>("Play")->tag, "plain");
    // The template's own path still resolves from the copy's root.
    EXPECT_EQ(Find("Play")->Find("Icon")->GetComponent<Recorder>()->target, labelObject);
}

TEST_F(SceneOverridesTest, AVariantAppliesBeforeTheInstancesOwnValues) {
    // A shows the order of the layers: Label's count is 1 in the template, 7 after Red and 9 after
    // the instance's own set. B, C and R take a different variant, none, and a template that picks
    // one itself.
    LoadInline(Scene(R"({"name": "A", "template": "Button", "variant": "Red",
                         "set": {"Label": {"Recorder": {"count": 9}}}},
                        {"name": "B", "template": "Button", "variant": "Hidden"},
                        {"name": "C", "template": "Button"},
                        {"name": "R", "template": "Row",
                         "set": {"Left/Label": {"Recorder": {"tag": "deep"}}}})"));
    EXPECT_EQ(Get<Recorder>("A")->tag, "red");
    // If the variant were applied last, this would be 7.
    EXPECT_EQ(Get<Recorder>("A/Label")->count, 9);
    EXPECT_FALSE(Find("B")->Find("Icon")->ActiveSelf());
    EXPECT_EQ(Get<Recorder>("C")->tag, "plain") << "a variant changes only its own instance";
    EXPECT_TRUE(Find("C/Icon")->ActiveSelf());
    // The path starts in Row and goes on into the Button placed there, so an instance can reach
    // through a nested template.
    EXPECT_EQ(Get<Recorder>("R/Left/Label")->tag, "deep");
    EXPECT_EQ(Get<Recorder>("R/Right")->tag, "red") << "a variant chosen inside a template";
    // Red's entry for Label works as well when Row chooses the variant as when a scene does.
    EXPECT_EQ(Get<Recorder>("R/Right/Label")->count, 7);
}

// An instance's own children follow the template's, or go before the one they name: drawn
// under it, found by the same paths.
TEST_F(SceneOverridesTest, AnInstancesChildCanGoBeforeOneOfTheTemplates) {
    // Starting from Label, Icon: Last has no "before" and goes to the end, Pad goes in front of
    // Icon, First in front of Label, and Second in front of Pad. Pad is the instance's own child,
    // but it can be named because it was itself placed among the template's children; a child that
    // was simply added cannot, as a case in the table of mistakes shows.
    LoadInline(Scene(R"({"name": "P", "template": "Button", "children": [
        {"name": "Last"}, {"name": "Pad", "before": "Icon"}, {"name": "First", "before": "Label"},
        {"name": "Second", "before": "Pad"}]})"));
    Object* p = Find("P");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> names;
    // Reads the children by index, because their order is what is being tested and a lookup by
    // name would not show it.
    for (int i = 0; i < p->ChildCount(); ++i) {
        names.push_back(p->Child(i)->Name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Label", "Second", "Pad", "Icon", "Last"}));
    // Placing Pad in front of Icon must not disturb the paths that lead through Icon.
    EXPECT_NE(Find("P/Icon/Glyph"), nullptr);
}

TEST_F(SceneOverridesTest, StretchFillsTheParentAndKeepsPivotAndPosition) {
    // The word is tried in both places it may stand: on the object itself, and in a "set" over a
    // rect that already has values. Moved has no template, so this also shows that "set" works on
    // an object's own children.
    LoadInline(Scene(R"({"name": "Full", "rect": "stretch"},
                        {"name": "Moved", "rect": {"pivot": [0, 1], "pos": [5, 6]},
                         "children": [{"name": "In", "rect": {"pivot": [0, 1], "pos": [5, 6]}}],
                         "set": {"In": {"rect": "stretch"}}})"));
    // Both objects must end with the same anchors and size, whichever way the word reached them.
    for (const char* path : {"Full", "Moved/In"}) {
        Object* o = Find(path);
        ASSERT_NE(o, nullptr) << path;
        EXPECT_EQ(o->rect.anchorMin.x, 0) << path;
        EXPECT_EQ(o->rect.anchorMin.y, 0) << path;
        EXPECT_EQ(o->rect.anchorMax.x, 1) << path;
        EXPECT_EQ(o->rect.anchorMax.y, 1) << path;
        // With the anchors at the parent's corners, a size of zero adds nothing, so the object is
        // exactly as large as its parent.
        EXPECT_EQ(o->SizeDelta().x, 0) << path;
        EXPECT_EQ(o->SizeDelta().y, 0) << path;
    }
    // Pivot and position were given before the stretch was applied and must outlast it. The value
    // 0 for pivot x and 6 for position y both come from In's own rect.
    EXPECT_EQ(Find("Moved/In")->rect.pivot.x, 0);
    EXPECT_EQ(Find("Moved/In")->AnchoredPosition().y, 6);
}

// The objects text goes inside the root list of a scene, so a row may hold more than one object,
// as the last one does to have a root placed before another.
struct MistakeCase {
    const char* name;
    const char* objects;
    // Pieces that must all occur in the one message; the order they are found in is not checked.
    std::vector<const char*> mustSay;
};

TEST_F(SceneOverridesTest, EveryMistakeGetsAMessageThatNamesItAndTheFix) {
    // Most rows pair the faulty key or path with the choices that would have worked. A path is
    // followed step by step: for 'Label/Nope' the first step succeeds, so the message speaks of
    // 'P/Label' and what lies below it, while 'Lable' fails at P and lists Label and Icon. The
    // "before" row with Glyph shows that only direct children count, since Glyph does exist, but
    // under Icon.
    const std::vector<MistakeCase> cases = {
        {"path naming no object",
         R"({"name": "P", "template": "Button", "set": {"Label/Nope": {"active": false}}})",
         {"object 'P'", "set 'Label/Nope'", "no object 'Nope' below 'P/Label'",
          "(it has: nothing)"}},
        {"first step naming no object",
         R"({"name": "P", "template": "Button", "set": {"Lable": {"active": false}}})",
         {"no object 'Lable' below 'P'", "it has: Label, Icon"}},
        {"path with an empty step",
         R"({"name": "P", "template": "Button", "set": {"Label//X": {"active": false}}})",
         {"set 'Label//X'", "is not a path below the object"}},
        {"path naming two objects",
         R"({"name": "P", "template": "Button", "set": {"Icon/Twin": {"active": false}}})",
         {"'P/Icon' has two objects named 'Twin'; rename one"}},
        {"field that does not exist",
         R"({"name": "P", "template": "Button", "set": {"Label": {"Recorder": {"colour": 1}}}})",
         {"set 'Label'", "component 'Recorder' has no field 'colour'", "it has:", "tag"}},
        {"field of the wrong shape",
         R"({"name": "P", "template": "Button", "set": {"Label": {"Recorder": {"count": "many"}}}})",
         {"set 'Label'", "component 'Recorder' field 'count'"}},
        {"component the object lacks",
         R"({"name": "P", "template": "Button", "set": {"Icon/Glyph": {"Stepper": {}}}})",
         {"'P/Icon/Glyph' has no 'Stepper' component (it has: none)"}},
        {"key that is neither placement nor component",
         R"({"name": "P", "template": "Button", "set": {"Label": {"colour": "red"}}})",
         {"unknown key \"colour\"", "use active, rect, rotation, scale"}},
        {"placement of the wrong shape",
         R"({"name": "P", "template": "Button", "set": {"Label": {"rect": {"pos": "left"}}}})",
         {"set 'Label'", "rect \"pos\" must be [x, y]"}},
        {"type set by path",
         R"({"name": "P", "template": "Button", "set": {"Label": {"Recorder": {"type": "Stepper"}}}})",
         {"\"type\" cannot be set"}},
        {"set that is not an object",
         R"({"name": "P", "set": ["Label"]})",
         {"object 'P'", "set", "must be {\"path/below\""}},
        {"entry that is not an object",
         R"({"name": "P", "template": "Button", "set": {"Label": true}})",
         {"set 'Label'", "must be an object"}},
        {"variant that does not exist",
         R"({"name": "P", "template": "Button", "variant": "Blue"})",
         {"template 'Button' has no variant 'Blue'", "it has: Red, Hidden"}},
        {"variant of a template without any",
         R"({"name": "P", "template": "Row", "variant": "Red"})",
         {"template 'Row' has no variant 'Red'", "it has none"}},
        {"variant without a template",
         R"({"name": "P", "variant": "Red"})",
         {"\"variant\" chooses a variant of a template"}},
        {"variant that is not a name",
         R"({"name": "P", "template": "Button", "variant": 3})",
         {"\"variant\" must be a variant name"}},
        {"variant that breaks",
         R"({"name": "P", "template": "BadVariant"})",
         {"templates/BadVariant.json", "variant 'Broken'", "no object 'Nowhere' below 'Bad'"}},
        {"rect spelled as another word",
         R"({"name": "P", "rect": "fill"})",
         {"\"rect\" must be an object or \"stretch\", not \"fill\""}},
        {"child placed before a child the template lacks",
         R"({"name": "P", "template": "Button", "children": [{"name": "Pad", "before": "Glyph"}]})",
         {"object 'P/Pad'", "the template has no child 'Glyph' (it has: Label, Icon)"}},
        {"child placed before one of the instance's own children",
         R"({"name": "P", "template": "Button",
             "children": [{"name": "A"}, {"name": "B", "before": "A"}]})",
         {"object 'P/B'", "the template has no child 'A'"}},
        {"child placed among the children of no template",
         R"({"name": "P", "children": [{"name": "A"}, {"name": "B", "before": "A"}]})",
         {"object 'P/B'", "order its \"children\" instead"}},
        {"before that is not a name",
         R"({"name": "P", "template": "Button", "children": [{"name": "Pad", "before": 1}]})",
         {"\"before\" must name one of the template's children"}},
        {"root placed before another",
         R"({"name": "A"}, {"name": "B", "before": "A"})",
         {"a root object cannot be placed \"before\" another"}},
    };
    for (const MistakeCase& c : cases) {
        // Adds the case's name to a failure in this round; without it the lines below would look
        // alike for all rows.
        SCOPED_TRACE(c.name);
        std::string error = LoadError(Scene(c.objects));
        // Fatal for the whole test, so a mistake that loads without a message also stops the rows
        // after it.
        ASSERT_FALSE(error.empty());
        // The message starts from the scene file even when the fault lies in a template, as in the
        // BadVariant row.
        EXPECT_NE(error.find("scene file '"), std::string::npos) << error;
        for (const char* piece : c.mustSay) {
            // Not fatal, so one run lists each missing piece together with the message that came
            // instead.
            EXPECT_NE(error.find(piece), std::string::npos)
                << "wanted: " << piece << "\n got: " << error;
        }
    }
}

} // namespace
