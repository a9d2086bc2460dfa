#include "engine/core/draw_context.hpp"

#include <algorithm>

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
