/*
 * Checks the rich-text markup that the game writes into its labels and log overlay. The wrappers
 * are compared with literal strings, the colour names with a fixed ordered list, and each coloured
 * text is then parsed by the engine's reader to see that the name comes back as the expected
 * colour. The last test runs a small log through the overlay's decoration, where the tags, the
 * line limit and the replacement of a line's own brackets meet. The tests share no state, so they
 * can run in any order.
 */
#include "game/ui/string_logging_extensions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/render/rich_text.hpp"
#include "game/ui/colors.hpp"
#include "game/ui/log_overlay.hpp"

namespace game {
namespace {

using S = StringLoggingExtensions;

TEST(StringLoggingExtensions, WrapsTheMessageInOneTag) {
    struct Case {
        std::string got, want;
    };
    // The third case passes a string that names no colour: it goes into the tag as given, because
    // the wrapper neither checks nor replaces it.
    const std::string message = "abc";
    for (const Case& c : std::vector<Case>{
             {S::Colored(message, Colors::darkblue), "<color=darkblue>abc</color>"},
             {S::Colored(message, "#ff0000"), "<color=#ff0000>abc</color>"},
             {S::Colored(message, "not a colour"), "<color=not a colour>abc</color>"},
             {S::Sized(message, 20), "<size=20>abc</size>"},
             {S::Bold(message), "<b>abc</b>"},
             {S::Italics(message), "<i>abc</i>"},
             {S::Bold(S::Colored(message, Colors::red)), "<b><color=red>abc</color></b>"}}) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(StringLoggingExtensions, KeepsTheMessageByteForByteInsideTheTag) {
    // Empty text, text that looks like a tag, a cut-off tag, UTF-8 and a newline all arrive
    // unchanged between the opening and the closing tag.
    for (const std::string message :
         {"", "<b>", "a</color>b", "<size=", "\xE2\x9C\x8B hand", "two\nlines", "50% <3"}) {
        EXPECT_EQ(S::Bold(message), "<b>" + message + "</b>") << message;
        EXPECT_EQ(S::Italics(message), "<i>" + message + "</i>") << message;
        EXPECT_EQ(S::Sized(message, 44), "<size=44>" + message + "</size>") << message;
        EXPECT_EQ(S::Colored(message, Colors::silver), "<color=silver>" + message + "</color>")
            << message;
        EXPECT_EQ(S::Colored(message, "#102030"), "<color=#102030>" + message + "</color>")
            << message;
    }
    // A string_view over part of a longer text takes only that part.
    const std::string line = "keep this, not this";
    // The nine characters end just before the comma, with no terminating zero there, so a wrapper
    // that ignored the view's length would pull in the rest of the line.
    EXPECT_EQ(S::Bold(std::string_view(line).substr(0, 9)), "<b>keep this</b>");
}

TEST(Colors, NamesInOrderFromZero) {
    const std::vector<std::string> names = {
        "aqua",  "black",  "blue",      "brown",  "cyan",    "darkblue", "fuchsia",
        "green", "grey",   "lightblue", "lime",   "magenta", "maroon",   "navy",
        "olive", "purple", "red",       "silver", "teal",    "white",    "yellow"};
    // This has to stop the test on a mismatch, since the loop below uses the enum's values as
    // indices into the list; red, for instance, must be value 16.
    ASSERT_EQ(names.size(), static_cast<size_t>(ColorsCount));
    for (int i = 0; i < ColorsCount; ++i) {
        EXPECT_EQ(ColorName(static_cast<Colors>(i)), names[static_cast<size_t>(i)]);
    }
    // A value outside the enum still yields a usable name, white.
    EXPECT_EQ(ColorName(static_cast<Colors>(99)), "white");
}

// Every colour the game writes into a text is one the text readers know, with its usual
// value: the desktop and the browser both read tags through engine/render, so this guards both
// (the browser used to know 8 names and drew the log overlay's silver and lightblue plain).
TEST(Colors, EveryNameTheGameWritesIsReadAsItsColour) {
    struct Case {
        Colors color;
        int r, g, b;
    };
    const std::vector<Case> cases = {
        {Colors::aqua, 0, 255, 255},    {Colors::black, 0, 0, 0},
        {Colors::blue, 0, 0, 255},      {Colors::brown, 165, 42, 42},
        {Colors::cyan, 0, 255, 255},    {Colors::darkblue, 0, 0, 160},
        {Colors::fuchsia, 255, 0, 255}, {Colors::green, 0, 128, 0},
        {Colors::grey, 128, 128, 128},  {Colors::lightblue, 173, 216, 230},
        {Colors::lime, 0, 255, 0},      {Colors::magenta, 255, 0, 255},
        {Colors::maroon, 128, 0, 0},    {Colors::navy, 0, 0, 128},
        {Colors::olive, 128, 128, 0},   {Colors::purple, 128, 0, 128},
        {Colors::red, 255, 0, 0},       {Colors::silver, 191, 191, 191},
        {Colors::teal, 0, 128, 128},    {Colors::white, 255, 255, 255},
        {Colors::yellow, 255, 235, 4},
    };
    // A colour added to the enum stops the test here until its expected value is added to the
    // table.
    ASSERT_EQ(cases.size(), static_cast<size_t>(ColorsCount)) << "a colour without a case";
    engine::RichStyle base;
    for (const Case& c : cases) {
        const std::string name(ColorName(c.color));
        std::vector<std::string> warnings;
        const std::vector<engine::RichSpan> spans =
            engine::ParseRichText(S::Colored("x", c.color), base, true, warnings);
        EXPECT_TRUE(warnings.empty()) << name;
        // Stops before the first span is read, as an empty result would have none.
        ASSERT_EQ(spans.size(), 1u) << name;
        EXPECT_EQ(spans[0].text, "x") << name;
        ASSERT_TRUE(spans[0].style.hasColor) << name;
        const engine::Color got = spans[0].style.color;
        // Channels are floats from 0 to 1, so adding a half rounds to the nearest byte: 164.9999
        // becomes 165, where a bare cast would give 164.
        EXPECT_EQ(static_cast<int>(got.r * 255.0f + 0.5f), c.r) << name;
        EXPECT_EQ(static_cast<int>(got.g * 255.0f + 0.5f), c.g) << name;
        EXPECT_EQ(static_cast<int>(got.b * 255.0f + 0.5f), c.b) << name;
        EXPECT_EQ(got.a, 1.0f) << name;
    }
}

// Four lines with a limit of three drop the oldest one. In the expected text for the newest line,
// the literal is split after the escaped bytes because the letter b that follows would otherwise
// be read as another hex digit.
TEST(LogOverlayText, DecoratesTheNewestLinesAndKeepsTheirTagsAsText) {
    const std::vector<std::string> log = {"old", "appStartedNumber 6",
                                          "Can't load scene: Level name to set", "<b>raw</b>"};
    const std::string shown = LogOverlay::Decorate(log, 3);
    EXPECT_EQ(shown.find("old"), std::string::npos) << "only the last three";
    EXPECT_NE(shown.find("last 3 lines"), std::string::npos);
    EXPECT_NE(shown.find("appStartedNumber 6"), std::string::npos);
    EXPECT_NE(shown.find("<color=red>Can't load scene: Level name to set</color>"),
              std::string::npos);
    // The newest line is bold; its own '<' opens no tag.
    EXPECT_NE(shown.find("<b>\xE2\x80\xB9"
                         "b>raw\xE2\x80\xB9/b></b>"),
              std::string::npos);
    // With no lines at all the result is a notice, not an empty string.
    EXPECT_NE(LogOverlay::Decorate({}, 5).find("nothing logged yet"), std::string::npos);
}

} // namespace
} // namespace game
