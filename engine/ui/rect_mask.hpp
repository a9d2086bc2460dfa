#pragma once
// Clips the object's subtree to its rect (a scroll view's viewport). Hit targets outside
// the rect are dropped too, so hidden items cannot be pressed.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {

class RectMask2D : public Component {
    FLINCH_COMPONENT(RectMask2D, Component)
  public:
    bool Draws() const override { return true; }
    void Draw(DrawContext& ctx) override;
    void DrawAfterChildren(DrawContext& ctx) override;

  private:
    size_t hitsBefore = 0;
    Affine box;
    Vec2 size;
};

} // namespace engine
