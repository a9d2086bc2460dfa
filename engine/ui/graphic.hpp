#pragma once
// The base of everything the UI draws: a colour (with alpha), a tint that selectable
// controls animate, and whether pointer presses may land on it.
#include "engine/core/component.hpp"
#include "engine/core/draw_context.hpp"
#include "engine/core/math.hpp"

namespace engine {

class Graphic : public Component {
    FLINCH_COMPONENT(Graphic, Component)
  public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    // The colour a selectable's transition multiplies in; fades over `duration` seconds of
    // unscaled time (0: at once).
    void CrossFadeColor(Color target, float duration);
    Color Tint() const { return tint; }
    // color * tint * the enclosing groups' alpha.
    Color DrawColor(const DrawContext& ctx) const {
        Color c = color * tint;
        c.a *= ctx.alpha;
        return c;
    }

    bool Draws() const override { return true; }
    void Draw(DrawContext& ctx) override;
    // Subclasses emit their commands here; hit targets are recorded by Draw.
    virtual void DrawGraphic(DrawContext&) {}

    // The keyboard focus: a selectable control turns it on for the graphic of its own object
    // while the keyboard has selected it. A dark ring inside a light one, drawn just outside
    // the graphic's outline, so that it reads on every button colour and every background.
    void SetFocusRing(bool on) { focusRing = on; }
    bool FocusRing() const { return focusRing; }
    static constexpr float FocusRingWidth = 9;
    void Update() override;

    bool SetProperty(std::string_view name, float value) override;
    bool GetProperty(std::string_view name, float& value) const override;

  protected:
    // Emits the ring around the box; `shape` and `radius` give the outline to follow.
    void EmitFocusRing(DrawContext& ctx, Shape shape, float radius) const;
    // The shape the ring follows: a plain graphic is a rectangle.
    virtual void DrawFocusRing(DrawContext& ctx) { EmitFocusRing(ctx, Shape::Rect, 0); }

  private:
    bool focusRing = false;
    Color tint{1, 1, 1, 1};
    Color tintFrom{1, 1, 1, 1};
    Color tintTo{1, 1, 1, 1};
    float fadeTime = 0;
    float fadeDuration = 0;
};

} // namespace engine
