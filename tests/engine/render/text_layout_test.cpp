// Text layout as every backend draws it, measured by a fake font: every cluster is half the
// size wide, an emoji cluster the full size; a text face's ascent is 0.8 of the size, its
// descent 0.2 and its line 1.2; the emoji face is taller (1.0 / 0.25 / 1.3).
#include "engine/render/text_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
namespace {

class FakeMeasurer : public TextMeasurer {
  public:
    int widthCalls = 0;
    std::map<FontFace, bool> missing; // faces that cannot be had

    bool Width(std::string_view text, FontFace face, float size, float, float& width) override {
        ++widthCalls;
        if (missing[face]) {
            return false;
        }
        float each = face == FontFace::Emoji ? size : size * 0.5f;
        width = each * static_cast<float>(SplitClusters(std::string(text)).size());
        return true;
    }
    bool Metrics(FontFace face, float size, float, FontMetrics& out) override {
        if (missing[face]) {
            return false;
        }
        bool emoji = face == FontFace::Emoji;
        out = {size * (emoji ? 1.0f : 0.8f), size * (emoji ? 0.25f : 0.2f),
               size * (emoji ? 1.3f : 1.2f)};
        return true;
    }
    bool UsesEmojiFace(const Cluster& c) override { return c.base >= 0x1F000; }
};

TextBox Box(std::string_view text, float w, float h, HAlign ha = HAlign::Left,
            VAlign va = VAlign::Top) {
    TextBox box;
    box.text = text;
    box.size = {w, h};
    box.fontSize = 20; // a cluster is 10 wide, a line 24 tall
    box.hAlign = ha;
    box.vAlign = va;
    box.rich = true;
    return box;
}

// Lines top to bottom as "x:run|run", joined by " / ".
std::string Describe(const TextLayout& layout) {
    std::string out;
    float baseline = NAN;
    for (const TextRun& r : layout.runs) {
        if (r.baseline != baseline) {
            out += (out.empty() ? "" : " / ") + std::to_string(static_cast<int>(std::lround(r.x))) +
                   ":";
            baseline = r.baseline;
        } else {
            out += "|";
        }
        out += r.text;
    }
    return out;
}

TEST(TextLayout, WrapsBreaksAndAlignsLines) {
    struct Case {
        std::string text;
        float width;
        HAlign align;
        std::string lines;
    };
    const std::vector<Case> cases = {
        // Words wrap at the box width; the space before a wrapped word goes with the wrap.
        {"one two three", 75, HAlign::Left, "0:one two / 0:three"},
        {"one two three", 70, HAlign::Left, "0:one two / 0:three"},
        {"one two three", 0, HAlign::Left, "0:one two three"}, // a box 0 wide never wraps
        {"aaa    bbb", 50, HAlign::Left, "0:aaa / 0:bbb"},
        // A word wider than the box breaks between clusters, on a line of its own.
        {"abcdefghij", 35, HAlign::Left, "0:abc / 0:def / 0:ghi / 0:j"},
        {"a bcdefgh", 40, HAlign::Left, "0:a / 0:bcde / 0:fgh"},
        {"abc", 5, HAlign::Left, "0:a / 0:b / 0:c"}, // narrower than a cluster: one a line
        // Emoji sequences are clusters: a skin tone, a family joined by ZWJ, a flag stay whole.
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0"
         "\x9F\x8F\xBD",
         50, HAlign::Left,
         "0:\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD / "
         "0:\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xF0\x9F\x87"
         "\xAB\xF0\x9F\x87\xB7",
         25, HAlign::Left,
         "0:\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 / "
         "0:\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        // An emoji inside a word is a run of its own face but wraps with its word.
        {"go \xF0\x9F\x91\x8Dok", 60, HAlign::Left, "0:go / 0:\xF0\x9F\x91\x8D|ok"},
        // Explicit line breaks; "\r" is nothing, a tab one space.
        {"a\nb", 100, HAlign::Left, "0:a / 0:b"},
        {"a\r\nb\tc", 100, HAlign::Left, "0:a / 0:b c"},
        // Alignment of each line on its own; spaces at a line's end take no room.
        {"ab", 100, HAlign::Center, "40:ab"},
        {"ab  ", 100, HAlign::Right, "80:ab"},
        {"ab cdef", 50, HAlign::Right, "30:ab / 10:cdef"},
        {"  ab", 100, HAlign::Left, "0:  ab"}, // leading spaces of the text stay
        // Styles split runs, not words.
        {"<b>bo</b>ld it", 100, HAlign::Left, "0:bo|ld it"},
        {"x<b>yyyyyy</b>", 50, HAlign::Left, "0:x|yyyy / 0:yy"},
    };
    for (const Case& c : cases) {
        FakeMeasurer m;
        std::vector<std::string> warnings;
        TextLayout layout = LayOutText(Box(c.text, c.width, 200, c.align), m, warnings);
        EXPECT_EQ(Describe(layout), c.lines) << "'" << c.text << "' in " << c.width;
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(TextLayout, LinesStackByTheirTallestFaceAndAlignDownTheBox) {
    FakeMeasurer m;
    std::vector<std::string> warnings;
    // Lines of 24; an empty line is as tall as the text before it.
    TextLayout layout = LayOutText(Box("a\n\nb", 100, 200), m, warnings);
    ASSERT_EQ(layout.runs.size(), 2u);
    EXPECT_EQ(layout.lineCount, 3u);
    EXPECT_FLOAT_EQ(layout.runs[0].baseline, 16);
    EXPECT_FLOAT_EQ(layout.runs[1].baseline, 2 * 24 + 16);
    // Middle and bottom alignment place the block of lines, not each line.
    layout = LayOutText(Box("a\nb", 100, 100, HAlign::Left, VAlign::Middle), m, warnings);
    EXPECT_FLOAT_EQ(layout.runs[0].baseline, (100 - 48) / 2.0f + 16);
    layout = LayOutText(Box("a", 100, 100, HAlign::Left, VAlign::Bottom), m, warnings);
    EXPECT_FLOAT_EQ(layout.runs[0].baseline, 100 - 24 + 16);
    // An emoji's taller face makes its line taller; each run's top is its own face's.
    layout = LayOutText(Box("a\xF0\x9F\x98\x80\nb", 100, 200), m, warnings);
    ASSERT_EQ(layout.runs.size(), 3u);
    EXPECT_FLOAT_EQ(layout.runs[0].baseline, 20);
    EXPECT_FLOAT_EQ(layout.runs[0].top, 20 - 16);
    EXPECT_FLOAT_EQ(layout.runs[1].top, 0);
    EXPECT_FLOAT_EQ(layout.runs[2].baseline, 26 + 16);
    // A size tag sizes its line.
    layout = LayOutText(Box("<size=40>Big</size>\nsmall", 200, 200), m, warnings);
    ASSERT_EQ(layout.runs.size(), 2u);
    EXPECT_FLOAT_EQ(layout.runs[0].baseline, 32);
    EXPECT_FLOAT_EQ(layout.runs[0].width, 60);
    EXPECT_FLOAT_EQ(layout.runs[1].baseline, 48 + 16);
    // Text taller than its box stands out of it, and the bounds say so.
    layout = LayOutText(Box("a\nb\nc\nd\ne", 10, 48, HAlign::Center, VAlign::Middle), m, warnings);
    EXPECT_FLOAT_EQ(layout.top, (48 - 5 * 24) / 2.0f);
    EXPECT_FLOAT_EQ(layout.bottom, layout.top + 5 * 24);
    EXPECT_FLOAT_EQ(layout.left, 0);
    EXPECT_FLOAT_EQ(layout.right, 10);
    EXPECT_TRUE(warnings.empty());
}

TEST(TextLayout, EmptyTextsAndMissingFontsLayOutNothing) {
    for (const std::string& text :
         {std::string(""), std::string("<b></b>"), std::string("   "), std::string("\n\n")}) {
        FakeMeasurer m;
        std::vector<std::string> warnings;
        TextLayout layout =
            LayOutText(Box(text, 100, 100, HAlign::Center, VAlign::Middle), m, warnings);
        EXPECT_TRUE(layout.runs.empty()) << "'" << text << "'";
        EXPECT_GE(layout.lineCount, 1u);
    }
    // Without an emoji face the emoji are measured in the text face; without any face,
    // nothing is laid out.
    FakeMeasurer noEmoji;
    noEmoji.missing[FontFace::Emoji] = true;
    std::vector<std::string> warnings;
    TextLayout layout = LayOutText(Box("a\xF0\x9F\x98\x80", 100, 100), noEmoji, warnings);
    ASSERT_EQ(layout.runs.size(), 1u);
    EXPECT_EQ(layout.runs[0].face, FontFace::Regular);
    EXPECT_FLOAT_EQ(layout.runs[0].width, 20);
    FakeMeasurer none;
    none.missing[FontFace::Regular] = true;
    EXPECT_TRUE(LayOutText(Box("abc", 100, 100), none, warnings).runs.empty());
}

TEST(TextLayout, TagsItCannotReadAreReportedAndTheTextKeepsItsStyle) {
    FakeMeasurer m;
    std::vector<std::string> warnings;
    TextLayout layout = LayOutText(Box("a<color=nocolour>b</color>", 100, 100), m, warnings);
    EXPECT_EQ(Describe(layout), "0:ab");
    EXPECT_FALSE(layout.runs[0].style.hasColor);
    EXPECT_EQ(warnings.size(), 1u);
    layout = LayOutText(Box("a<color=silver>b</color>", 100, 100), m, warnings);
    EXPECT_EQ(Describe(layout), "0:a|b");
    EXPECT_TRUE(layout.runs[1].style.hasColor);
}

TEST(TextLayout, TheCacheMeasuresEachTextOnceAndStaysBounded) {
    FakeMeasurer m;
    TextLayoutCache cache(4);
    std::vector<std::string> warnings;
    TextBox box = Box("hello <color=nocolour>world</color>", 200, 100);
    const TextLayout& first = cache.Get(box, m, warnings);
    EXPECT_EQ(Describe(first), "0:hello world");
    int calls = m.widthCalls;
    EXPECT_GT(calls, 0);
    EXPECT_EQ(warnings.size(), 1u);
    for (int frame = 0; frame < 10; ++frame) {
        cache.Get(box, m, warnings);
    }
    EXPECT_EQ(m.widthCalls, calls); // a steady frame measures nothing
    EXPECT_EQ(warnings.size(), 1u); // and repeats no complaint
    // A nearby scale that opens the same pixel size shares the layout; another does not.
    box.pixelsPerUnit = 1.01f;
    cache.Get(box, m, warnings);
    EXPECT_EQ(m.widthCalls, calls);
    box.pixelsPerUnit = 2;
    cache.Get(box, m, warnings);
    EXPECT_GT(m.widthCalls, calls);
    for (int k = 0; k < 20; ++k) {
        std::string text = "text " + std::to_string(k);
        cache.Get(Box(text, 100, 100), m, warnings);
    }
    EXPECT_EQ(cache.Size(), 4u);
}

} // namespace
} // namespace engine
