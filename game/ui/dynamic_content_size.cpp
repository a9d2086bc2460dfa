/*
 * Arranges a panel's children in a column or a row, in two stages: a request only starts a
 * routine, and the routine measures and places once the frame has ended. The first child gives the
 * cell length, the panel's new size follows from it, and one running coordinate then steps from
 * cell middle to cell middle.
 */
#include "game/ui/dynamic_content_size.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/scene/registry.hpp"

namespace game {

void DynamicContentSize::SetSizeAndChildern() {
    // Started by name, which has to match the routine entry registered at the bottom.
    StartRoutine("WaitAndDoWork");
}

engine::Routine DynamicContentSize::WaitAndDoWork() {
    co_await engine::EndOfFrame();
    Arrange();
}

void DynamicContentSize::Arrange() {
    engine::Object* panel = GetObject();
    const int n = panel->ChildCount();
    // With no first child to measure, the panel and itemSize keep their last values.
    if (n == 0) {
        return;
    }
    const float count = static_cast<float>(n);
    engine::Object* first = panel->Child(0);
    first->localScale = {1, 1, 1};
    const engine::Vec2 panelSize = panel->SizeDelta();
    if (isVertical) {
        itemSize = first->SizeDelta().y;
        const float w = panelSize.x;
        // There is one gap more than there are cells: three cells of 50 with a spacing of 10 give
        // 4 * 10 + 3 * 50 = 190.
        const float h = itemSpacing * (count + 1) + itemSize * count;
        panel->SetSizeDelta({w, h});
        // Measured downwards: the first cell's middle, below the panel's middle.
        float y = -(h / 2 - itemSpacing - itemSize / 2);
        // For that panel of 190 the middles are -60, 0 and 60.
        for (int i = 0; i < n; ++i) {
            engine::Object* child = panel->Child(i);
            child->localScale = {1, 1, 1};
            child->SetSizeDelta({w, itemSize});
            child->localPosition = {0, y, 0};
            y += itemSpacing + itemSize;
        }
        return;
    }
    itemSize = first->SizeDelta().x;
    const float h = panelSize.y;
    const float w = itemSpacing * (count + 1) + itemSize * count;
    panel->SetSizeDelta({w, h});
    // Runs the other way from the column: a width of 190 gives 60, 0 and -60.
    float x = w / 2 - itemSpacing - itemSize / 2;
    for (int i = 0; i < n; ++i) {
        engine::Object* child = panel->Child(i);
        child->localScale = {1, 1, 1};
        child->SetSizeDelta({itemSize, h});
        child->localPosition = {x, 0, 0};
        x -= itemSpacing + itemSize;
    }
}

void RegisterDynamicContentSize(engine::Registry& registry) {
    registry.Register<DynamicContentSize>("DynamicContentSize")
        .Field("isVertical", &DynamicContentSize::isVertical)
        .Field("itemSpacing", &DynamicContentSize::itemSpacing)
        .Field("itemSize", &DynamicContentSize::itemSize)
        .Op("SetSizeAndChildern", &DynamicContentSize::SetSizeAndChildern)
        .Routine("WaitAndDoWork", &DynamicContentSize::WaitAndDoWork);
}

} // namespace game
