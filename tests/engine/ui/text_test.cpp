// Texts: what a label emits, how scene files name its alignment, and that labels leave
// presses to the control underneath.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_components.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace engine::testing {
namespace {

// Sets up the drawing components without installing an event system: these tests read draw
// commands and hit targets straight from the engine.
class TextTest : public EngineFixture {
  protected:
    void SetUp() override { MakeEngine(RegisterUiDrawing); }
};

TEST_F(TextTest, EmitsTheStringWithItsStyle) {
    LoadInline(R"({"scene": "S", "root": [{"name": "Score",
        "rect": {"anchor": [0, 0], "pivot": [0, 0], "size": [300, 80]},
        "components": [{"type": "Text", "text": "3 : 1", "fontSize": 64, "bold": true,
                        "richText": true, "alignment": "topLeft", "color": "#ffffff"}]}]})");
    Step();
    // An assertion that stops the test, since the next line indexes the first command.
    ASSERT_EQ(engine->Frame().cmds.size(), 1u);
    const DrawCmd& cmd = engine->Frame().cmds[0];
    EXPECT_EQ(cmd.kind, DrawCmd::Kind::Text);
    ASSERT_NE(cmd.text, nullptr);
    EXPECT_EQ(*cmd.text, "3 : 1");
    EXPECT_EQ(cmd.fontSize, 64);
    EXPECT_TRUE(cmd.bold);
    // The scene does not mention italic, so this checks the default.
    EXPECT_FALSE(cmd.italic);
    EXPECT_TRUE(cmd.rich);
    EXPECT_EQ(cmd.hAlign, HAlign::Left);
    EXPECT_EQ(cmd.vAlign, VAlign::Top);
    // The command carries the size of the label's rect, not the measured size of the string.
    EXPECT_EQ(cmd.size, Vec2(300, 80));

    auto* score = Get<Text>("Score");
    score->SetText("4 : 1");
    Step();
    ASSERT_EQ(engine->Frame().cmds.size(), 1u);
    // The command points at the component's own string instead of a copy, so it must not be read
    // after the label is gone.
    EXPECT_EQ(engine->Frame().cmds[0].text, &score->text);
    EXPECT_EQ(*engine->Frame().cmds[0].text, "4 : 1");

    // Takes the call-by-name route instead of the direct method, which has to lead to the same
    // result.
    score->Call("SetText", std::string());
    Step();
    EXPECT_TRUE(engine->Frame().cmds.empty()) << "an empty label draws nothing";
}

// A name for one axis leaves the other in the middle: "left" gives Left and Middle, "top" gives
// Center and Top. "upper" and "lower" mean the same as top and bottom, so "upperCenter" equals
// "top".
TEST_F(TextTest, AlignmentNames) {
    struct Case {
        const char* name;
        HAlign h;
        VAlign v;
    };
    const std::vector<Case> cases = {
        {"center", HAlign::Center, VAlign::Middle},
        {"left", HAlign::Left, VAlign::Middle},
        {"right", HAlign::Right, VAlign::Middle},
        {"top", HAlign::Center, VAlign::Top},
        {"bottomRight", HAlign::Right, VAlign::Bottom},
        {"upperCenter", HAlign::Center, VAlign::Top},
        {"lowerLeft", HAlign::Left, VAlign::Bottom},
        {"middleRight", HAlign::Right, VAlign::Middle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadInline(std::string(R"({"scene": "S", "root": [{"name": "L", "components": [
            {"type": "Text", "text": "x", "alignment": ")") +
                   c.name + "\"}]}]}");
        // Fetched again on each pass, because LoadInline has just loaded a new scene.
        auto* label = Get<Text>("L");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->alignment.h, c.h);
        EXPECT_EQ(label->alignment.v, c.v);
    }
    std::string error = LoadError(R"({"scene": "S", "root": [{"name": "L", "components": [
        {"type": "Text", "alignment": "centre"}]}]})");
    // The message has to quote the rejected word and also offer valid ones.
    EXPECT_NE(error.find("centre"), std::string::npos) << error;
    EXPECT_NE(error.find("topLeft"), std::string::npos) << "lists the choices: " << error;
}

// Both labels differ in raycastTarget alone, so the single hit shows that a Text's default is off.
TEST_F(TextTest, LabelsAreNoHitTargetsUnlessAsked) {
    LoadInline(R"({"scene": "S", "root": [
        {"name": "Plain", "components": [{"type": "Text", "text": "a"}]},
        {"name": "Pressable", "components": [{"type": "Text", "text": "b", "raycastTarget": true}]}
    ]})");
    auto hits = engine->HitTargets();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].component, Get<Text>("Pressable"));
}

// The limit counts bytes and includes the ellipsis, which takes 3 in UTF-8. With limit 8, five
// bytes remain for text: "abcdefghij" becomes "abcde" plus the ellipsis. In the "ü" case the fifth
// byte would split the letter, so four are kept, 7 in total. Two 4-byte emoji with limit 7 leave
// room for exactly one. With limit 2 not even the ellipsis fits, so the result is empty. A text
// exactly at the limit stays whole.
TEST(TextShortened, CutsAtACharacterWithAnEllipsis) {
    const std::string e = "\xE2\x80\xA6"; // …
    struct Case {
        std::string text;
        size_t limit;
        // The "ü" literal is written in two parts because a hex escape takes in as many hex digits
        // as follow: the "ef" after \xBC would otherwise be read as part of it.
        std::string want;
    } cases[] = {
        {"short", 8, "short"},
        {"exactly8", 8, "exactly8"},
        {"abcdefghij", 8, "abcde" + e},
        // "ü" is two bytes: the cut backs up to its first byte, never splits it.
        {"abcd\xC3\xBC"
         "efgh",
         8, "abcd" + e},
        {"\xF0\x9F\x90\x94\xF0\x9F\x90\x94", 7, "\xF0\x9F\x90\x94" + e}, // 🐔🐔
        {"abcdef", 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::Shortened(c.text, c.limit), c.want) << c.text << " to " << c.limit;
    }
}

TEST_F(TextTest, ALabelHoldsAtMostItsLimitHoweverTheStringArrives) {
    LoadInline(R"({"scene": "S", "root": [{"name": "L", "components": [{"type": "Text"}]}]})");
    auto* label = Get<Text>("L");
    // 640 times 1024 is 655360 bytes, the number the log line below must report.
    const std::string huge(640u << 10, 'x'); // a 640 KB log line once took minutes to lay out
    label->SetText(huge);
    // SetText cuts at once, before anything is drawn, and keeps the beginning of the string.
    EXPECT_LE(label->GetText().size(), Text::MaxBytes);
    EXPECT_EQ(label->GetText().substr(0, 10), "xxxxxxxxxx");
    // Written past SetText: cut when drawn, with a line saying where.
    label->text = huge;
    // Must exist before the Step, since the warning is logged while the label is drawn.
    LogCapture log;
    Step();
    ASSERT_EQ(engine->Frame().cmds.size(), 1u);
    // Checks the string the command points at, because here the cut happens on the way to the
    // screen.
    EXPECT_LE(engine->Frame().cmds[0].text->size(), Text::MaxBytes);
    EXPECT_TRUE(log.Contains("Text at 'L': 655360 bytes cut to 8192"));
    // A scene file cannot ask for one.
    const std::string error = LoadError(R"({"scene": "S", "root": [{"name": "Long", "components": [
        {"type": "Text", "text": ")" + std::string(Text::MaxBytes + 1, 'y') +
                                        R"("}]}]})");
    // One byte over the limit is enough: a scene file is refused instead of being cut, and the
    // message names the object, component and field to correct.
    EXPECT_NE(error.find("'Long': component 'Text' field 'text': a text of 8193 bytes; a label "
                         "holds at most 8192"),
              std::string::npos)
        << error;
}

} // namespace
} // namespace engine::testing
