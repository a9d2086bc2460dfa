#include "engine/ui/graphic.hpp"

#include "engine/core/engine.hpp"

namespace engine {

void Graphic::CrossFadeColor(Color target, float duration) {
    if (duration <= 0) {
        tint = tintFrom = tintTo = target;
        fadeDuration = 0;
        return;
    }
    tintFrom = tint;
    tintTo = target;
    fadeTime = 0;
    fadeDuration = duration;
}

void Graphic::Update() {
    if (fadeDuration > 0) {
        fadeTime += GetEngine().GetTime().unscaledDeltaTime;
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
    DrawGraphic(ctx);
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
