#include "engine/core/draw_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace engine {

void DrawContext::Reset() {
    for (auto& l : layers) {
        l.list.Clear();
    }
    while (layers.size() > 1) {
        spareLayers.push_back(std::move(layers.back()));
        layers.pop_back();
    }
    if (layers.empty()) {
        layers.emplace_back();
    }
    layers[0].sortingOrder = 0;
    layers[0].sequence = 0;
    layerStack.clear();
    current = 0;
    hits.clear();
    alpha = 1;
}

void DrawContext::PushLayer(int sortingOrder) {
    layerStack.push_back(current);
    if (spareLayers.empty()) {
        layers.emplace_back();
    } else {
        layers.push_back(std::move(spareLayers.back()));
        spareLayers.pop_back();
    }
    DrawLayer& l = layers.back();
    l.list.Clear();
    l.sortingOrder = sortingOrder;
    l.sequence = static_cast<int>(layers.size()) - 1;
    current = static_cast<int>(layers.size()) - 1;
}

void DrawContext::PopLayer() {
    if (layerStack.empty()) {
        return;
    }
    current = layerStack.back();
    layerStack.pop_back();
}

// Layer indices by sorting order, opening order among equals. A frame has a handful of
// layers, so an insertion sort in place (stable, no buffer) is all it takes.
static void LayerOrder(const std::vector<DrawLayer>& layers, std::vector<int>& order) {
    order.resize(layers.size());
    for (size_t i = 0; i < order.size(); ++i) {
        int index = static_cast<int>(i);
        int key = layers[i].sortingOrder;
        size_t j = i;
        while (j > 0 && layers[static_cast<size_t>(order[j - 1])].sortingOrder > key) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = index;
    }
}

void DrawContext::Flatten(DrawList& out) const {
    LayerOrder(layers, layerOrder);
    for (int i : layerOrder) {
        const DrawList& l = layers[static_cast<size_t>(i)].list;
        auto base = static_cast<uint32_t>(out.points.size());
        out.points.insert(out.points.end(), l.points.begin(), l.points.end());
        size_t first = out.cmds.size();
        out.cmds.insert(out.cmds.end(), l.cmds.begin(), l.cmds.end());
        if (base != 0) {
            for (size_t k = first; k < out.cmds.size(); ++k) {
                out.cmds[k].polyStart += base;
            }
        }
    }
}

std::vector<HitTarget> DrawContext::HitsTopFirst() const {
    std::vector<HitTarget> out;
    HitsTopFirst(out);
    return out;
}

void DrawContext::HitsTopFirst(std::vector<HitTarget>& out) const {
    // The layer drawn last first; within a layer, the target drawn last first. Targets are
    // recorded in drawing order, so walking them backwards once per layer gives exactly that.
    LayerOrder(layers, layerOrder);
    out.clear();
    for (auto layer = layerOrder.rbegin(); layer != layerOrder.rend(); ++layer) {
        for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
            if (it->layer == *layer) {
                out.push_back(*it);
            }
        }
    }
}

} // namespace engine

namespace engine {

namespace {

struct Box {
    float x0, y0, x1, y1;
};

Box ScreenBox(const DrawCmd& c) {
    const Affine& t = c.transform;
    Vec2 p[4] = {t.Apply({0, 0}), t.Apply({c.size.x, 0}), t.Apply({0, c.size.y}),
                 t.Apply({c.size.x, c.size.y})};
    Box b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (const Vec2& q : p) {
        b.x0 = std::min(b.x0, q.x);
        b.y0 = std::min(b.y0, q.y);
        b.x1 = std::max(b.x1, q.x);
        b.y1 = std::max(b.y1, q.y);
    }
    return b;
}

// Moves one axis of an axis-aligned box to [lo, hi] by growing its local size, so that
// corner radii (local units) stay as they were. `scale` is the axis' transform factor and
// `offset` its translation.
void Stretch(float scale, float& offset, float& size, float lo, float hi) {
    size = (hi - lo) / std::fabs(scale);
    offset = scale > 0 ? lo : hi;
}

} // namespace

void FillScreenEdges(DrawList& list) {
    const ScreenArea& area = list.area;
    if (area.IsReference()) {
        return;
    }
    // Within half a unit of an edge counts as reaching it (layout rounding).
    constexpr float Near = 0.5f;
    size_t kept = 0;
    for (size_t i = 0; i < list.cmds.size(); ++i) {
        DrawCmd& c = list.cmds[i];
        if (c.kind == DrawCmd::Kind::PopClip) {
            list.cmds[kept++] = c;
            continue;
        }
        Box b = ScreenBox(c);
        bool outside = !(b.x1 > 0 && b.x0 < ReferenceWidth && b.y1 > 0 && b.y0 < ReferenceHeight);
        if (outside && c.kind != DrawCmd::Kind::PushClip) {
            continue;
        }
        const Affine& t = c.transform;
        // Half a turn leaves rounding dust in the off-diagonal terms.
        float skew = 1e-4f * (std::fabs(t.a) + std::fabs(t.d));
        bool axisAligned = std::fabs(t.b) <= skew && std::fabs(t.c) <= skew && t.a != 0 && t.d != 0;
        bool plainShape = c.kind == DrawCmd::Kind::Shape &&
                          (c.shape == Shape::Rect || c.shape == Shape::RoundedRect) &&
                          (c.fill == FillMethod::None || c.fillAmount >= 1);
        if (!outside && axisAligned && (plainShape || c.kind == DrawCmd::Kind::PushClip)) {
            Box n = b;
            if (b.x0 <= Near) {
                n.x0 = std::min(b.x0, area.left);
            }
            if (b.y0 <= Near) {
                n.y0 = std::min(b.y0, area.top);
            }
            if (b.x1 >= ReferenceWidth - Near) {
                n.x1 = std::max(b.x1, area.right);
            }
            if (b.y1 >= ReferenceHeight - Near) {
                n.y1 = std::max(b.y1, area.bottom);
            }
            if (n.x0 != b.x0 || n.x1 != b.x1 || n.y0 != b.y0 || n.y1 != b.y1) {
                c.transform.b = 0;
                c.transform.c = 0;
            }
            if (n.x0 != b.x0 || n.x1 != b.x1) {
                Stretch(c.transform.a, c.transform.e, c.size.x, n.x0, n.x1);
            }
            if (n.y0 != b.y0 || n.y1 != b.y1) {
                Stretch(c.transform.d, c.transform.f, c.size.y, n.y0, n.y1);
            }
        }
        list.cmds[kept++] = c;
    }
    list.cmds.resize(kept);
}

namespace {

// FNV-1a over 64-bit words, then a final mix so that nearby inputs spread over all the bits.
struct Hasher {
    uint64_t h = 14695981039346656037ull;
    void Word(uint64_t w) { h = (h ^ w) * 1099511628211ull; }
    void Float(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        Word(bits);
    }
    void Bytes(const std::string& s) {
        Word(s.size());
        size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, sizeof w);
            Word(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, s.data() + i, s.size() - i);
        Word(tail);
    }
    uint64_t Done() const {
        uint64_t x = h;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return x != 0 ? x : 1;
    }
};

void HashCommand(Hasher& k, const DrawCmd& c, const std::vector<Vec2>& points) {
    k.Word(static_cast<uint64_t>(c.kind) | static_cast<uint64_t>(c.shape) << 8 |
           static_cast<uint64_t>(c.fill) << 16 | static_cast<uint64_t>(c.hAlign) << 24 |
           static_cast<uint64_t>(c.vAlign) << 32 | static_cast<uint64_t>(c.fillFromEnd) << 40 |
           static_cast<uint64_t>(c.bold) << 41 | static_cast<uint64_t>(c.italic) << 42 |
           static_cast<uint64_t>(c.rich) << 43);
    for (float f : {c.transform.a, c.transform.b, c.transform.c, c.transform.d, c.transform.e,
                    c.transform.f, c.size.x, c.size.y, c.color.r, c.color.g, c.color.b, c.color.a,
                    c.radius, c.fillAmount, c.fontSize}) {
        k.Float(f);
    }
    if (c.text != nullptr) {
        k.Bytes(*c.text);
    } else {
        k.Word(~0ull);
    }
    if (c.kind == DrawCmd::Kind::Shape && c.shape == Shape::Polygon) {
        // The points it is drawn with rather than where they start in the list: a polygon
        // reshaped in place is another picture, one whose points moved along is not.
        const bool inList =
            c.polyStart <= points.size() && c.polyCount <= points.size() - c.polyStart;
        k.Word(static_cast<uint64_t>(c.polyCount) | static_cast<uint64_t>(inList) << 32);
        for (uint32_t i = 0; inList && i < c.polyCount; ++i) {
            k.Float(points[c.polyStart + i].x);
            k.Float(points[c.polyStart + i].y);
        }
    } else {
        k.Word(static_cast<uint64_t>(c.polyStart) | static_cast<uint64_t>(c.polyCount) << 32);
    }
}

} // namespace

uint64_t Fingerprint(const DrawCmd& cmd, const std::vector<Vec2>& points) {
    Hasher k;
    HashCommand(k, cmd, points);
    return k.Done();
}

uint64_t Fingerprint(const DrawList& list) {
    Hasher k;
    k.Word(list.cmds.size());
    for (const DrawCmd& c : list.cmds) {
        HashCommand(k, c, list.points);
    }
    k.Word(list.points.size());
    for (const Vec2& p : list.points) {
        k.Float(p.x);
        k.Float(p.y);
    }
    for (float f : {list.clearColor.r, list.clearColor.g, list.clearColor.b, list.clearColor.a,
                    list.area.left, list.area.top, list.area.right, list.area.bottom}) {
        k.Float(f);
    }
    return k.Done();
}

} // namespace engine
