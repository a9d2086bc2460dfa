/*
 * Renders small draw lists without a window and checks the pixels: shapes, fills, clips,
 * transforms, text, glyphs, and which shapes reach the renderer at all. A test usually builds a
 * list from List, Box and TextCmd and hands it to a Shot, which renders in its constructor and is
 * then asked for pixels by reference coordinates (1080 x 1920) or for the bounds of the ink. Tests
 * that need their own fonts, cache counts or cost figures drive an SdlDrawer on a software
 * renderer instead. Commands point at their strings and index into the list's shared points, so
 * both must live until rendering is done.
 */
#include "engine/platform/sdl/sdl_draw.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/platform/sdl/offscreen.hpp"

namespace engine {
namespace {

// Blue enough to tell from the black letterbox bars, yet its channel spread of 64 stays under the
// 80 that IsSaturated asks for, so bare background does not count as coloured.
const Color Background{0, 0, 0.25f, 1}; // (0, 0, 64) in pixels

struct Rgba {
    int r, g, b, a;
};

// Compares channel by channel and leaves alpha out. The default tolerance of 12 allows for
// rounding and slight blending.
bool Near(Rgba p, int r, int g, int b, int tolerance = 12) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance &&
           std::abs(p.b - b) <= tolerance;
}

bool IsBackground(Rgba p) {
    return Near(p, 0, 0, 64, 2);
}
// White blended over the background has a spread of at most 64, so the soft edges of white text do
// not pass as colour. Emoji and tinted pixels can.
bool IsSaturated(Rgba p) {
    return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 80;
}

// A list rendered off-screen, read back by reference coordinates.
class Shot {
  public:
    // The default output is half the reference size, so one pixel spans 2 units. Tests assert ok
    // before reading pixels, because the accessors index the buffer without checking it.
    explicit Shot(const DrawList& list, int w = 540, int h = 960) : width(w), height(h) {
        ok = RenderDrawListToPixels(list, w, h, pixels);
        box = Letterbox::Fit(static_cast<float>(w), static_cast<float>(h));
    }
    Rgba Pixel(int x, int y) const {
        // Four bytes a pixel, in rows without padding. Pixel (10, 2) of a 540 px wide shot starts
        // at (2 * 540 + 10) * 4 = 4360. There is no bounds check, so callers must stay inside the
        // picture.
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    Rgba At(float refX, float refY) const {
        // Fractions are cut off. At the default size (200, 160) reads pixel (100, 80).
        Vec2 w = box.ToWindow({refX, refY});
        return Pixel(static_cast<int>(w.x), static_cast<int>(w.y));
    }
    // Pixels in a reference-space rectangle that satisfy `test`.
    int Count(float x0, float y0, float x1, float y1, const std::function<bool(Rgba)>& test) const {
        // The rectangle is clamped to the picture, and its right and bottom edges are left out, so
        // a range of 0 to 1080 covers pixel columns 0 to 539 at the default size.
        Vec2 a = box.ToWindow({x0, y0}), b = box.ToWindow({x1, y1});
        int n = 0;
        for (int y = std::max(0, int(a.y)); y < std::min(height, int(b.y)); ++y) {
            for (int x = std::max(0, int(a.x)); x < std::min(width, int(b.x)); ++x) {
                n += test(Pixel(x, y)) ? 1 : 0;
            }
        }
        return n;
    }
    // Bounding box, in window pixels, of pixels that are not the background.
    SDL_Rect Ink() const {
        // The bounds start inside out, so a picture without ink gives a size of zero or less: at
        // 540 px wide, -1 - 540 + 1 = -540. Black bars would count as ink, so this suits outputs
        // with the reference screen's 9:16 shape.
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!IsBackground(Pixel(x, y))) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
            }
        }
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    bool ok = false;
    int width, height;
    Letterbox box;
    std::vector<uint8_t> pixels;
};

DrawList List() {
    DrawList list;
    list.clearColor = Background;
    return list;
}

DrawCmd Box(float x, float y, float w, float h, Color c) {
    DrawCmd cmd;
    // The position lives in the transform and the size is measured from the local origin. A test
    // that assigns its own transform therefore replaces x and y.
    cmd.transform = Affine::Translate({x, y});
    cmd.size = {w, h};
    cmd.color = c;
    return cmd;
}

DrawCmd TextCmd(const std::string& text, float x, float y, float w, float h, float fontSize) {
    DrawCmd cmd = Box(x, y, w, h, {1, 1, 1, 1});
    cmd.kind = DrawCmd::Kind::Text;
    // Keeps the address, not the characters. Passing a literal would point at a temporary string
    // that is gone before the list is rendered.
    cmd.text = &text;
    cmd.fontSize = fontSize;
    return cmd;
}

bool EmojiFontInstalled() {
    return access(FontFiles{}.emoji.c_str(), R_OK) == 0;
}
bool TextFontInstalled() {
    return access(FontFiles{}.regular.c_str(), R_OK) == 0;
}

// A macro because GTEST_SKIP returns from the function it stands in. Inside a helper it would
// leave the helper and let the test go on.
#define REQUIRE_TEXT_FONT()                                                                        \
    if (!TextFontInstalled()) {                                                                    \
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";                        \
    }
#define REQUIRE_EMOJI_FONT()                                                                       \
    if (!EmojiFontInstalled()) {                                                                   \
        GTEST_SKIP() << "Noto Color Emoji is not installed (fonts-noto-color-emoji)";              \
    }

TEST(SdlDrawer, ARectCoversItsBoxAndNothingElse) {
    DrawList list = List();
    list.cmds.push_back(Box(100, 100, 200, 120, {1, 0, 0, 1}));
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    // The two near-corner samples lie 6 units (3 px) inside the box and the near ones below 8
    // units (4 px) outside, which keeps them off the edge pixels themselves.
    for (Vec2 p : {Vec2{200, 160}, Vec2{106, 106}, Vec2{294, 214}}) {
        EXPECT_TRUE(Near(shot.At(p.x, p.y), 255, 0, 0)) << p.x << "," << p.y;
    }
    for (Vec2 p : {Vec2{92, 160}, Vec2{308, 160}, Vec2{200, 92}, Vec2{200, 228}, Vec2{600, 600}}) {
        EXPECT_TRUE(IsBackground(shot.At(p.x, p.y))) << p.x << "," << p.y;
    }
}

// Straight alpha gives 127.5 for red and green and 127.5 + 32 for blue. If the colour were taken
// as already multiplied by its alpha, the result would be full white, far outside the tolerance of
// 3.
TEST(SdlDrawer, TranslucentColoursBlendWithStraightAlpha) {
    DrawList list = List();
    list.cmds.push_back(Box(100, 100, 200, 200, {1, 1, 1, 0.5f}));
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    // 0.5 * white + 0.5 * (0, 0, 64)
    EXPECT_TRUE(Near(shot.At(200, 200), 128, 128, 160, 3));
}

TEST(SdlDrawer, LetterboxesIntoAWideOutputWithBlackBars) {
    DrawList list = List();
    list.cmds.push_back(Box(0, 0, 1080, 200, {1, 1, 1, 1}));
    // The scale is 540 / 1920 = 0.28125, so the picture spans columns 328 to 632 and the bars lie
    // on both sides. Row 20 is at reference y 71, inside the 200 units of the rect, while row 270
    // is below it.
    Shot shot(list, 960, 540); // picture 303.75 px wide, centred
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(Near(shot.Pixel(10, 270), 0, 0, 0, 0)) << "left bar";
    EXPECT_TRUE(Near(shot.Pixel(950, 270), 0, 0, 0, 0)) << "right bar";
    EXPECT_TRUE(IsBackground(shot.Pixel(480, 270))) << "the reference screen";
    EXPECT_TRUE(Near(shot.Pixel(480, 20), 255, 255, 255)) << "the rect at the top";
    EXPECT_TRUE(Near(shot.Pixel(10, 20), 0, 0, 0, 0)) << "nothing spills into a bar";
}

// The box is 400 units wide about (540, 900), so an amount of 0.3 fills 120 units. From the left
// that is offsets -200 to -80, which holds -180 and -100 but not 0. Vertical fills start at the
// bottom unless fromEnd is set. Radial ones start at twelve o'clock and run clockwise, or
// anticlockwise with fromEnd. As y points down, a quarter clockwise covers (100, -100).
TEST(SdlDrawer, FillAmountCutsTheShapeFromTheRightSide) {
    struct Case {
        const char* name;
        Shape shape;
        FillMethod fill;
        float amount;
        bool fromEnd;
        std::vector<Vec2> filled, empty; // offsets from the box centre, reference units
    } cases[] = {
        {"horizontal from the left",
         Shape::Rect,
         FillMethod::Horizontal,
         0.3f,
         false,
         {{-180, 0}, {-100, 150}},
         {{0, 0}, {180, 0}}},
        {"horizontal from the right",
         Shape::Rect,
         FillMethod::Horizontal,
         0.3f,
         true,
         {{180, 0}, {100, -150}},
         {{0, 0}, {-180, 0}}},
        {"vertical from the bottom",
         Shape::Rect,
         FillMethod::Vertical,
         0.3f,
         false,
         {{0, 180}, {-150, 100}},
         {{0, 0}, {0, -180}}},
        {"vertical from the top",
         Shape::Rect,
         FillMethod::Vertical,
         0.3f,
         true,
         {{0, -180}, {150, -100}},
         {{0, 0}, {0, 180}}},
        {"radial quarter",
         Shape::Circle,
         FillMethod::Radial,
         0.25f,
         false,
         {{100, -100}},
         {{100, 100}, {-100, 100}, {-100, -100}}},
        {"radial half",
         Shape::Circle,
         FillMethod::Radial,
         0.5f,
         false,
         {{100, -100}, {100, 100}},
         {{-100, 100}, {-100, -100}}},
        {"radial three quarters",
         Shape::Circle,
         FillMethod::Radial,
         0.75f,
         false,
         {{100, -100}, {100, 100}, {-100, 100}},
         {{-100, -100}}},
        {"radial quarter anticlockwise",
         Shape::Circle,
         FillMethod::Radial,
         0.25f,
         true,
         {{-100, -100}},
         {{100, -100}, {100, 100}, {-100, 100}}},
        {"radial nothing",
         Shape::Circle,
         FillMethod::Radial,
         0,
         false,
         {},
         {{100, -100}, {-100, 100}}},
        {"radial whole",
         Shape::RoundedRect,
         FillMethod::Radial,
         1,
         false,
         {{100, -100}, {100, 100}, {-100, 100}, {-100, -100}},
         {}},
        {"amount above one is whole",
         Shape::Rect,
         FillMethod::Horizontal,
         3,
         false,
         {{-180, 0}, {180, 0}},
         {}},
    };
    for (const Case& c : cases) {
        DrawList list = List();
        DrawCmd cmd = Box(340, 700, 400, 400, {1, 1, 0, 1});
        cmd.shape = c.shape;
        cmd.radius = 40;
        cmd.fill = c.fill;
        cmd.fillAmount = c.amount;
        cmd.fillFromEnd = c.fromEnd;
        list.cmds.push_back(cmd);
        Shot shot(list);
        ASSERT_TRUE(shot.ok);
        for (Vec2 p : c.filled) {
            // Radial samples at (100, 100) and its mirror images are about 141 units from the
            // centre, well inside the circle's radius of 200, so an empty one is due to the fill
            // and not to the outline.
            EXPECT_TRUE(Near(shot.At(540 + p.x, 900 + p.y), 255, 255, 0))
                << c.name << ": " << p.x << "," << p.y << " should be filled";
        }
        for (Vec2 p : c.empty) {
            EXPECT_TRUE(IsBackground(shot.At(540 + p.x, 900 + p.y)))
                << c.name << ": " << p.x << "," << p.y << " should be empty";
        }
    }
}

// The half axes are 400 and 200 about (540, 1000). (150, 1000) lies 390 / 400 of the way out and
// is inside. (160, 820) gives 0.95 squared + 0.9 squared = 1.71, above 1 and so outside.
TEST(SdlDrawer, ACircleIsTheEllipseInscribedInItsBox) {
    DrawList list = List();
    DrawCmd cmd = Box(140, 800, 800, 400, {0, 1, 0, 1});
    cmd.shape = Shape::Circle;
    list.cmds.push_back(cmd);
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(Near(shot.At(540, 1000), 0, 255, 0));
    EXPECT_TRUE(Near(shot.At(150, 1000), 0, 255, 0)) << "touches the left side";
    EXPECT_TRUE(IsBackground(shot.At(160, 820))) << "the box corner is outside the ellipse";
}

TEST(SdlDrawer, ConcavePolygonsLeaveTheirNotchEmpty) {
    DrawList list = List();
    DrawCmd cmd = Box(200, 200, 0, 0, {1, 1, 1, 1});
    cmd.shape = Shape::Polygon;
    // A polygon is a slice of the list's shared points, given by start and count. The points are
    // relative to the command's transform, so (0, 0) lands at (200, 200) and the box size can stay
    // zero.
    cmd.polyStart = static_cast<uint32_t>(list.points.size());
    // An L: a tall arm on the left and a foot along the bottom.
    for (Vec2 p :
         {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 300}, Vec2{400, 300}, Vec2{400, 400}, Vec2{0, 400}}) {
        list.points.push_back(p);
    }
    cmd.polyCount = 6;
    list.cmds.push_back(cmd);
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(Near(shot.At(250, 250), 255, 255, 255)) << "arm";
    EXPECT_TRUE(Near(shot.At(550, 550), 255, 255, 255)) << "foot";
    // In the polygon's own coordinates this is (250, 100), right of the arm and above the foot.
    EXPECT_TRUE(IsBackground(shot.At(450, 300))) << "notch";
}

TEST(SdlDrawer, APolygonPastTheEndOfThePointsIsSkippedWithALogLine) {
    DrawList list = List();
    list.points = {{0, 0}, {100, 0}, {0, 100}};
    DrawCmd cmd = Box(0, 0, 0, 0, {1, 1, 1, 1});
    cmd.shape = Shape::Polygon;
    // Start 1 and count 3 need points 1 to 3, but the last one is 2. The end in the log text is
    // exclusive, hence 1..4.
    cmd.polyStart = 1;
    cmd.polyCount = 3;
    list.cmds.push_back(cmd);
    // Has to exist before the Shot, whose constructor does the rendering and so the logging.
    LogCapture log;
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(log.Contains("polygon refers to points 1..4"));
    SDL_Rect ink = shot.Ink();
    EXPECT_LE(ink.w, 0);
}

TEST(SdlDrawer, AppliesTheCommandTransform) {
    DrawList list = List();
    // Turned a quarter clockwise about its top-left corner at (540, 960): the box's x axis
    // now points down the screen.
    DrawCmd cmd = Box(0, 0, 200, 40, {1, 0, 1, 1});
    // Read from right to left: turned first, then moved. Local (x, y) lands at (540 - y, 960 + x),
    // so the 200 x 40 box covers x 500 to 540 and y 960 to 1160. Sample (520, 1060) is local (100,
    // 20), in its middle.
    cmd.transform = Affine::Translate({540, 960}) * Affine::Rotate(90);
    list.cmds.push_back(cmd);
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(Near(shot.At(520, 1060), 255, 0, 255));
    EXPECT_TRUE(IsBackground(shot.At(560, 1060)));
    EXPECT_TRUE(IsBackground(shot.At(640, 980))) << "where the unturned box would be";
}

TEST(SdlDrawer, ClipsNestAndPopBackOut) {
    DrawList list = List();
    auto push = [&](float x, float y, float w, float h) {
        DrawCmd c = Box(x, y, w, h, {});
        c.kind = DrawCmd::Kind::PushClip;
        list.cmds.push_back(c);
    };
    auto pop = [&] {
        DrawCmd c;
        c.kind = DrawCmd::Kind::PopClip;
        list.cmds.push_back(c);
    };
    // Nested clips intersect: 0 to 540 and 400 to 800 leave 400 to 540. The samples at x 350 and x
    // 600 each lie in one of the two clips, so both would turn red if a push replaced or widened
    // the clip before it.
    push(0, 0, 540, 1920);
    push(400, 0, 400, 600);
    list.cmds.push_back(Box(0, 0, 1080, 1920, {1, 0, 0, 1})); // only 400..540 x 0..600
    pop();
    list.cmds.push_back(Box(0, 1000, 1080, 100, {0, 1, 0, 1})); // only the left half
    pop();
    push(0, 1200, 100, 100);
    push(500, 1500, 100, 100); // disjoint: nothing may show (SDL reads an empty rect as "off")
    list.cmds.push_back(Box(0, 0, 1080, 1920, {1, 1, 1, 1}));
    pop();
    pop();
    list.cmds.push_back(Box(700, 1700, 100, 100, {0, 0, 1, 1})); // no clip left
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(Near(shot.At(470, 300), 255, 0, 0));
    EXPECT_TRUE(IsBackground(shot.At(350, 300)));
    EXPECT_TRUE(IsBackground(shot.At(600, 300)));
    EXPECT_TRUE(IsBackground(shot.At(470, 700)));
    EXPECT_TRUE(Near(shot.At(270, 1050), 0, 255, 0));
    EXPECT_TRUE(IsBackground(shot.At(810, 1050)));
    // This point is inside the first of the disjoint clips and the next one inside the second, so
    // neither clip may take effect alone.
    EXPECT_TRUE(IsBackground(shot.At(50, 1250)));
    EXPECT_TRUE(IsBackground(shot.At(550, 1550)));
    EXPECT_TRUE(Near(shot.At(750, 1750), 0, 0, 255));
}

TEST(SdlDrawer, AnUnmatchedPopClipIsIgnored) {
    DrawList list = List();
    DrawCmd pop;
    pop.kind = DrawCmd::Kind::PopClip;
    // The clip stack is still empty here. The pop must not spoil the drawing that follows.
    list.cmds.push_back(pop);
    list.cmds.push_back(Box(100, 100, 100, 100, {1, 0, 0, 1}));
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(Near(shot.At(150, 150), 255, 0, 0));
}

TEST(SdlDrawer, TextInksOnlyItsBoxAndFollowsTheAlignment) {
    REQUIRE_TEXT_FONT();
    const std::string text = "Flinch";
    struct Case {
        HAlign h;
        VAlign v;
        bool left, top; // which half of the box holds the ink's centre
    } cases[] = {
        {HAlign::Left, VAlign::Top, true, true},
        {HAlign::Right, VAlign::Top, false, true},
        {HAlign::Left, VAlign::Bottom, true, false},
        {HAlign::Right, VAlign::Bottom, false, false},
    };
    // The text box spans 100 to 980 by 600 to 1200, so its centre is (540, 900). The ink's own
    // centre shows the alignment without depending on exact glyph sizes.
    for (const Case& c : cases) {
        DrawList list = List();
        DrawCmd cmd = TextCmd(text, 100, 600, 880, 600, 96);
        cmd.hAlign = c.h;
        cmd.vAlign = c.v;
        list.cmds.push_back(cmd);
        Shot shot(list);
        ASSERT_TRUE(shot.ok);
        SDL_Rect ink = shot.Ink();
        ASSERT_GT(ink.w, 40) << "the text drew something";
        Vec2 topLeft = shot.box.ToReference({float(ink.x), float(ink.y)});
        Vec2 bottomRight = shot.box.ToReference({float(ink.x + ink.w), float(ink.y + ink.h)});
        // The bounds allow 2 units, one pixel at this scale, beyond the box for rounding.
        EXPECT_GE(topLeft.x, 98);
        EXPECT_GE(topLeft.y, 598);
        EXPECT_LE(bottomRight.x, 982);
        EXPECT_LE(bottomRight.y, 1202);
        float cx = (topLeft.x + bottomRight.x) / 2, cy = (topLeft.y + bottomRight.y) / 2;
        EXPECT_EQ(cx < 540, c.left) << cx;
        EXPECT_EQ(cy < 900, c.top) << cy;
    }
}

TEST(SdlDrawer, TextWrapsByWordsAtTheBoxWidth) {
    REQUIRE_TEXT_FONT();
    const std::string text = "one two three four five six";
    // Rendered at full reference size, so pixels and units are the same and ink sizes compare
    // directly with the font size of 64. ok is checked with EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    auto inkOf = [&](float boxWidth) {
        DrawList list = List();
        DrawCmd cmd = TextCmd(text, 40, 100, boxWidth, 1600, 64);
        cmd.hAlign = HAlign::Left;
        cmd.vAlign = VAlign::Top;
        list.cmds.push_back(cmd);
        Shot shot(list, 1080, 1920);
        EXPECT_TRUE(shot.ok);
        return shot.Ink();
    };
    SDL_Rect single = inkOf(2000);
    SDL_Rect wrapped = inkOf(300);
    EXPECT_LT(single.h, 100) << "one line";
    EXPECT_GT(wrapped.h, 3 * 64) << "several lines";
    EXPECT_LE(wrapped.x + wrapped.w, 40 + 300 + 2) << "no line passes the box edge";
    // An explicit newline breaks even without wrapping.
    const std::string lines = "one\ntwo";
    // The box has width 0. One line stays under 100 px high, so ink above that shows that the
    // newline broke the text.
    DrawList list = List();
    DrawCmd cmd = TextCmd(lines, 40, 100, 0, 1600, 64);
    cmd.vAlign = VAlign::Top;
    list.cmds.push_back(cmd);
    Shot shot(list, 1080, 1920);
    EXPECT_GT(shot.Ink().h, 100);
}

TEST(SdlDrawer, RichTagsStyleTextAndDoNotShow) {
    REQUIRE_TEXT_FONT();
    const std::string tagged = "<color=#00FF00>GREEN</color>";
    // The same string is drawn with and without tag handling. Read plainly it has 28 characters,
    // with tags taken out 5, so the plain ink must be more than twice as wide.
    auto shotOf = [&](bool rich) {
        DrawList list = List();
        DrawCmd cmd = TextCmd(tagged, 0, 800, 1080, 300, 80);
        cmd.rich = rich;
        list.cmds.push_back(cmd);
        return Shot(list);
    };
    Shot rich = shotOf(true), plain = shotOf(false);
    ASSERT_TRUE(rich.ok && plain.ok);
    int green = rich.Count(0, 800, 1080, 1100, [](Rgba p) { return p.g > 150 && p.r < 60; });
    // Letters that kept the command's white would show red. Pure green over the background has
    // none, even on soft edges.
    int white = rich.Count(0, 800, 1080, 1100, [](Rgba p) { return p.r > 150; });
    EXPECT_GT(green, 200);
    EXPECT_EQ(white, 0);
    EXPECT_LT(rich.Ink().w * 2, plain.Ink().w) << "the tags themselves are not drawn";
}

TEST(SdlDrawer, UnknownTagsAreDroppedAndAStrayLessThanStays) {
    REQUIRE_TEXT_FONT();
    const std::string withTag = "<wave>AB</wave>", bare = "AB", stray = "A < B";
    // A tag that took up space would widen the first text beyond the 2 px allowed. If the lone '<'
    // swallowed the rest as an unfinished tag, "A < B" would shrink to about an A, so it must come
    // out at least half as wide again as "AB".
    auto widthOf = [&](const std::string& s) {
        DrawList list = List();
        DrawCmd cmd = TextCmd(s, 0, 800, 1080, 300, 80);
        cmd.rich = true;
        list.cmds.push_back(cmd);
        return Shot(list).Ink().w;
    };
    EXPECT_NEAR(widthOf(withTag), widthOf(bare), 2);
    EXPECT_GT(widthOf(stray), widthOf(bare) * 3 / 2);
}

// A text of nothing but tags (a name filled into an empty colour tag) draws nothing beside
// the text around it: it once read the style of a span that was not there.
TEST(SdlDrawer, ATextOfOnlyTagsDrawsNothingAndTheRestStillShows) {
    REQUIRE_TEXT_FONT();
    const std::string empty = "<b></b>", coloured = "<color=red></color>", after = "AB";
    DrawList list = List();
    // Loops over pointers because the commands keep the strings' addresses and are rendered after
    // the loop. Strings copied into the list would be gone by then.
    for (const std::string* s : {&empty, &coloured}) {
        DrawCmd cmd = TextCmd(*s, 0, 100, 1080, 300, 80);
        cmd.rich = true;
        list.cmds.push_back(cmd);
    }
    list.cmds.push_back(TextCmd(after, 0, 1200, 1080, 300, 80));
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    EXPECT_EQ(shot.Count(0, 0, 1080, 1100, [](Rgba p) { return !IsBackground(p); }), 0);
    EXPECT_GT(shot.Count(0, 1200, 1080, 1500, [](Rgba p) { return p.r > 150; }), 100);
}

TEST(SdlDrawer, TextTurnsWithItsTransform) {
    REQUIRE_TEXT_FONT();
    // A 'T' is wide at the top and narrow at the bottom; turned half a turn, the reverse.
    const std::string text = "T";
    auto topHeavy = [&](float degrees) {
        DrawList list = List();
        DrawCmd cmd = TextCmd(text, -200, -200, 400, 400, 300);
        // Moves the box so that its centre is at the origin, turns it there, then carries it to
        // (540, 960). The text thus turns about its own middle and stays on the screen at either
        // angle.
        cmd.transform = Affine::Translate({540, 960}) * Affine::Rotate(degrees) *
                        Affine::Translate({-200, -200});
        list.cmds.push_back(cmd);
        Shot shot(list);
        EXPECT_TRUE(shot.ok);
        SDL_Rect ink = shot.Ink();
        Vec2 a = shot.box.ToReference({float(ink.x), float(ink.y)});
        Vec2 b = shot.box.ToReference({float(ink.x + ink.w), float(ink.y + ink.h)});
        // Compares the ink in the top and bottom quarters of the letter's own bounds, so the
        // result does not depend on where in the box the glyph sits.
        float quarter = (b.y - a.y) / 4;
        auto inked = [](Rgba p) { return !IsBackground(p); };
        return shot.Count(a.x, a.y, b.x, a.y + quarter, inked) >
               shot.Count(a.x, b.y - quarter, b.x, b.y, inked);
    };
    EXPECT_TRUE(topHeavy(0));
    EXPECT_FALSE(topHeavy(180));
}

TEST(SdlDrawer, AnEmojiGlyphIsDrawnInColourInsideItsBox) {
    REQUIRE_EMOJI_FONT();
    const std::string hand = "\xe2\x9c\x8b\xf0\x9f\x8f\xbd"; // raised hand, medium skin tone
    DrawList list = List();
    DrawCmd cmd = Box(340, 700, 400, 400, {1, 1, 1, 1});
    cmd.kind = DrawCmd::Kind::Glyph;
    cmd.text = &hand;
    list.cmds.push_back(cmd);
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    int coloured = shot.Count(340, 700, 740, 1100, IsSaturated);
    // The 400-unit box is 200 x 200 px at half scale, so this asks for more than 8000 of 40000
    // pixels.
    EXPECT_GT(coloured, 200 * 200 / 5) << "a fifth of the box is coloured";
    SDL_Rect ink = shot.Ink();
    Vec2 a = shot.box.ToReference({float(ink.x), float(ink.y)});
    Vec2 b = shot.box.ToReference({float(ink.x + ink.w), float(ink.y + ink.h)});
    EXPECT_GE(a.x, 336);
    EXPECT_GE(a.y, 696);
    EXPECT_LE(b.x, 744);
    EXPECT_LE(b.y, 1104);
    EXPECT_NEAR((a.x + b.x) / 2, 540, 30) << "centred";
}

TEST(SdlDrawer, GlyphsTakeTheEmojiFontWhenUnicodeSaysTheyShowAsEmoji) {
    REQUIRE_TEXT_FONT();
    REQUIRE_EMOJI_FONT();
    // DejaVu has text forms of the lightning bolt and the heart; the bolt shows as emoji by
    // default, the heart only when asked with U+FE0F, and U+FE0E asks for text.
    struct Case {
        const char* name;
        std::string glyph;
        bool colour;
    } cases[] = {
        {"lightning", "\xe2\x9a\xa1", true},
        {"lightning as text", "\xe2\x9a\xa1\xef\xb8\x8e", false},
        {"heart", "\xe2\x9d\xa4", false},
        {"heart as emoji", "\xe2\x9d\xa4\xef\xb8\x8f", true},
        {"chicken", "\xf0\x9f\x90\x94", true},
        {"black star", "\xe2\x98\x85", false},
        {"letter", "A", false},
    };
    for (const Case& c : cases) {
        DrawList list = List();
        DrawCmd cmd = Box(340, 700, 400, 400, {1, 1, 1, 1});
        cmd.kind = DrawCmd::Kind::Glyph;
        cmd.text = &c.glyph;
        list.cmds.push_back(cmd);
        Shot shot(list);
        ASSERT_TRUE(shot.ok);
        // Without this check the cases that expect no colour would also pass if the glyph drew
        // nothing.
        EXPECT_GT(shot.Count(340, 700, 740, 1100, [](Rgba p) { return !IsBackground(p); }), 1000)
            << c.name << " drew something";
        EXPECT_EQ(shot.Count(340, 700, 740, 1100, IsSaturated) > 1000, c.colour) << c.name;
    }
}

TEST(SdlDrawer, AGlyphIsTintedByItsColour) {
    REQUIRE_TEXT_FONT();
    const std::string star = "\xe2\x98\x85"; // a text-font star, drawn white and tinted
    DrawList list = List();
    DrawCmd cmd = Box(340, 700, 400, 400, {1, 0, 0, 1});
    cmd.kind = DrawCmd::Kind::Glyph;
    cmd.text = &star;
    list.cmds.push_back(cmd);
    Shot shot(list);
    ASSERT_TRUE(shot.ok);
    // Tinting multiplies white by the command's red. The second count makes sure that no part of
    // the star kept its green, as an untinted white would.
    EXPECT_GT(shot.Count(340, 700, 740, 1100, [](Rgba p) { return p.r > 200 && p.g < 40; }), 1000);
    EXPECT_EQ(shot.Count(340, 700, 740, 1100, [](Rgba p) { return p.g > 100; }), 0);
}

TEST(SdlDrawer, EmojiInsideTextComeFromTheEmojiFont) {
    REQUIRE_TEXT_FONT();
    REQUIRE_EMOJI_FONT();
    const std::string plain = "hi hi", withEmoji = "hi \xf0\x9f\x90\x94"; // chicken
    auto colouredIn = [&](const std::string& s) {
        DrawList list = List();
        list.cmds.push_back(TextCmd(s, 0, 800, 1080, 300, 96));
        return Shot(list).Count(0, 800, 1080, 1100, IsSaturated);
    };
    // The background and white text both stay under IsSaturated's threshold, so coloured pixels in
    // the second text have to come from the chicken.
    EXPECT_EQ(colouredIn(plain), 0) << "white text has no colour";
    EXPECT_GT(colouredIn(withEmoji), 300);
}

TEST(SdlDrawer, MissingFontsAreReportedOnceAndDrawNothing) {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 270, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    FontFiles fonts;
    // Font problems are reported once per process, so every run names fonts of its own.
    static int run = 0;
    // The counter gives a repeat within one process, as with gtest_repeat, fresh names. With names
    // already reported the log would stay quiet and the count of one below would fail.
    const std::string missing =
        "/nonexistent/flinch-test-" + std::to_string(getpid()) + "-" + std::to_string(++run);
    fonts.regular = missing + "-regular.ttf";
    fonts.bold = missing + "-bold.ttf";
    fonts.italic = missing + "-italic.ttf";
    fonts.boldItalic = missing + "-bold-italic.ttf";
    fonts.emoji = missing + "-emoji.ttf";
    const std::string text = "<b>Hello</b> \xf0\x9f\x90\x94", glyph = "\xf0\x9f\x90\x94";
    DrawList list = List();
    DrawCmd t = TextCmd(text, 0, 0, 1080, 1920, 100);
    t.rich = true;
    list.cmds.push_back(t);
    DrawCmd g = Box(0, 0, 500, 500, {1, 1, 1, 1});
    g.kind = DrawCmd::Kind::Glyph;
    g.text = &glyph;
    list.cmds.push_back(g);
    LogCapture log;
    {
        SdlDrawer drawer(renderer, fonts);
        drawer.DrawFrame(list, 270, 480);
        // A second frame with the same drawer must add no log line, and a failed text or glyph
        // must leave no texture in the cache.
        drawer.DrawFrame(list, 270, 480);
        EXPECT_EQ(drawer.CachedTextureCount(), 0u);
    }
    {
        SdlDrawer again(renderer, fonts); // a later screenshot's drawer stays quiet too
        again.DrawFrame(list, 270, 480);
    }
    int regularLines = 0;
    // Three frames by two drawers tried the regular font, yet exactly one line may name its path.
    for (const auto& line : log.Lines()) {
        regularLines += line.find(fonts.regular) != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(regularLines, 1);
    EXPECT_TRUE(log.Contains("fonts-dejavu-core"));
    EXPECT_TRUE(log.Contains(fonts.emoji));
    SDL_LockSurface(surface);
    bool allBackground = true;
    for (int y = 0; y < surface->h; ++y) {
        // The pitch is the row length in bytes and may include padding, so the row is found on a
        // byte pointer before the cast to pixels.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            // The mask drops alpha. 0x000040 is the background, blue 64, matched exactly since
            // nothing may have been blended over it.
            allBackground &= (row[x] & 0xFFFFFF) == 0x000040;
        }
    }
    SDL_UnlockSurface(surface);
    EXPECT_TRUE(allBackground);
    // The drawers' scopes have ended by now, so their textures can go before the renderer. The
    // surface goes last because the software renderer draws into it.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

TEST(SdlDrawer, TheTextureCacheStaysBounded) {
    REQUIRE_TEXT_FONT();
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 270, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        SdlDrawer drawer(renderer);
        std::vector<std::string> texts;
        // All strings are in place before a command takes an address. Taking addresses while the
        // vector still grows would leave them dangling when it moves its strings.
        for (int i = 0; i < 700; ++i) {
            texts.push_back(std::to_string(i));
        }
        DrawList list = List();
        for (const std::string& s : texts) {
            list.cmds.push_back(TextCmd(s, 0, 0, 200, 60, 24));
        }
        drawer.DrawFrame(list, 270, 480);
        size_t kept = drawer.CachedTextureCount();
        // 700 different texts exceed what the cache keeps, but a good number must stay or it would
        // be of little use. The exact limit is left open. Drawing the same list again must neither
        // grow nor shrink the cache.
        EXPECT_GT(kept, 100u);
        EXPECT_LT(kept, texts.size());
        drawer.DrawFrame(list, 270, 480);
        EXPECT_EQ(drawer.CachedTextureCount(), kept);
        drawer.ClearCaches();
        EXPECT_EQ(drawer.CachedTextureCount(), 0u);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

TEST(Offscreen, WritesTheRenderedPictureAsAPng) {
    DrawList list = List();
    list.cmds.push_back(Box(0, 0, 540, 960, {1, 0, 0, 1}));
    std::string path = testing::TempDir() + "flinch_offscreen_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(RenderDrawListToPng(list, path, 108, 192));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[24] = {};
    EXPECT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
    std::fclose(f);
    std::remove(path.c_str());
    // Byte 0 of a PNG is not a letter; the P of its signature is byte 1. Width and height follow
    // at bytes 16 and 20, high byte first, and must be the size passed in, not the default one.
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 108);
    EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 192);
}

TEST(Offscreen, RefusesAnUnusableSizeWithALogLine) {
    LogCapture log;
    std::vector<uint8_t> pixels;
    // Both ends of the range are tried: a zero width, which leaves nothing to render into, and one
    // far too large. Each must return false.
    EXPECT_FALSE(RenderDrawListToPixels(List(), 0, 100, pixels));
    EXPECT_FALSE(RenderDrawListToPixels(List(), 100000, 100, pixels));
    EXPECT_TRUE(log.Contains("out of range"));
}

TEST(SdlDrawer, ColourTagsTakeTheNamesTheLogStylingWrites) {
    REQUIRE_TEXT_FONT();
    struct Case {
        const char* name;
        Rgba rgb;
    };
    // A few across the list; every name of the game's list must at least be known.
    for (const Case& c : {Case{"darkblue", {0, 0, 160, 255}}, Case{"lime", {0, 255, 0, 255}},
                          Case{"teal", {0, 128, 128, 255}}, Case{"maroon", {128, 0, 0, 255}},
                          Case{"silver", {192, 192, 192, 255}}}) {
        // Names the colour in a failure message, since the checks inside the loop look alike for
        // each of them.
        SCOPED_TRACE(c.name);
        // Full blocks: solid ink with little edge.
        const std::string tagged = std::string("<color=") + c.name + ">\u2588\u2588\u2588</color>";
        DrawList list = List();
        list.clearColor = {0, 0, 0, 1};
        DrawCmd cmd = TextCmd(tagged, 0, 800, 1080, 300, 160);
        cmd.rich = true;
        list.cmds.push_back(cmd);
        Shot shot(list);
        ASSERT_TRUE(shot.ok);
        // A tolerance of 6 per channel leaves out most blended edge pixels, so the count rests on
        // solid ink in the expected colour.
        const int matching = shot.Count(
            0, 800, 1080, 1100, [&](Rgba p) { return Near(p, c.rgb.r, c.rgb.g, c.rgb.b, 6); });
        EXPECT_GT(matching, 200);
    }
    // Starts after the colour checks, so it covers just the renders below. They look at no pixels:
    // a name passes if drawing it brings no complaint about an unknown colour.
    LogCapture log;
    for (const char* name :
         {"aqua",  "black",  "blue",      "brown",  "cyan",    "darkblue", "fuchsia",
          "green", "grey",   "lightblue", "lime",   "magenta", "maroon",   "navy",
          "olive", "purple", "red",       "silver", "teal",    "white",    "yellow"}) {
        const std::string tagged = std::string("<color=") + name + ">x</color>";
        DrawList list = List();
        DrawCmd cmd = TextCmd(tagged, 0, 800, 1080, 300, 80);
        cmd.rich = true;
        list.cmds.push_back(cmd);
        Shot shot(list);
    }
    EXPECT_FALSE(log.Contains("unknown colour"));
}

// Panels parked off the screen until they slide in, and things outside their clip, are not
// handed to the renderer at all; a shape that reaches even a pixel's edge still is.
struct ReachCase {
    // Becomes part of the test's name, where gtest allows letters, digits and underscores, and
    // must be unique in the list.
    const char* name;
    float x, y, w, h, turn; // the box in reference units, turned about its corner (degrees)
    bool clipped;           // under a clip in the top-left corner
    bool sent;
};

class SdlDrawerReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(SdlDrawerReach, OnlyWhatCanShowIsSent) {
    const ReachCase& c = GetParam();
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        // The block ends the drawer's life before its renderer is destroyed below.
        SdlDrawer drawer(renderer);
        DrawList list = List();
        DrawCmd clip = Box(0, 0, 200, 200, {1, 1, 1, 1});
        clip.kind = DrawCmd::Kind::PushClip;
        if (c.clipped) {
            list.cmds.push_back(clip);
        }
        DrawCmd shape = Box(c.x, c.y, c.w, c.h, {1, 0, 0, 1});
        // Replaces the transform set by Box so that the turn is about the box's top-left corner,
        // as the field comment says.
        shape.transform = Affine::Translate({c.x, c.y}) * Affine::Rotate(c.turn);
        list.cmds.push_back(shape);
        // The same box is sent as a circle too, so a case with nothing to show needs both kinds of
        // shape to be held back for the triangle count to be 0.
        DrawCmd circle = shape;
        circle.shape = Shape::Circle;
        list.cmds.push_back(circle);
        if (c.clipped) {
            DrawCmd pop;
            pop.kind = DrawCmd::Kind::PopClip;
            list.cmds.push_back(pop);
        }
        drawer.DrawFrame(list, 540, 960);
        const FrameCost& cost = drawer.LastFrameCost();
        EXPECT_EQ(cost.triangles > 0, c.sent) << cost.triangles << " triangles";
        // 540 x 960 has the reference screen's 9:16 shape, so there are no bars to fill beside the
        // clear.
        EXPECT_EQ(cost.fillPixels, 0) << "the whole output is one clear";
        // SDL may batch draw calls. Presenting makes the software renderer carry them out before
        // the surface is read.
        SDL_RenderPresent(renderer);
        SDL_LockSurface(surface);
        int red = 0;
        for (int y = 0; y < 960; ++y) {
            auto* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                          y * surface->pitch);
            for (int x = 0; x < 540; ++x) {
                // Picks red out of ARGB and counts values above 32. The background has no red, so
                // even a faint trace of either shape is noticed.
                red += (row[x] & 0xFF0000) > 0x200000 ? 1 : 0;
            }
        }
        SDL_UnlockSurface(surface);
        // A shape that was sent need not leave visible red, as one that merely grazes the edge may
        // cover too little of a pixel.
        if (!c.sent) {
            EXPECT_EQ(red, 0) << "what is not sent could not have shown";
        }
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// The screen is 1080 x 1920 units. ParkedAbove ends at y -980 + 960 = -20, just outside.
// GrazingTheBottomEdge starts at 1919, window row 959.5, so half a pixel is inside. Both turned
// boxes start at x 1100: at -30 degrees their corners stay at 1100 or beyond, while at 160 the far
// corner swings back to 1100 - 376 = 724. The clip spans 0 to 200, which 400 misses and 150
// overlaps.
INSTANTIATE_TEST_SUITE_P(
    Boxes, SdlDrawerReach,
    ::testing::Values(ReachCase{"ParkedBelow", 0, 1930, 1080, 960, 0, false, false},
                      ReachCase{"ParkedLeft", -1300, 400, 1080, 960, 0, false, false},
                      ReachCase{"ParkedAbove", 0, -980, 1080, 960, 0, false, false},
                      ReachCase{"TurnedAwayBeyondTheRight", 1100, 900, 400, 100, -30, false, false},
                      ReachCase{"OutsideItsClip", 400, 400, 200, 200, 0, true, false},
                      ReachCase{"GrazingTheBottomEdge", 0, 1919, 1080, 960, 0, false, true},
                      ReachCase{"TurnedBackIntoTheScreen", 1100, 900, 400, 100, 160, false, true},
                      ReachCase{"PartlyInsideItsClip", 150, 150, 200, 200, 0, true, true},
                      ReachCase{"OnTheScreen", 300, 300, 400, 400, 0, false, true}),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace engine
