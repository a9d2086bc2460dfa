// Rich text and colours by text, as every backend and the scene fields read them.
#include "engine/render/rich_text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/color_names.hpp"
#include "engine/scene/json.hpp" // rapidjson as the engine configures it
#include "engine/scene/registry.hpp"

namespace engine {
namespace {

// One span per case, written as "text|b|i|colour or -|size".
std::string Describe(const std::vector<RichSpan>& spans) {
    std::string out;
    for (const RichSpan& s : spans) {
        // The dash stays unless the style has a colour, which tells "no colour set" from a colour
        // that happens to equal some default.
        char colour[64] = "-";
        if (s.style.hasColor) {
            // Three decimals are enough to tell the cases apart: 0x88 is 136, and 136 / 255 prints
            // as 0.533.
            std::snprintf(colour, sizeof colour, "%.3f,%.3f,%.3f,%.3f", s.style.color.r,
                          s.style.color.g, s.style.color.b, s.style.color.a);
        }
        out += "[" + s.text + "|" + (s.style.bold ? "b" : "-") + (s.style.italic ? "i" : "-") +
               "|" + colour + "|" + std::to_string(static_cast<int>(s.style.size)) + "]";
    }
    return out;
}

TEST(RichText, ReadsTagsNestingAndTextThatOpensNoTag) {
    struct Case {
        std::string text, spans;
        size_t warnings;
    };
    // All cases start from size 40 without bold, italic or colour. In the doubled bold case the
    // first closing tag leaves the outer one open, so x and y share a style and come out as one
    // span. A percentage is taken of the base size: 25% of 40 is 10. Sizes 0 and 9999 are refused
    // with a warning and the text stays at 40.
    const std::vector<Case> cases = {
        {"plain", "[plain|--|-|40]", 0},
        {"a<b>b</b>c", "[a|--|-|40][b|b-|-|40][c|--|-|40]", 0},
        {"<b><b>x</b>y</b>z", "[xy|b-|-|40][z|--|-|40]", 0},
        {"</b>x", "[x|--|-|40]", 0},
        {"<i>x</i>", "[x|-i|-|40]", 0},
        {"<color=#ff0000>r</color>", "[r|--|1.000,0.000,0.000,1.000|40]", 0},
        {"<color=\"#00ff0088\">q</color>", "[q|--|0.000,1.000,0.000,0.533|40]", 0},
        {"<color=silver>s</color>", "[s|--|0.750,0.750,0.750,1.000|40]", 0},
        {"<color=red><color=blue>b</color>r</color>",
         "[b|--|0.000,0.000,1.000,1.000|40][r|--|1.000,0.000,0.000,1.000|40]", 0},
        // A colour that cannot be read keeps the colour around it.
        {"<color=nope>x</color>", "[x|--|-|40]", 1},
        {"<color=red><color=nope>x</color></color>", "[x|--|1.000,0.000,0.000,1.000|40]", 1},
        {"<size=20>s</size><size=25%>h</size>", "[s|--|-|20][h|--|-|10]", 0},
        {"<size=0>z</size>", "[z|--|-|40]", 1},
        {"<size=9999>z</size>", "[z|--|-|40]", 1},
        // Unknown tags go; a '<' without its '>' on the line, or before another '<', is text.
        {"<sprite=3>x", "[x|--|-|40]", 0},
        {"1 < 2 and 3 > 2", "[1 < 2 and 3 > 2|--|-|40]", 0},
        {"a <b\n>c", "[a <b\n>c|--|-|40]", 0},
        {"<<b>x</b>", "[<|--|-|40][x|b-|-|40]", 0},
        {"<3>", "[<3>|--|-|40]", 0},
    };
    RichStyle base;
    base.size = 40;
    for (const Case& c : cases) {
        // New for each case, so the count covers that case's own warnings.
        std::vector<std::string> warnings;
        EXPECT_EQ(Describe(ParseRichText(c.text, base, true, warnings)), c.spans) << c.text;
        EXPECT_EQ(warnings.size(), c.warnings) << c.text;
    }
}

TEST(RichText, WithoutRichTheTagsAreText) {
    RichStyle base;
    base.bold = true;
    base.size = 30;
    std::vector<std::string> warnings;
    EXPECT_EQ(Describe(ParseRichText("<i>x</i>", base, false, warnings)), "[<i>x</i>|b-|-|30]");
    // Tags add to the base style: the italic joins the bold that base already has.
    EXPECT_EQ(Describe(ParseRichText("<i>x</i>", base, true, warnings)), "[x|bi|-|30]");
    EXPECT_TRUE(warnings.empty());
}

TEST(ColorText, ReadsHexFormsAndNamesAndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
        Color want;
    };
    // Hex text has three, six or eight digits, so the four of "#ff80" fail. Without alpha digits
    // the colour is opaque, and 0x80 comes out as 128 / 255. Names are matched by case, which is
    // why "Silver" fails where "silver" is read.
    const std::vector<Case> cases = {
        {"#fff", true, {1, 1, 1, 1}},
        {"#FF8000", true, {1, 128 / 255.0f, 0, 1}},
        {"#00000080", true, {0, 0, 0, 128 / 255.0f}},
        {"lightblue", true, {173 / 255.0f, 216 / 255.0f, 230 / 255.0f, 1}},
        {"silver", true, {0.75f, 0.75f, 0.75f, 1}},
        {"#ff80", false, {}},
        {"#ggg", false, {}},
        {"#", false, {}},
        {"", false, {}},
        {"Silver", false, {}},
        {"#red", false, {}},
    };
    for (const Case& c : cases) {
        // Four different starting values, so that a failed parse that had already written some
        // channel would be noticed.
        Color got{0.1f, 0.2f, 0.3f, 0.4f};
        EXPECT_EQ(ParseColorText(c.text, got), c.ok) << c.text;
        // On failure the caller's colour has to be exactly what it was before; rich text relies on
        // a bad colour changing nothing.
        Color want = c.ok ? c.want : Color{0.1f, 0.2f, 0.3f, 0.4f};
        EXPECT_NEAR(got.r, want.r, 1e-6f) << c.text;
        EXPECT_NEAR(got.g, want.g, 1e-6f) << c.text;
        EXPECT_NEAR(got.b, want.b, 1e-6f) << c.text;
        EXPECT_NEAR(got.a, want.a, 1e-6f) << c.text;
    }
}

TEST(ColorText, SceneFieldsReadTheSameTable) {
    // Walks the table itself, so a name added there is covered without a change here.
    for (const NamedColor& n : ColorTable()) {
        rapidjson::Document d;
        // This overload refers to the name's characters without copying them, so the table has to
        // outlive the document. The length is passed along, so no terminator is needed.
        d.SetString(n.name.data(), static_cast<rapidjson::SizeType>(n.name.size()));
        Color got{0, 0, 0, 0};
        ASSERT_TRUE(field::ParseColor(d, got)) << n.name;
        EXPECT_EQ(got, n.color) << n.name;
    }
    rapidjson::Document d;
    // Three numbers leave alpha out, and it is filled in as 1. These fractions are exact in
    // binary, so plain equality works below.
    d.Parse("[0.5, 0.25, 1]");
    Color got;
    ASSERT_TRUE(field::ParseColor(d, got));
    EXPECT_EQ(got, (Color{0.5f, 0.25f, 1, 1}));
    // The inner quotes make this a JSON string, and five hex digits are none of the accepted
    // lengths.
    d.Parse("\"#12345\"");
    EXPECT_FALSE(field::ParseColor(d, got));
}

} // namespace
} // namespace engine
