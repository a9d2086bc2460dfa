#include "game/ui/string_logging_extensions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/colors.hpp"
#include "game/ui/log_overlay.hpp"

namespace game {
namespace {

using S = StringLoggingExtensions;

TEST(StringLoggingExtensions, WrapsTheMessageInOneTag) {
    struct Case {
        std::string got, want;
    };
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
    EXPECT_EQ(message, "abc");
}

TEST(Colors, NamesInOrderFromZero) {
    const std::vector<std::string> names = {
        "aqua",  "black",  "blue",      "brown",  "cyan",    "darkblue", "fuchsia",
        "green", "grey",   "lightblue", "lime",   "magenta", "maroon",   "navy",
        "olive", "purple", "red",       "silver", "teal",    "white",    "yellow"};
    ASSERT_EQ(names.size(), static_cast<size_t>(ColorsCount));
    for (int i = 0; i < ColorsCount; ++i) {
        EXPECT_EQ(ColorName(static_cast<Colors>(i)), names[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(ColorName(static_cast<Colors>(99)), "white");
}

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
    EXPECT_NE(LogOverlay::Decorate({}, 5).find("nothing logged yet"), std::string::npos);
}

} // namespace
} // namespace game
