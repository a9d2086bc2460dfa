/*
 * Draws one glyph or one shape into the object's box as a single command, cut by the same fill
 * either way. A non-empty glyph wins over the shape. A polygon also appends its corners to the
 * draw list's shared points, which the command refers to by start and count. Fill changes that
 * arrive by name pass through SetFillAmount too, so the stored amount stays within 0..1.
 */
#include "engine/ui/image.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/ui_values.hpp"

namespace engine {

bool ParseShape(std::string_view name, Shape& out) {
    if (name == "rect") {
        out = Shape::Rect;
    } else if (name == "rounded" || name == "roundedRect") {
        out = Shape::RoundedRect;
    } else if (name == "circle") {
        out = Shape::Circle;
    } else if (name == "polygon") {
        out = Shape::Polygon;
    } else {
        return false;
    }
    return true;
}

bool ParseFillMethod(std::string_view name, FillMethod& out) {
    if (name == "none") {
        out = FillMethod::None;
    } else if (name == "horizontal") {
        out = FillMethod::Horizontal;
    } else if (name == "vertical") {
        out = FillMethod::Vertical;
    } else if (name == "radial") {
        out = FillMethod::Radial;
    } else {
        return false;
    }
    return true;
}

void Image::SetFillAmount(float amount) {
    // Not-a-number is the one value unequal to itself; ClampUnit below then makes it 0.
    if (amount != amount) {
        Log("Image at '" + (GetObject() ? GetObject()->Path() : std::string("?")) +
            "': fill amount is not a number; using 0");
    }
    fillAmount = ClampUnit(amount);
}

void Image::DrawGraphic(DrawContext& ctx) {
    Color c = DrawColor(ctx);
    auto setFill = [&](DrawCmd& cmd) {
        cmd.color = c;
        cmd.fill = fillMethod;
        cmd.fillAmount = fillAmount;
        cmd.fillFromEnd = fillFromEnd;
    };
    if (!glyph.empty()) {
        DrawCmd& cmd = ctx.Emit(DrawCmd::Kind::Glyph);
        setFill(cmd);
        // The command holds a pointer to the member, so glyph must stay alive and unchanged until
        // the list has been drawn.
        cmd.text = &glyph;
        return;
    }
    if (shape == Shape::Polygon && points.size() < 3) {
        // Drawing repeats every frame, so the flag holds this to one message per image.
        if (!warnedPolygon) {
            warnedPolygon = true;
            Log("Image at '" + GetObject()->Path() + "' is a polygon with " +
                std::to_string(points.size()) +
                " points; give it at least 3 in \"points\" (fractions of its box)");
        }
        return;
    }
    // Taken before Emit: the command refers to the points by index.
    auto polyStart = static_cast<uint32_t>(ctx.List().points.size());
    DrawCmd& cmd = ctx.Emit(DrawCmd::Kind::Shape);
    setFill(cmd);
    cmd.shape = shape;
    cmd.radius = cornerRadius > 0 ? cornerRadius : 0;
    if (shape == Shape::Polygon) {
        std::vector<Vec2>& out = ctx.List().points;
        for (Vec2 p : points) {
            // A corner at (0.5, 0) in a 200 x 100 box becomes (100, 0). With 8 points already
            // listed, a triangle gets polyStart 8 and polyCount 3.
            out.push_back(p * ctx.size);
        }
        cmd.polyStart = polyStart;
        cmd.polyCount = static_cast<uint32_t>(points.size());
    }
}

void Image::DrawFocusRing(DrawContext& ctx) {
    // The ring has no form for a glyph's or polygon's outline, so it goes round the box, its
    // corners rounded by the pad alone.
    if (!glyph.empty() || shape == Shape::Polygon) {
        EmitFocusRing(ctx, Shape::RoundedRect, 0);
        return;
    }
    EmitFocusRing(ctx, shape, cornerRadius);
}

bool Image::SetProperty(std::string_view name, float value) {
    if (name == "fillAmount") {
        SetFillAmount(value);
        return true;
    }
    return Graphic::SetProperty(name, value);
}

bool Image::GetProperty(std::string_view name, float& value) const {
    if (name == "fillAmount") {
        value = fillAmount;
        return true;
    }
    return Graphic::GetProperty(name, value);
}

} // namespace engine
