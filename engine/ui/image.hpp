#pragma once
// A flat shape (rectangle, rounded rectangle, circle, polygon) or a single emoji / glyph
// scaled into the object's box, optionally cut by a fill (progress bars, cooldown rings).
#include <string>
#include <vector>

#include "engine/core/draw.hpp"
#include "engine/ui/graphic.hpp"

namespace engine {

class Image : public Graphic {
    FLINCH_COMPONENT(Image, Graphic)
  public:
    // Scene files write it as "rect", "rounded", "circle" or "polygon".
    Shape shape = Shape::Rect;
    float cornerRadius = 0; // local units, for Shape::RoundedRect
    // Polygon corners as fractions of the box (0..1 on each axis, top-left origin), so a
    // polygon follows its rect when the layout resizes it. At least three are needed.
    std::vector<Vec2> points;
    // When not empty, the image draws this glyph (usually one emoji) fitted into its box
    // instead of the shape.
    std::string glyph;
    // Scene files write "none", "horizontal", "vertical" or "radial".
    FillMethod fillMethod = FillMethod::None;
    bool fillFromEnd = false;

    // Always within 0..1: larger values become 1, smaller ones and not-a-number 0.
    float FillAmount() const { return fillAmount; }
    void SetFillAmount(float amount);

    void DrawGraphic(DrawContext& ctx) override;
    bool SetProperty(std::string_view name, float value) override;
    bool GetProperty(std::string_view name, float& value) const override;

  protected:
    void DrawFocusRing(DrawContext& ctx) override;

  private:
    float fillAmount = 1;
    bool warnedPolygon = false;
};

// Names used by scene files; false for an unknown name.
bool ParseShape(std::string_view name, Shape& out);
bool ParseFillMethod(std::string_view name, FillMethod& out);

} // namespace engine
