#pragma once
// A scroll view (scene type "ScrollRect"): dragging moves the content's anchored position
// inside the viewport; after a release the content keeps its velocity and slows down
// (inertia), and content dragged past an end is pulled back to it (elastic) or stopped there
// (clamped). Drags that start on a button inside the content scroll instead of clicking.
// Moves in the scroll-view late phase, in unscaled time, so it keeps working while the game
// is paused.
#include <functional>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/ui/event_system.hpp"

namespace engine {

class ScrollView : public Component, public PointerHandler {
    FLINCH_COMPONENT(ScrollView, Component)
  public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    ScrollView() : PointerHandler(this) {}

    Object* content = nullptr;
    Object* viewport = nullptr; // nullptr: this object
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f; // seconds the pull-back takes, roughly
    bool inertia = true;
    // The fraction of velocity kept after one second.
    float decelerationRate = 0.135f;
    // Reference pixels the content moves per wheel notch.
    float scrollSensitivity = 90;
    // When set, the wheel calls this instead of moving the content (a carousel steps one
    // item per notch); it gets the notches along the scrolling axis.
    std::function<void(float)> onWheel;
    // Reference pixels per second, in the content parent's space.
    Vec2 velocity;

    Object* Viewport() const { return viewport ? viewport : GetObject(); }
    bool IsDragging() const { return dragPointer >= 0; }
    void StopMovement() { velocity = {}; }

    // 0 shows the content's left end, 1 its right end; vertically 1 shows the top end and 0
    // the bottom one. Content that fits reads 0.
    Vec2 NormalizedPosition() const;
    void SetNormalizedPosition(Vec2 p);
    float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPositionAxis(v, 0); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPositionAxis(v, 1); }

    bool WantsPointer() const override { return false; }
    bool WantsDrag() const override { return content != nullptr && (horizontal || vertical); }
    bool WantsScroll() const override { return WantsDrag(); }
    // The wheel, Page Up/Down and the arrows: the content moves at once, kept inside the view.
    void OnScroll(const PointerEventData& e) override;
    // A finger that lands on moving content stops it.
    void OnInitializePotentialDrag(const PointerEventData& e) override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;

    uint32_t LatePhases() const override { return LateScrollView; }
    // Fires in the scroll-view late phase: inertia, elastic pull-back, drag velocity.
    void LateStep(LatePhase phase) override;
    // Fires when it stops being active and enabled: drops the drag and the velocity.
    void OnDisable() override;

  private:
    struct Bounds {
        Vec2 min, max;
        Vec2 Size() const { return max - min; }
    };
    // Both in the space of the content's parent box, where anchored-position steps live.
    Bounds ViewBounds() const;
    Bounds ContentBounds(const Bounds& view) const;
    Vec2 CalculateOffset(Vec2 delta) const;
    Vec2 ToContentSpace(Vec2 screen) const;
    void SetContentAnchoredPosition(Vec2 p);
    void SetNormalizedPositionAxis(float value, int axis);

    int dragPointer = -1;
    Vec2 pointerStart;
    Vec2 contentStart;
    Vec2 prevPosition;
};

} // namespace engine
