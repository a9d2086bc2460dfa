/*
 * Brackets the children's drawing between a clip push and a clip pop, and filters the hit targets
 * they add. Draw notes how long the hit list is, and DrawAfterChildren tests just what was
 * appended since, so the two must run as a pair around the children.
 */
#include "engine/ui/rect_mask.hpp"

#include <algorithm>

#include "engine/core/draw_context.hpp"

namespace engine {

void RectMask2D::Draw(DrawContext& ctx) {
    box = ctx.box;
    size = ctx.size;
    hitsBefore = ctx.hits.size();
    if (!ctx.hitOnly) {
        ctx.Emit(DrawCmd::Kind::PushClip);
    }
}

void RectMask2D::DrawAfterChildren(DrawContext& ctx) {
    if (!ctx.hitOnly) {
        ctx.Emit(DrawCmd::Kind::PopClip);
    }
    // Keep only the subtree's targets whose centre lies inside the mask.
    Affine inv = box.Inverse();
    auto first = ctx.hits.begin() + static_cast<long>(std::min(hitsBefore, ctx.hits.size()));
    auto end = std::remove_if(first, ctx.hits.end(), [&](const HitTarget& h) {
        Vec2 centre = inv.Apply(h.box.Apply(h.size * 0.5f));
        return centre.x < 0 || centre.y < 0 || centre.x > size.x || centre.y > size.y;
    });
    ctx.hits.erase(end, ctx.hits.end());
    // Erasing closes gaps, so sequence is rewritten to match each target's index again.
    for (size_t i = 0; i < ctx.hits.size(); ++i) {
        ctx.hits[i].sequence = static_cast<int>(i);
    }
}

} // namespace engine
