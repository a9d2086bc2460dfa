#pragma once
// The draw list: what the UI, text and particle layers hand to a backend each frame.
// Every command carries its own transform from a local box (origin at the box's top-left
// corner, y down, reference units) to the 1080 x 1920 reference screen. A backend maps the
// reference screen into its window with a letterbox (see Letterbox below); the margins of a
// window of another shape are part of the picture too (ScreenArea).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

constexpr float ReferenceWidth = 1080.0f;
constexpr float ReferenceHeight = 1920.0f;

enum class Shape : uint8_t { Rect, RoundedRect, Circle, Polygon };
enum class FillMethod : uint8_t { None, Horizontal, Vertical, Radial };
enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Middle, Bottom };

struct DrawCmd {
    enum class Kind : uint8_t {
        Shape,    // a filled shape in the box
        Text,     // a string laid out in the box (may carry rich-text tags when `rich`)
        Glyph,    // a single glyph or emoji scaled to fit the box, centred
        PushClip, // from here on, clip to the box (axis-aligned on screen after transform)
        PopClip,
    };
    Kind kind = Kind::Shape;
    Shape shape = Shape::Rect;
    FillMethod fill = FillMethod::None;
    HAlign hAlign = HAlign::Center;
    VAlign vAlign = VAlign::Middle;
    bool fillFromEnd = false; // horizontal: from the right; vertical: from the bottom... inverted
    bool bold = false;
    bool italic = false;
    bool rich = false;
    Affine transform;                  // local box -> reference screen
    Vec2 size;                         // box size in local units
    Color color;                       // premultiplied by nothing: straight alpha
    float radius = 0;                  // rounded rectangle corner radius, local units
    float fillAmount = 1;              // 0..1, used when fill != None
    float fontSize = 48;               // text size, local units
    const std::string* text = nullptr; // Text / Glyph: owned by the component, valid while drawing
    uint32_t polyStart = 0; // Polygon: points[polyStart .. polyStart+polyCount), local units
    uint32_t polyCount = 0;
};

// The part of the reference plane a window shows, in reference units: the reference screen
// and, in a window of another shape, the margins beside it (a phone taller than 9:16 shows
// more above and below, a landscape window more at the sides). The reference screen is always
// inside it.
struct ScreenArea {
    float left = 0, top = 0, right = ReferenceWidth, bottom = ReferenceHeight;
    bool IsReference() const {
        return left >= 0 && top >= 0 && right <= ReferenceWidth && bottom <= ReferenceHeight;
    }
};

struct DrawList {
    std::vector<DrawCmd> cmds;
    std::vector<Vec2> points;
    Color clearColor{0.08f, 0.09f, 0.12f, 1};
    // What the list was built for: backends clear it in clearColor and clip to it.
    ScreenArea area;
    // Fingerprint(*this) as the engine set it when it finished the list (0: not set). Two
    // lists with the same fingerprint draw the same picture, so a backend whose screen keeps
    // its last picture may leave it there.
    uint64_t fingerprint = 0;
    void Clear() {
        cmds.clear();
        points.clear();
        fingerprint = 0;
    }
};

// A 64-bit hash of everything in `list` that shows: every command's fields, the texts'
// contents (not their addresses), the polygon points, the clear colour and the area. Never 0.
uint64_t Fingerprint(const DrawList& list);

// The same for one command of a list whose points are `points`: two commands with the same
// fingerprint paint the same pixels wherever they stand in their lists (a polygon's points
// are hashed, not their place in the list). Never 0. A backend that keeps its last picture
// repaints only where commands changed by comparing these.
uint64_t Fingerprint(const DrawCmd& cmd, const std::vector<Vec2>& points);

// Maps the reference screen into a window of `width` x `height` pixels, keeping the aspect
// ratio and centring the picture (bars on the long sides).
struct Letterbox {
    float scale = 1, offsetX = 0, offsetY = 0;
    static Letterbox Fit(float width, float height) {
        Letterbox l;
        float sx = width / ReferenceWidth, sy = height / ReferenceHeight;
        l.scale = sx < sy ? sx : sy;
        l.offsetX = (width - ReferenceWidth * l.scale) * 0.5f;
        l.offsetY = (height - ReferenceHeight * l.scale) * 0.5f;
        return l;
    }
    Vec2 ToWindow(Vec2 ref) const { return {ref.x * scale + offsetX, ref.y * scale + offsetY}; }
    Vec2 ToReference(Vec2 win) const {
        return {(win.x - offsetX) / scale, (win.y - offsetY) / scale};
    }
    bool Inside(Vec2 ref) const {
        return ref.x >= 0 && ref.y >= 0 && ref.x <= ReferenceWidth && ref.y <= ReferenceHeight;
    }
    // The whole window of `width` x `height` pixels in reference units.
    ScreenArea Visible(float width, float height) const {
        Vec2 a = ToReference({0, 0}), b = ToReference({width, height});
        ScreenArea s{a.x, a.y, b.x, b.y};
        // Rounding must not shave the reference screen itself.
        s.left = s.left < 0 ? s.left : 0;
        s.top = s.top < 0 ? s.top : 0;
        s.right = s.right > ReferenceWidth ? s.right : ReferenceWidth;
        s.bottom = s.bottom > ReferenceHeight ? s.bottom : ReferenceHeight;
        return s;
    }
};

// Carries the picture into the margins of `list.area`: a plain rectangle (or rounded one, or
// a clip) that reaches an edge of the reference screen from inside it goes on to the edge of
// the area, so backgrounds, dimmers and each half of the match fill the window. Things wholly
// outside the reference screen (panels parked off-screen until they slide in) stay unseen,
// as they were in black bars. Rotated boxes, fills cut short, texts and glyphs keep their
// place. Nothing changes when the area is the reference screen.
void FillScreenEdges(DrawList& list);

} // namespace engine
