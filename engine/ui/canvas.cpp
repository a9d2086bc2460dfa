#include "engine/ui/canvas.hpp"

#include <algorithm>

#include "engine/core/draw_context.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/ui_values.hpp"

namespace engine {

namespace {

// Components drawn before `self` on its object escape its layer and its alpha.
void WarnIfAfterDrawing(const Component* self, const char* typeName) {
    const Object* o = self->GetObject();
    for (auto& c : o->Components()) {
        if (c.get() == self) {
            return;
        }
        // Layers and groups only change how the others draw; they may come in any order.
        if (c->Draws() && !c->Is<Canvas>() && !c->Is<CanvasGroup>()) {
            Log(std::string(typeName) + " at '" + o->Path() + "' comes after a " +
                c->GetType()->name + "; list it first in \"components\" so that it applies to " +
                "that component too");
            return;
        }
    }
}

template <class Pred> bool GroupsAllow(const Object* object, Pred allows) {
    for (const Object* at = object; at != nullptr; at = at->Parent()) {
        const CanvasGroup* g = at->GetComponent<CanvasGroup>();
        if (!g || !g->Enabled()) {
            continue;
        }
        if (!allows(*g)) {
            return false;
        }
        if (g->ignoreParentGroups) {
            break;
        }
    }
    return true;
}

} // namespace

void Canvas::Awake() {
    WarnIfAfterDrawing(this, "Canvas");
}

void Canvas::Draw(DrawContext& ctx) {
    if (overrideSorting) {
        ctx.PushLayer(sortingOrder);
    }
}

void CanvasGroup::SetAlpha(float a) {
    alpha = ClampUnit(a);
}

bool CanvasGroup::GroupsAllowInteraction(const Object* object) {
    return GroupsAllow(object, [](const CanvasGroup& g) { return g.interactable; });
}

bool CanvasGroup::GroupsAllowRaycasts(const Object* object) {
    return GroupsAllow(object, [](const CanvasGroup& g) { return g.blocksRaycasts; });
}

void CanvasGroup::Awake() {
    WarnIfAfterDrawing(this, "CanvasGroup");
}

void CanvasGroup::Draw(DrawContext& ctx) {
    ctx.alpha = (ignoreParentGroups ? 1.0f : ctx.alpha) * ClampUnit(alpha);
    // Targets of earlier components on this object are the tail of the list.
    hitStart = ctx.hits.size();
    while (hitStart > 0 && ctx.hits[hitStart - 1].component->GetObject() == ctx.object) {
        --hitStart;
    }
}

void CanvasGroup::DrawAfterChildren(DrawContext& ctx) {
    if (blocksRaycasts || hitStart > ctx.hits.size()) {
        return;
    }
    // An inner group that ignores its parents may put targets back; the walk decides.
    auto first = ctx.hits.begin() + static_cast<std::ptrdiff_t>(hitStart);
    ctx.hits.erase(std::remove_if(first, ctx.hits.end(),
                                  [](const HitTarget& h) {
                                      return !GroupsAllowRaycasts(h.component->GetObject());
                                  }),
                   ctx.hits.end());
    // Hit order ties break on the sequence, which must stay the list index for the
    // targets recorded after this subtree.
    for (size_t i = hitStart; i < ctx.hits.size(); ++i) {
        ctx.hits[i].sequence = static_cast<int>(i);
    }
}

bool CanvasGroup::SetProperty(std::string_view name, float value) {
    if (name == "alpha") {
        SetAlpha(value);
        return true;
    }
    return false;
}

bool CanvasGroup::GetProperty(std::string_view name, float& value) const {
    if (name == "alpha") {
        value = alpha;
        return true;
    }
    return false;
}

} // namespace engine
