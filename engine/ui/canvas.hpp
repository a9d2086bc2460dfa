#pragma once
// Canvas: a subtree that draws in its own sorting layer (pop-ups above the board, the
// board's hands above its background regardless of hierarchy order).
// CanvasGroup: alpha, interactability and press-blocking for a whole subtree at once.
//
// Both act on the drawing of their own object too, but the engine draws an object's
// components in order, so put them before any drawing component on the same object (a
// log line says so when they are not).
#include <cstddef>

#include "engine/core/component.hpp"

namespace engine {

class Canvas : public Component {
    FLINCH_COMPONENT(Canvas, Component)
  public:
    // When set, the subtree draws in a layer ordered by sortingOrder (the default layer is
    // 0; equal orders keep hierarchy order). Hit targets follow the same order.
    bool overrideSorting = false;
    int sortingOrder = 0;

    // Fires once when it exists on an active object: warns about component order.
    void Awake() override;
    bool Draws() const override { return true; }
    void Draw(DrawContext& ctx) override;
};

class CanvasGroup : public Component {
    FLINCH_COMPONENT(CanvasGroup, Component)
  public:
    float alpha = 1; // multiplies the alpha of everything below; kept within 0..1 when drawn
    // Selectables below read this through GroupsAllowInteraction.
    bool interactable = true;
    // False: nothing below is a hit target (presses go through to what lies underneath).
    bool blocksRaycasts = true;
    // True: the groups above this one no longer apply below it.
    bool ignoreParentGroups = false;

    void SetAlpha(float a);
    void SetInteractable(bool on) { interactable = on; }
    void SetBlocksRaycasts(bool on) { blocksRaycasts = on; }

    // False when an enabled group on `object` or one of its ancestors is not interactable
    // (up to and including the nearest group that ignores its parents).
    static bool GroupsAllowInteraction(const Object* object);
    // The same walk for blocksRaycasts.
    static bool GroupsAllowRaycasts(const Object* object);

    // Fires once when it exists on an active object: warns about component order.
    void Awake() override;
    bool Draws() const override { return true; }
    void Draw(DrawContext& ctx) override;
    void DrawAfterChildren(DrawContext& ctx) override;
    bool SetProperty(std::string_view name, float value) override;
    bool GetProperty(std::string_view name, float& value) const override;

  private:
    size_t hitStart = 0; // first hit target of this subtree in the current traversal
};

} // namespace engine
