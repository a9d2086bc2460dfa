#pragma once
// Lays the children of a panel (a scroll view's content, say) out as one column or one row of
// equal cells with the same gap between neighbours and at both ends, and sizes the panel to
// hold them exactly. Runs on request, at the end of the frame in which it was asked for, so
// that whatever that frame changed in the list has been laid out first.
//
// Cells take the first child's length along the axis and the panel's width (column) or
// height (row) across it. Children are placed from the panel's middle: give the panel and the
// children centred pivots and anchor the children at the panel's middle. Screen y grows
// downwards, so a column's first child sits at the top, at a negative y; a row's first child
// sits at the right end and each next one to the left of it.
#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Registry;
}

namespace game {

class DynamicContentSize : public engine::Component {
    FLINCH_COMPONENT(DynamicContentSize, engine::Component)
  public:
    bool isVertical = true;
    float itemSpacing = 10;
    // Overwritten at every run with the first child's length.
    float itemSize = 0;

    // Starts WaitAndDoWork and returns.
    void SetSizeAndChildern();
    engine::Routine WaitAndDoWork();

  private:
    // The arrangement itself, without the wait.
    void Arrange();
};

void RegisterDynamicContentSize(engine::Registry& registry);

} // namespace game
