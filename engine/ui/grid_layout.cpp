/*
 * Turns the number of children into columns and rows, then into places inside the padded rect.
 * MakePlan decides the grid's shape for the children LaidOutChildren picks, and both SetLayout and
 * ContentSize build on that plan, so the measured size agrees with the placed cells. The plan is
 * worked out afresh on each call; only the last bad constraintCount is remembered, to limit
 * logging.
 */
#include "engine/ui/grid_layout.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace engine {

bool ParseGridAxis(std::string_view name, GridAxis& out) {
    if (name == "horizontal") {
        out = GridAxis::Horizontal;
    } else if (name == "vertical") {
        out = GridAxis::Vertical;
    } else {
        return false;
    }
    return true;
}

bool ParseGridCorner(std::string_view name, GridCorner& out) {
    if (name == "upperLeft") {
        out = GridCorner::UpperLeft;
    } else if (name == "upperRight") {
        out = GridCorner::UpperRight;
    } else if (name == "lowerLeft") {
        out = GridCorner::LowerLeft;
    } else if (name == "lowerRight") {
        out = GridCorner::LowerRight;
    } else {
        return false;
    }
    return true;
}

bool ParseGridConstraint(std::string_view name, GridConstraint& out) {
    if (name == "flexible") {
        out = GridConstraint::Flexible;
    } else if (name == "fixedColumnCount") {
        out = GridConstraint::FixedColumnCount;
    } else if (name == "fixedRowCount") {
        out = GridConstraint::FixedRowCount;
    } else {
        return false;
    }
    return true;
}

namespace {

// Rounds up for a >= 0 and b >= 1: CeilDiv(7, 3) is 9 / 3 = 3, so a part-filled line still counts.
int CeilDiv(int a, int b) {
    return (a + b - 1) / b;
}

// How many cells fit along one axis of the padded rect, within 1..count.
int CellsThatFit(float available, float cell, float gap, int count) {
    float step = cell + gap;
    if (!(step > 0)) {
        return count;
    }
    // n cells need n * cell + (n - 1) * gap, hence the extra gap: 320 of room with cells of 100
    // and gaps of 10 gives 330 / 110 = 3. The 0.001 keeps an exact fit from being lost to
    // rounding.
    float fit = std::floor((available + gap + 0.001f) / step);
    if (!(fit >= 1)) {
        return 1;
    }
    // Comparing before the cast keeps a huge or infinite fit from being converted to int, which
    // would be undefined.
    return fit >= static_cast<float>(count) ? count : static_cast<int>(fit);
}

} // namespace

int GridLayoutGroup::SafeConstraintCount() const {
    if (constraintCount >= 1) {
        return constraintCount;
    }
    // The layout runs every frame, so a bad value is logged only when it differs from the last
    // one; the initial 1 is valid and cannot hide a first message.
    if (warnedCount != constraintCount) {
        warnedCount = constraintCount;
        Log("GridLayoutGroup at '" + GetObject()->Path() + "': constraintCount " +
            std::to_string(constraintCount) + " must be at least 1; using 1");
    }
    return 1;
}

std::vector<Object*> GridLayoutGroup::LaidOutChildren() const {
    std::vector<Object*> out;
    const Object* o = GetObject();
    for (int i = 0; i < o->ChildCount(); ++i) {
        Object* c = o->Child(i);
        // Skipped children leave no gap, since places are counted over this list.
        if (c->ActiveSelf() && !c->IsDestroyed()) {
            out.push_back(c);
        }
    }
    return out;
}

GridLayoutGroup::Plan GridLayoutGroup::MakePlan(size_t count) const {
    Plan p;
    p.count = static_cast<int>(count);
    if (p.count == 0) {
        return p;
    }
    int n = p.count;
    // Cells along each axis before the start axis decides which one is the main one.
    int cellsX = 1, cellsY = 1;
    if (constraint == GridConstraint::FixedColumnCount) {
        // Capped at n, so two children under a count of five make two columns and alignment works
        // on the block really used.
        cellsX = std::min(SafeConstraintCount(), n);
        cellsY = CeilDiv(n, cellsX);
    } else if (constraint == GridConstraint::FixedRowCount) {
        cellsY = std::min(SafeConstraintCount(), n);
        cellsX = CeilDiv(n, cellsY);
    } else {
        Vec2 size = GetObject()->RectSize();
        cellsX = CellsThatFit(size.x - paddingLeft - paddingRight, cellSize.x, spacing.x, n);
        cellsY = CellsThatFit(size.y - paddingTop - paddingBottom, cellSize.y, spacing.y, n);
    }
    // Only the start axis keeps its count; the other is derived so that every child gets a cell,
    // even past the rect's edge: five children at three per row take two rows.
    if (startAxis == GridAxis::Horizontal) {
        p.perMainAxis = cellsX;
        p.columns = cellsX;
        p.rows = CeilDiv(n, cellsX);
    } else {
        p.perMainAxis = cellsY;
        p.rows = cellsY;
        p.columns = CeilDiv(n, cellsY);
    }
    return p;
}

Vec2 GridLayoutGroup::ContentSize() const {
    Plan p = MakePlan(LaidOutChildren().size());
    Vec2 size{paddingLeft + paddingRight, paddingTop + paddingBottom};
    if (p.count == 0) {
        return size;
    }
    auto cols = static_cast<float>(p.columns), rows = static_cast<float>(p.rows);
    size.x += cols * cellSize.x + (cols - 1) * spacing.x;
    size.y += rows * cellSize.y + (rows - 1) * spacing.y;
    return size;
}

void GridLayoutGroup::SetLayout() {
    Object* self = GetObject();
    if (!self) {
        return;
    }
    std::vector<Object*> children = LaidOutChildren();
    Plan p = MakePlan(children.size());
    if (p.count == 0) {
        return;
    }
    Vec2 rectSize = self->RectSize();
    auto cols = static_cast<float>(p.columns), rows = static_cast<float>(p.rows);
    Vec2 required{cols * cellSize.x + (cols - 1) * spacing.x,
                  rows * cellSize.y + (rows - 1) * spacing.y};
    // Spare room times the alignment factor: 80 spare at 0.5 shifts the block by 40. If the cells
    // need more than there is, the spare is negative, and a factor of 0 still starts at the
    // padding.
    Vec2 start{
        paddingLeft + (rectSize.x - paddingLeft - paddingRight - required.x) * childAlignment.X(),
        paddingTop + (rectSize.y - paddingTop - paddingBottom - required.y) * childAlignment.Y()};
    bool fromRight = startCorner == GridCorner::UpperRight || startCorner == GridCorner::LowerRight;
    bool fromBottom = startCorner == GridCorner::LowerLeft || startCorner == GridCorner::LowerRight;
    for (int i = 0; i < p.count; ++i) {
        int x = 0, y = 0;
        if (startAxis == GridAxis::Horizontal) {
            x = i % p.perMainAxis;
            y = i / p.perMainAxis;
        } else {
            x = i / p.perMainAxis;
            y = i % p.perMainAxis;
        }
        // Mirroring comes after filling, so a part-filled row sits against the starting corner's
        // side.
        if (fromRight) {
            x = p.columns - 1 - x;
        }
        if (fromBottom) {
            y = p.rows - 1 - y;
        }
        Object* c = children[static_cast<size_t>(i)];
        c->rect.anchorMin = {0, 0};
        c->rect.anchorMax = {0, 0};
        c->rect.sizeDelta = cellSize;
        Vec2 topLeft{start.x + (cellSize.x + spacing.x) * static_cast<float>(x),
                     start.y + (cellSize.y + spacing.y) * static_cast<float>(y)};
        // The pivot is what gets positioned: with a 100-wide cell and pivot 0.5 it lies 50 right
        // of the cell's left edge.
        c->SetAnchoredPosition(topLeft + cellSize * c->rect.pivot);
    }
}

} // namespace engine
