#pragma once
// Places the object's active children in a grid of equal cells (the hand and item pickers).
// Each child is anchored to the grid's top-left corner and sized to one cell; its pivot is
// kept, so children still scale and turn about their own pivot. The layout runs every frame
// step and at once through SetLayout(); the same children always give the same places.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/ui/ui_values.hpp"

namespace engine {

// Scene files write "horizontal" / "vertical".
enum class GridAxis : uint8_t { Horizontal, Vertical };
// Scene files write "upperLeft", "upperRight", "lowerLeft", "lowerRight".
enum class GridCorner : uint8_t { UpperLeft, UpperRight, LowerLeft, LowerRight };
// Scene files write "flexible", "fixedColumnCount", "fixedRowCount".
enum class GridConstraint : uint8_t { Flexible, FixedColumnCount, FixedRowCount };

class GridLayoutGroup : public Component {
    FLINCH_COMPONENT(GridLayoutGroup, Component)
  public:
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    float paddingLeft = 0;
    float paddingRight = 0;
    float paddingTop = 0;
    float paddingBottom = 0;
    // The axis filled first: horizontal fills a row before starting the next.
    GridAxis startAxis = GridAxis::Horizontal;
    GridCorner startCorner = GridCorner::UpperLeft;
    // Flexible: as many columns (horizontal start) or rows (vertical start) as fit the rect.
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2; // at least 1
    // Where the block of cells sits inside the padded rect; names as for ParseAlignment.
    Alignment childAlignment{HAlign::Left, VAlign::Top};

    // Places the children now.
    void SetLayout();
    // Width and height of the laid-out cells plus the padding (what a scroll view's content
    // needs to show all of them); just the padding when there are no children.
    Vec2 ContentSize() const;
    // Columns and rows in use for the current children (0, 0 when there are none).
    int Columns() const { return MakePlan(LaidOutChildren().size()).columns; }
    int Rows() const { return MakePlan(LaidOutChildren().size()).rows; }

    // Fires each time it becomes active and enabled: places the children before any draw.
    void OnEnable() override { SetLayout(); }
    // Fires every frame: children may have come, gone or been reordered.
    void Update() override { SetLayout(); }

  private:
    struct Plan {
        int count = 0;
        int columns = 0;
        int rows = 0;
        int perMainAxis = 1;
    };
    Plan MakePlan(size_t count) const;
    std::vector<Object*> LaidOutChildren() const;
    int SafeConstraintCount() const;
    mutable int warnedCount = 1; // last bad constraintCount logged
};

bool ParseGridAxis(std::string_view name, GridAxis& out);
bool ParseGridCorner(std::string_view name, GridCorner& out);
bool ParseGridConstraint(std::string_view name, GridConstraint& out);

} // namespace engine
