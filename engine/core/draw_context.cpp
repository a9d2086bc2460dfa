#include "engine/core/draw_context.hpp"

#include <algorithm>

namespace engine {

void DrawContext::Reset() {
    for (auto& l : layers) {
        l.list.Clear();
    }
    layers.resize(1);
    layers[0].sortingOrder = 0;
    layers[0].sequence = 0;
    layerStack.clear();
    current = 0;
    hits.clear();
    alpha = 1;
}

void DrawContext::PushLayer(int sortingOrder) {
    layerStack.push_back(current);
    DrawLayer l;
    l.sortingOrder = sortingOrder;
    l.sequence = static_cast<int>(layers.size());
    layers.push_back(std::move(l));
    current = static_cast<int>(layers.size()) - 1;
}

void DrawContext::PopLayer() {
    if (layerStack.empty()) {
        return;
    }
    current = layerStack.back();
    layerStack.pop_back();
}

static std::vector<int> LayerOrder(const std::vector<DrawLayer>& layers) {
    std::vector<int> order(layers.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return layers[static_cast<size_t>(a)].sortingOrder <
               layers[static_cast<size_t>(b)].sortingOrder;
    });
    return order;
}

void DrawContext::Flatten(DrawList& out) const {
    for (int i : LayerOrder(layers)) {
        const DrawList& l = layers[static_cast<size_t>(i)].list;
        auto base = static_cast<uint32_t>(out.points.size());
        out.points.insert(out.points.end(), l.points.begin(), l.points.end());
        for (DrawCmd c : l.cmds) {
            c.polyStart += base;
            out.cmds.push_back(c);
        }
    }
}

std::vector<HitTarget> DrawContext::HitsTopFirst() const {
    std::vector<int> order = LayerOrder(layers);
    std::vector<int> rank(layers.size());
    for (size_t i = 0; i < order.size(); ++i) {
        rank[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    std::vector<HitTarget> out = hits;
    std::stable_sort(out.begin(), out.end(), [&](const HitTarget& a, const HitTarget& b) {
        int ra = rank[static_cast<size_t>(a.layer)], rb = rank[static_cast<size_t>(b.layer)];
        if (ra != rb) {
            return ra > rb;
        }
        return a.sequence > b.sequence;
    });
    return out;
}

} // namespace engine
