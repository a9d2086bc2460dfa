#pragma once
// What a drawing component gets during the draw traversal: its box on the screen, the
// inherited alpha, and the layer its commands go into. Canvases that override sorting open
// a new layer; layers are drawn by sorting order, the hierarchy order within a layer.
// The same traversal also records hit targets (in drawing order) for the event system.
#include <vector>

#include "engine/core/draw.hpp"
#include "engine/core/math.hpp"

namespace engine {

class Component;
class Object;

struct HitTarget {
    Component* component;
    Affine box; // local box -> screen
    Vec2 size;
    int layer; // index into the layer list, for ordering
    int sequence;
};

struct DrawLayer {
    int sortingOrder = 0;
    int sequence = 0; // opening order, breaks ties
    DrawList list;
};

struct DrawContext {
    Object* object = nullptr; // the object being drawn
    Affine box;               // its local box (top-left origin) -> reference screen
    Affine world;             // its pivot space -> reference screen
    Vec2 size;                // its rect size
    float alpha = 1;          // product of the enclosing groups' alpha
    bool hitOnly = false;     // hit-target pass: record targets, emit nothing

    DrawList& List() { return layers[static_cast<size_t>(current)].list; }
    DrawCmd& Emit(DrawCmd::Kind kind) {
        auto& cmds = List().cmds;
        cmds.emplace_back();
        cmds.back().kind = kind;
        cmds.back().transform = box;
        cmds.back().size = size;
        return cmds.back();
    }
    void AddHitTarget(Component* c) {
        hits.push_back({c, box, size, current, static_cast<int>(hits.size())});
    }
    // Opens a layer for the current object's subtree (canvas with override sorting).
    void PushLayer(int sortingOrder);
    void PopLayer();

    // Engine side.
    std::vector<DrawLayer> layers;
    std::vector<int> layerStack;
    int current = 0;
    std::vector<HitTarget> hits;
    // Layers of earlier frames, emptied but keeping their capacity for the next ones.
    std::vector<DrawLayer> spareLayers;
    mutable std::vector<int> layerOrder; // scratch of Flatten
    void Reset();
    // Concatenates the layers by sorting order into one list.
    void Flatten(DrawList& out) const;
    // Hit targets from topmost to bottom.
    std::vector<HitTarget> HitsTopFirst() const;
    void HitsTopFirst(std::vector<HitTarget>& out) const; // into `out`, keeping its capacity
};

} // namespace engine
