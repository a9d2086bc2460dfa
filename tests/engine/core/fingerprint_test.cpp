// Fingerprint: two draw lists that show the same picture hash alike, whatever the texts'
// addresses; any change that shows gives another hash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/draw.hpp"

namespace engine {
namespace {

// One command of each sort, and the tests address them by index: 0 is the background box, 1 the
// title, 2 the polygon, 3 the glyph. The text commands point at this object's own strings, so a
// copy would still point into the original. Build a new one instead of copying.
struct Picture {
    std::string title = "Flinch";
    std::string score = "12";
    DrawList list;

    Picture() {
        DrawCmd back;
        back.size = {1080, 1920};
        back.color = {0.1f, 0.2f, 0.3f, 1};
        list.cmds.push_back(back);
        DrawCmd text;
        text.kind = DrawCmd::Kind::Text;
        text.transform = Affine::Translate({100, 200});
        text.size = {880, 120};
        text.text = &title;
        list.cmds.push_back(text);
        DrawCmd poly;
        poly.shape = Shape::Polygon;
        // The polygon holds no points itself, only a start and a count into the list's shared
        // points.
        poly.polyStart = 0;
        poly.polyCount = 3;
        list.cmds.push_back(poly);
        list.points = {{0, 0}, {10, 0}, {5, 8}};
        DrawCmd glyph;
        glyph.kind = DrawCmd::Kind::Glyph;
        glyph.text = &score;
        list.cmds.push_back(glyph);
    }
};

TEST(Fingerprint, TheSamePictureHashesAlikeWhereverItsTextsLive) {
    Picture a;
    Picture b; // its own strings, at other addresses, with the same letters
    EXPECT_EQ(Fingerprint(a.list), Fingerprint(b.list));
    // A fingerprint of 0 is what a cleared list carries, so a computed one must differ from it,
    // even for an empty list.
    EXPECT_NE(Fingerprint(a.list), 0u);
    EXPECT_EQ(Fingerprint(a.list), Fingerprint(a.list));

    DrawList empty;
    EXPECT_NE(Fingerprint(empty), 0u);
}

TEST(Fingerprint, EveryChangeThatShowsGivesAnotherHash) {
    struct Case {
        const char* name;
        std::function<void(Picture&)> change;
    };
    // Each case changes something that shows, including things outside the commands: the points,
    // the clear colour and the area. Swapping two commands counts too, since drawing order decides
    // what covers what.
    const Case cases[] = {
        {"a text's letters, in the same string", [](Picture& p) { p.title = "Flinck"; }},
        {"a text grows by a letter", [](Picture& p) { p.score = "123"; }},
        {"a text emptied", [](Picture& p) { p.title.clear(); }},
        {"a colour", [](Picture& p) { p.list.cmds[0].color.g = 0.21f; }},
        {"an alpha", [](Picture& p) { p.list.cmds[1].color.a = 0.5f; }},
        {"a box moves", [](Picture& p) { p.list.cmds[1].transform.e += 1; }},
        {"a box turns", [](Picture& p) { p.list.cmds[1].transform.b = 0.1f; }},
        {"a size", [](Picture& p) { p.list.cmds[0].size.y = 960; }},
        {"a shape", [](Picture& p) { p.list.cmds[0].shape = Shape::RoundedRect; }},
        {"a corner radius", [](Picture& p) { p.list.cmds[0].radius = 4; }},
        {"a fill cut",
         [](Picture& p) {
             // Method and amount are set together here, giving a half-filled box.
             p.list.cmds[0].fill = FillMethod::Horizontal;
             p.list.cmds[0].fillAmount = 0.5f;
         }},
        {"a fill's end", [](Picture& p) { p.list.cmds[0].fillFromEnd = true; }},
        {"bold", [](Picture& p) { p.list.cmds[1].bold = true; }},
        {"italic", [](Picture& p) { p.list.cmds[1].italic = true; }},
        {"rich text", [](Picture& p) { p.list.cmds[1].rich = true; }},
        {"alignment", [](Picture& p) { p.list.cmds[1].hAlign = HAlign::Left; }},
        {"a font size", [](Picture& p) { p.list.cmds[1].fontSize = 50; }},
        {"a polygon point", [](Picture& p) { p.list.points[2].y = 9; }},
        {"a polygon's points", [](Picture& p) { p.list.cmds[2].polyCount = 2; }},
        {"a command more", [](Picture& p) { p.list.cmds.push_back(p.list.cmds[0]); }},
        {"a command less", [](Picture& p) { p.list.cmds.pop_back(); }},
        {"two commands swapped", [](Picture& p) { std::swap(p.list.cmds[0], p.list.cmds[1]); }},
        {"a clip", [](Picture& p) { p.list.cmds[3].kind = DrawCmd::Kind::PushClip; }},
        {"the clear colour", [](Picture& p) { p.list.clearColor.r = 0.5f; }},
        {"the area", [](Picture& p) { p.list.area.top = -200; }},
    };
    Picture plain;
    const uint64_t before = Fingerprint(plain.list);
    for (const Case& c : cases) {
        // A fresh picture for each case, so changes do not add up and a case cannot pass because
        // of an earlier one.
        Picture p;
        c.change(p);
        EXPECT_NE(Fingerprint(p.list), before) << c.name;
    }
}

TEST(Fingerprint, ClearingAListForgetsItsFingerprint) {
    Picture p;
    // The stored value is set by hand so that Clear has something to reset.
    p.list.fingerprint = Fingerprint(p.list);
    p.list.Clear();
    EXPECT_EQ(p.list.fingerprint, 0u);
}

std::vector<uint64_t> CommandFingerprints(const DrawList& list) {
    std::vector<uint64_t> out;
    for (const DrawCmd& c : list.cmds) {
        // The points go along because a polygon command names them only by index, and its hash has
        // to cover the coordinates.
        out.push_back(Fingerprint(c, list.points));
    }
    return out;
}

TEST(CommandFingerprint, ACommandHashesAlikeWhereverItStandsAndWhereverItsTextLives) {
    Picture a;
    Picture b;
    // b draws a's commands after one more and with its polygon's points further on.
    b.list.cmds.insert(b.list.cmds.begin(), a.list.cmds[0]);
    // Two points in front move the polygon's own from index 0 to 2, so its start is corrected to
    // match. It is command 3 here because of the extra command ahead of it.
    b.list.points.insert(b.list.points.begin(), {{40, 40}, {50, 50}});
    b.list.cmds[3].polyStart = 2;
    const std::vector<uint64_t> first = CommandFingerprints(a.list);
    const std::vector<uint64_t> second = CommandFingerprints(b.list);
    ASSERT_EQ(second.size(), first.size() + 1);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i], 0u);
        // The polygon has a different start index in the two lists yet must hash the same, so the
        // hash rests on the points it reaches, not on where they are stored.
        EXPECT_EQ(second[i + 1], first[i]) << "command " << i;
    }
}

// Stricter than the test of the whole list: a change must alter one command's hash and leave the
// other three as they were.
TEST(CommandFingerprint, AChangeShowsInTheChangedCommandAndNoOther) {
    struct Case {
        const char* name;
        size_t changed;
        std::function<void(Picture&)> change;
    };
    // The moved point leaves its command untouched, yet that command's hash must change. A start
    // of 1 with a count of 3 reaches past the three points of the list, and hashing it must still
    // work and give a different value.
    const Case cases[] = {
        {"a text's letters, in the same string", 1, [](Picture& p) { p.title = "Flinck"; }},
        {"a glyph's text", 3, [](Picture& p) { p.score = "13"; }},
        {"a colour", 0, [](Picture& p) { p.list.cmds[0].color.g = 0.21f; }},
        {"a box moves", 1, [](Picture& p) { p.list.cmds[1].transform.e += 1; }},
        {"a polygon point moved in place", 2, [](Picture& p) { p.list.points[2].y = 9; }},
        {"a polygon loses a point", 2, [](Picture& p) { p.list.cmds[2].polyCount = 2; }},
        {"a polygon pointing past the list's points", 2,
         [](Picture& p) { p.list.cmds[2].polyStart = 1; }},
        {"a fill cut", 0, [](Picture& p) { p.list.cmds[0].fillAmount = 0.5f; }},
    };
    // The temporary picture, and with it the strings its commands point to, lives until the end of
    // this statement, long enough for the hashes to be taken.
    const std::vector<uint64_t> before = CommandFingerprints(Picture().list);
    for (const Case& c : cases) {
        Picture p;
        c.change(p);
        const std::vector<uint64_t> after = CommandFingerprints(p.list);
        ASSERT_EQ(after.size(), before.size()) << c.name;
        for (size_t i = 0; i < before.size(); ++i) {
            if (i == c.changed) {
                EXPECT_NE(after[i], before[i]) << c.name;
            } else {
                EXPECT_EQ(after[i], before[i]) << c.name << ": command " << i;
            }
        }
    }
}

} // namespace
} // namespace engine
