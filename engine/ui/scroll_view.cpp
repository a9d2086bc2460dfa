/*
 * Scrolls by rewriting the content's anchored position, driven by drags, wheel steps, normalized
 * positions and a per-frame late step. The view and content boxes are compared in the space of the
 * content's parent, which gives the offset that brings the content back to an edge. During a drag
 * the handlers place the content and LateStep measures its speed from the distance covered since
 * its previous run; after the release LateStep spends that speed.
 */
#include "engine/ui/scroll_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.hpp"

namespace engine {

namespace {

float& Axis(Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}
float Axis(const Vec2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// Dragging past an end moves the content less and less the further it goes.
float RubberDelta(float overStretching, float viewSize) {
    // A view without size would be divided by below; with no stretch the content stays at the
    // edge.
    if (viewSize <= 0) {
        return 0;
    }
    // Approaches viewSize without reaching it: in a view of 550, going 1000 past the end gives (1
    // - 1 / (1 + 1)) * 550 = 275.
    float magnitude = (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize;
    return overStretching < 0 ? -magnitude : magnitude;
}

// A critically damped spring towards `target` taking about `smoothTime` seconds; keeps its
// speed in `velocity` between calls and never overshoots.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // Keeps omega finite when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    // The polynomial approximates e^x, so decay stays between 0 and 1 however long the frame was.
    float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // True when the step passed the target, from either side, and also when it started on it;
    // landing exactly there with no speed prevents an oscillation.
    if ((target - current > 0) == (output > target)) {
        output = target;
        velocity = 0;
    }
    return output;
}

} // namespace

Vec2 ScrollView::ToContentSpace(Vec2 screen) const {
    Object* parent = content ? content->Parent() : nullptr;
    return parent ? parent->BoxTransform().Inverse().Apply(screen) : screen;
}

ScrollView::Bounds ScrollView::ViewBounds() const {
    // The viewport, else the scroll view's own object: null only for a component off its
    // object, which has no view to measure.
    Object* view = Viewport();
    if (!view) {
        return {};
    }
    Object* parent = content ? content->Parent() : nullptr;
    // The parent's own box already is the wanted space, so no conversion is needed.
    if (parent == view) {
        return {{0, 0}, view->RectSize()};
    }
    Affine toParent =
        parent ? parent->BoxTransform().Inverse() * view->BoxTransform() : view->BoxTransform();
    Vec2 size = view->RectSize();
    Vec2 a = toParent.Apply({0, 0}), b = toParent.Apply(size);
    // A negative scale can swap the two corners, so each axis is sorted again.
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

ScrollView::Bounds ScrollView::ContentBounds(const Bounds& view) const {
    Object* parent = content->Parent();
    Affine toParent = parent ? parent->BoxTransform().Inverse() * content->BoxTransform()
                             : content->BoxTransform();
    Vec2 size = content->RectSize();
    // Starts inside out, so the first corner sets both ends.
    Bounds b{{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
             {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()}};
    for (Vec2 corner : {Vec2{0, 0}, Vec2{size.x, 0}, Vec2{0, size.y}, size}) {
        Vec2 p = toParent.Apply(corner);
        b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
        b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
    }
    // Content smaller than the view counts as view-sized, grown away from its pivot, so a
    // short list rests against the end its pivot is on.
    for (int axis = 0; axis < 2; ++axis) {
        // A view of 600 with content of 200 and pivot 0 has an excess of 400: min stays and max
        // grows by 400. With pivot 0.5 each end grows by 200.
        float excess = Axis(view.Size(), axis) - Axis(b.Size(), axis);
        if (excess > 0) {
            float pivot = Axis(content->rect.pivot, axis);
            Axis(b.min, axis) -= excess * pivot;
            Axis(b.max, axis) += excess * (1 - pivot);
        }
    }
    return b;
}

// How far the content must move to sit inside the view if it moved by `delta` first.
Vec2 ScrollView::CalculateOffset(Vec2 delta) const {
    Vec2 offset;
    if (movementType == MovementType::Unrestricted || !content) {
        return offset;
    }
    Bounds view = ViewBounds();
    Bounds cb = ContentBounds(view);
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? horizontal : vertical)) {
            continue;
        }
        float min = Axis(cb.min, axis) + Axis(delta, axis);
        float max = Axis(cb.max, axis) + Axis(delta, axis);
        // The content must cover the view, so its start may not lie after the view's start nor its
        // end before the view's end. With a view of 0 to 600 and content from -500 to 500,
        // maxOffset is 100 and the content has to move forward by 100. ContentBounds never returns
        // less than the view's size, so both ends cannot show a gap at once.
        float minOffset = Axis(view.min, axis) - min;
        float maxOffset = Axis(view.max, axis) - max;
        if (minOffset < -0.001f) {
            Axis(offset, axis) = minOffset;
        } else if (maxOffset > 0.001f) {
            Axis(offset, axis) = maxOffset;
        }
    }
    return offset;
}

void ScrollView::SetContentAnchoredPosition(Vec2 p) {
    Vec2 now = content->AnchoredPosition();
    // A switched-off axis keeps its present value, so callers can pass both coordinates without
    // checking the flags.
    if (!horizontal) {
        p.x = now.x;
    }
    if (!vertical) {
        p.y = now.y;
    }
    if (!(p == now)) {
        content->SetAnchoredPosition(p);
    }
}

void ScrollView::OnInitializePotentialDrag(const PointerEventData& e) {
    if (e.button == PointerButton::Primary) {
        velocity = {};
    }
}

void ScrollView::OnBeginDrag(const PointerEventData& e) {
    // One finger scrolls at a time; a second one is ignored until the first lets go.
    if (e.button != PointerButton::Primary || !content || dragPointer >= 0) {
        return;
    }
    dragPointer = e.pointerId;
    // OnDrag measures from these two starting points instead of adding up small steps, so the
    // grabbed spot returns under the finger after an overstretch.
    pointerStart = ToContentSpace(e.position);
    contentStart = content->AnchoredPosition();
}

void ScrollView::OnDrag(const PointerEventData& e) {
    if (e.pointerId != dragPointer || !content) {
        return;
    }
    Vec2 position = contentStart + (ToContentSpace(e.position) - pointerStart);
    // The offset first puts the content back at the edge, then the elastic case gives part of the
    // overshoot back. Dragged 1000 past its start in a view of 550, the offset is -1000 and
    // RubberDelta returns -275, so the content rests 275 past the edge.
    Vec2 offset = CalculateOffset(position - content->AnchoredPosition());
    position = position + offset;
    if (movementType == MovementType::Elastic) {
        Vec2 viewSize = ViewBounds().Size();
        for (int axis = 0; axis < 2; ++axis) {
            if (Axis(offset, axis) != 0) {
                Axis(position, axis) -= RubberDelta(Axis(offset, axis), Axis(viewSize, axis));
            }
        }
    }
    SetContentAnchoredPosition(position);
}

void ScrollView::OnEndDrag(const PointerEventData& e) {
    if (e.pointerId == dragPointer) {
        dragPointer = -1;
    }
}

void ScrollView::OnScroll(const PointerEventData& e) {
    if (!content || IsDragging()) {
        return;
    }
    // One axis: the list's own, and for a sideways row the wheel's up and down as well
    // (most mice have no sideways wheel).
    const float notches = vertical ? e.scroll.y : (e.scroll.x != 0 ? e.scroll.x : e.scroll.y);
    if (notches == 0 || !std::isfinite(notches)) {
        return;
    }
    if (onWheel) {
        onWheel(notches);
        return;
    }
    Vec2 position = content->AnchoredPosition();
    const Vec2 viewSize = ViewBounds().Size();
    // Towards the end of the list the content moves up (or left); a long jump (End, Home)
    // stops at the end.
    float step = notches * scrollSensitivity;
    // No step needs to be longer than the content or the view, whichever is larger;
    // CalculateOffset then takes back what went past an end, in elastic mode too.
    const float limit =
        std::max(Axis(content->RectSize(), vertical ? 1 : 0), Axis(viewSize, vertical ? 1 : 0));
    step = std::clamp(step, -limit, limit);
    if (vertical) {
        position.y -= step;
    } else {
        position.x -= step;
    }
    position = position + CalculateOffset(position - content->AnchoredPosition());
    // Leftover inertia would otherwise carry the content on from the new position.
    velocity = {};
    SetContentAnchoredPosition(position);
}

void ScrollView::OnDisable() {
    dragPointer = -1;
    velocity = {};
}

void ScrollView::LateStep(LatePhase phase) {
    if (phase != LateScrollView || !content) {
        return;
    }
    float dt = GetEngine().GetTime().unscaledDeltaTime;
    // The drag speed below divides by dt.
    if (dt <= 0) {
        return;
    }
    Vec2 offset = CalculateOffset({});
    // Content at rest within its ends is left alone, so its position is not written every frame.
    if (!IsDragging() && (!(offset == Vec2{}) || !(velocity == Vec2{}))) {
        Vec2 position = content->AnchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float& speed = Axis(velocity, axis);
            if (!(axis == 0 ? horizontal : vertical)) {
                speed = 0;
            } else if (movementType == MovementType::Elastic && Axis(offset, axis) != 0) {
                float at = Axis(position, axis);
                // The target is recomputed each frame from the remaining offset, while the
                // spring's speed carries over in velocity, so a fling past the end runs smoothly
                // into the pull-back.
                Axis(position, axis) =
                    SmoothDamp(at, at + Axis(offset, axis), speed, elasticity, dt);
                if (std::fabs(speed) < 1) {
                    speed = 0;
                }
            } else if (inertia) {
                // The power makes the slowdown independent of frame rate: at 0.135, a speed of
                // 1000 is about 367 after half a second and 135 after a whole one.
                speed *= std::pow(decelerationRate, dt);
                // Exponential decay never reaches zero by itself, so a crawl below one unit per
                // second counts as stopped.
                if (std::fabs(speed) < 1) {
                    speed = 0;
                }
                Axis(position, axis) += speed * dt;
            } else {
                speed = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            position = position + CalculateOffset(position - content->AnchoredPosition());
        }
        SetContentAnchoredPosition(position);
    }
    if (IsDragging() && inertia) {
        // Blends towards the latest speed so that one uneven frame does not decide the fling: a
        // frame of 1/60 second moves velocity a sixth of the way, one of 0.1 second or more
        // replaces it.
        Vec2 moved = (content->AnchoredPosition() - prevPosition) * (1 / dt);
        float t = std::min(1.0f, dt * 10);
        velocity = velocity + (moved - velocity) * t;
    }
    // Recorded outside drags as well, so the first frame of a drag does not count earlier movement
    // as finger speed.
    prevPosition = content->AnchoredPosition();
}

Vec2 ScrollView::NormalizedPosition() const {
    if (!content) {
        return {};
    }
    Bounds view = ViewBounds();
    Bounds cb = ContentBounds(view);
    // The length that does not fit in the view. Content 1000 high in a view of 600 hides 400; with
    // its top 100 above the view's, y reads 1 - 100 / 400 = 0.75.
    Vec2 hidden = cb.Size() - view.Size();
    Vec2 out;
    if (hidden.x > 0) {
        out.x = (view.min.x - cb.min.x) / hidden.x;
    }
    if (hidden.y > 0) {
        out.y = 1 - (view.min.y - cb.min.y) / hidden.y;
    }
    return out;
}

void ScrollView::SetNormalizedPosition(Vec2 p) {
    SetNormalizedPositionAxis(p.x, 0);
    SetNormalizedPositionAxis(p.y, 1);
}

// Writes the position directly, so it also works on an axis switched off for dragging.
void ScrollView::SetNormalizedPositionAxis(float value, int axis) {
    if (!content || !std::isfinite(value)) {
        return;
    }
    Bounds view = ViewBounds();
    Bounds cb = ContentBounds(view);
    float hidden = Axis(cb.Size(), axis) - Axis(view.Size(), axis);
    // y is down, so "1 = top" puts the content's top end at the view's top.
    float along = axis == 0 ? value : 1 - value;
    // The inverse of NormalizedPosition: 0.75 vertically with 400 hidden gives along 0.25, so the
    // content's top goes 100 above the view's.
    float wantedMin = Axis(view.min, axis) - along * hidden;
    Vec2 position = content->AnchoredPosition();
    float moved = wantedMin - Axis(cb.min, axis);
    // Setting the value it already has leaves a running fling undisturbed.
    if (std::fabs(moved) > 0.01f) {
        Axis(position, axis) += moved;
        content->SetAnchoredPosition(position);
        Axis(velocity, axis) = 0;
    }
}

} // namespace engine
