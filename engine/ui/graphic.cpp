/*
 * Fades a tint over a drawable's colour and decides, per draw pass, whether the object reports
 * itself as a hit target or emits its picture. CrossFadeColor records the two ends of a fade and
 * Update advances it; a fadeDuration above 0 means that a fade is running. Draw emits the optional
 * focus ring before the subclass's DrawGraphic, because the graphic has to cover the ring's
 * middle.
 */
#include "engine/ui/graphic.hpp"

#include <algorithm>

#include "engine/core/engine.hpp"

namespace engine {

void Graphic::CrossFadeColor(Color target, float duration) {
    if (duration <= 0) {
        tint = tintFrom = tintTo = target;
        fadeDuration = 0;
        return;
    }
    // Starting from the current tint, not the old target, keeps a fade that interrupts another
    // from jumping.
    tintFrom = tint;
    tintTo = target;
    fadeTime = 0;
    fadeDuration = duration;
}

void Graphic::Update() {
    if (fadeDuration > 0) {
        fadeTime += GetEngine().GetTime().unscaledDeltaTime;
        // A 0.2 s fade is at t = 0.25 after 0.05 s; the clamp stops a long frame from overshooting
        // tintTo.
        float t = Clamp01(fadeTime / fadeDuration);
        tint = Color::Lerp(tintFrom, tintTo, t);
        if (t >= 1) {
            fadeDuration = 0;
        }
    }
}

void Graphic::Draw(DrawContext& ctx) {
    // Hit targets matter to the hit-test pass only (Engine::HitTargets); the picture's pass
    // does not collect them.
    if (ctx.hitOnly) {
        if (raycastTarget) {
            ctx.AddHitTarget(this);
        }
        return;
    }
    if (focusRing) {
        DrawFocusRing(ctx);
    }
    DrawGraphic(ctx);
}

void Graphic::EmitFocusRing(DrawContext& ctx, Shape shape, float radius) const {
    // Two outlines behind the graphic: the light one widest, the dark one inside it; the
    // graphic then covers their middles, leaving two bands around its edge.
    const Color light{1, 1, 1, ctx.alpha};
    const Color dark{0.106f, 0.137f, 0.251f, ctx.alpha}; // the game's ink, #1b2340
    for (int band = 2; band >= 1; --band) {
        // The pads are 18, then 9, so a 100 x 40 box gets outlines of 136 x 76 and 118 x 58.
        // Adding the pad to the radius below keeps the bands evenly wide round the corners.
        const float pad = FocusRingWidth * static_cast<float>(band);
        DrawCmd& cmd = ctx.Emit(DrawCmd::Kind::Shape);
        cmd.transform = ctx.box * Affine::Translate({-pad, -pad});
        cmd.size = ctx.size + Vec2{2 * pad, 2 * pad};
        cmd.color = band == 2 ? light : dark;
        if (shape == Shape::Circle) {
            cmd.shape = Shape::Circle;
        } else {
            cmd.shape = Shape::RoundedRect;
            cmd.radius = std::max(radius, 0.0f) + pad;
        }
    }
}

bool Graphic::SetProperty(std::string_view name, float value) {
    if (name == "color.r") {
        color.r = value;
    } else if (name == "color.g") {
        color.g = value;
    } else if (name == "color.b") {
        color.b = value;
    } else if (name == "color.a" || name == "alpha") {
        color.a = value;
    } else {
        return false;
    }
    return true;
}

bool Graphic::GetProperty(std::string_view name, float& value) const {
    if (name == "color.r") {
        value = color.r;
    } else if (name == "color.g") {
        value = color.g;
    } else if (name == "color.b") {
        value = color.b;
    } else if (name == "color.a" || name == "alpha") {
        value = color.a;
    } else {
        return false;
    }
    return true;
}

} // namespace engine
