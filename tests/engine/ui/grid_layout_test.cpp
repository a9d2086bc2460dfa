// Grid layout: which cell each active child lands in for each constraint, start axis,
// corner and alignment, and the content size a scroll view reads.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/grid_layout.hpp"
#include "engine/ui/ui_components.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace engine::testing {
namespace {

using Cell = std::pair<int, int>; // column, row

// The grid's rect starts at (40, 60) on the screen; cells are 100 x 50 with gaps of 10 x 20,
// padding 5 left, 3 right, 7 top, 4 bottom. "Hidden" is inactive and takes no cell.
std::string GridScene(const std::string& settings) {
    // The settings are pasted in after a trailing comma, so they must be at least one JSON member
    // with no comma at either end. C2 brings its own anchor, pivot and size, to show which of them
    // the grid takes over.
    return R"({"scene": "S", "root": [{"name": "Grid",
        "rect": {"anchor": [0, 0], "pivot": [0, 0], "size": [1000, 1000], "pos": [40, 60]},
        "components": [{"type": "GridLayoutGroup", "cellSize": [100, 50], "spacing": [10, 20],
                        "paddingLeft": 5, "paddingRight": 3, "paddingTop": 7,
                        "paddingBottom": 4, )" +
           settings + R"(}],
        "children": [
            {"name": "C0"}, {"name": "C1"}, {"name": "Hidden", "active": false},
            {"name": "C2", "rect": {"pivot": [0.5, 0.5], "anchor": [1, 1], "size": [7, 7]}},
            {"name": "C3"}, {"name": "C4"}
        ]}]})";
}

class GridLayoutTest : public EngineFixture {
  protected:
    void SetUp() override { MakeEngine(RegisterUiDrawing); }

    // cells[i] is the cell expected for the child named C followed by i. This is not the child's
    // index in the grid, because Hidden sits between C1 and C2. The start is the offset of cell
    // (0, 0) from the grid's corner, by default the left and top padding.
    void ExpectCells(const std::vector<Cell>& cells, Vec2 start = {5, 7}) {
        for (size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE("C" + std::to_string(i));
            Object* child = Find("Grid/C" + std::to_string(i));
            ASSERT_NE(child, nullptr);
            // A column step is 100 + 10 and a row step 50 + 20. Cell (0, 1) with the default start
            // therefore begins at x 40 + 5 = 45 and y 60 + 7 + 70 = 137.
            Vec2 expected{40 + start.x + 110.0f * static_cast<float>(cells[i].first),
                          60 + start.y + 70.0f * static_cast<float>(cells[i].second)};
            // Both corners are taken through the transform, so a wrong size is caught as well as a
            // wrong place, whatever pivot the child has.
            Affine box = child->BoxTransform();
            Vec2 topLeft = box.Apply({0, 0});
            Vec2 bottomRight = box.Apply(child->RectSize());
            EXPECT_NEAR(topLeft.x, expected.x, 0.01f);
            EXPECT_NEAR(topLeft.y, expected.y, 0.01f);
            EXPECT_NEAR(bottomRight.x, expected.x + 100, 0.01f);
            EXPECT_NEAR(bottomRight.y, expected.y + 50, 0.01f);
        }
    }
};

TEST_F(GridLayoutTest, PlacesChildrenCellByCell) {
    struct Case {
        const char* settings;
        std::vector<Cell> cells;
        Vec2 contentSize;
        // Comes last and has a default, so rows whose block starts at the padding can leave it
        // out.
        Vec2 start{5, 7};
    };
    // Content size is the cells, the gaps between them and the padding. Two columns by three rows
    // give 210 + 8 = 218 by 190 + 11 = 201; three by two give 328 by 131. In the flexible rows all
    // five children fit on one line, as 992 units hold nine columns. From the lower left the rows
    // fill upwards, so the short last row ends at the top. For lowerRight the block starts at 5 +
    // 992 - 210 = 787 and 7 + 989 - 190 = 806.
    const std::vector<Case> cases = {
        {R"("constraint": "fixedColumnCount", "constraintCount": 2, "startAxis": "horizontal")",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}},
         {218, 201}},
        {R"("constraint": "fixedColumnCount", "constraintCount": 2, "startAxis": "vertical")",
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}},
         {218, 201}},
        {R"("constraint": "fixedRowCount", "constraintCount": 2, "startAxis": "horizontal")",
         {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}},
         {328, 131}},
        {R"("constraint": "fixedRowCount", "constraintCount": 2, "startAxis": "vertical")",
         {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}},
         {328, 131}},
        {R"("constraint": "fixedColumnCount", "constraintCount": 2, "startCorner": "upperRight")",
         {{1, 0}, {0, 0}, {1, 1}, {0, 1}, {1, 2}},
         {218, 201}},
        {R"("constraint": "fixedColumnCount", "constraintCount": 2, "startCorner": "lowerLeft")",
         {{0, 2}, {1, 2}, {0, 1}, {1, 1}, {0, 0}},
         {218, 201}},
        {R"("constraint": "flexible", "startAxis": "horizontal")",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
         {548, 61}},
        {R"("constraint": "flexible", "startAxis": "vertical")",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}},
         {108, 341}},
        // The 210 x 190 block is centred in the 992 wide padded rect: 5 + 782 / 2.
        {R"("constraint": "fixedColumnCount", "constraintCount": 2,
            "childAlignment": "upperCenter")",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}},
         {218, 201},
         {396, 7}},
        {R"("constraint": "fixedColumnCount", "constraintCount": 2,
            "childAlignment": "lowerRight")",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}},
         {218, 201},
         {787, 806}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        LoadInline(GridScene(c.settings));
        Step();
        ExpectCells(c.cells, c.start);
        // Alignment moves the block but does not change this size: the centred and lower right
        // rows expect the same 218 by 201 as the others with that shape.
        Vec2 content = Get<GridLayoutGroup>("Grid")->ContentSize();
        EXPECT_FLOAT_EQ(content.x, c.contentSize.x);
        EXPECT_FLOAT_EQ(content.y, c.contentSize.y);
    }
}

TEST_F(GridLayoutTest, ChildrenKeepTheirPivotInsideTheCell) {
    LoadInline(GridScene(R"("constraint": "fixedColumnCount", "constraintCount": 2)"));
    Step();
    Object* c2 = Find("Grid/C2");
    // The scene gave C2 the anchor (1, 1) and the size 7 x 7. The grid replaces both with its
    // corner and the cell size, and leaves the pivot alone.
    EXPECT_EQ(c2->rect.pivot, Vec2(0.5f, 0.5f));
    EXPECT_EQ(c2->rect.anchorMin, Vec2(0, 0));
    EXPECT_EQ(c2->rect.anchorMax, Vec2(0, 0));
    EXPECT_EQ(c2->SizeDelta(), Vec2(100, 50));
    // The position is measured from the grid's corner to the child's pivot, so half a cell is
    // added to the cell's corner: (55, 102).
    EXPECT_EQ(c2->AnchoredPosition(), Vec2(5 + 50, 7 + 70 + 25)) << "cell (0, 1), centre pivot";
}

TEST_F(GridLayoutTest, SetLayoutFollowsChangesAtOnce) {
    // There is no Step() in this test. The grid has to be right after the load, and again as soon
    // as SetLayout() returns.
    LoadInline(GridScene(R"("constraint": "fixedColumnCount", "constraintCount": 2)"));
    auto* grid = Get<GridLayoutGroup>("Grid");
    ASSERT_NE(grid, nullptr);
    ExpectCells({{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}); // placed when it was enabled
    Find("Grid/C0")->SetActive(false);
    Find("Grid")->Find("Hidden")->SetActive(true); // whole-scene look-ups skip inactive ones
    // Hiding C0 and showing Hidden keeps five active children but moves each into another cell.
    // The new column count is set before the SetLayout() call that must pick up all three changes
    // together.
    grid->constraintCount = 3;
    grid->SetLayout();
    // C1, Hidden, C2 / C3, C4.
    EXPECT_EQ(Find("Grid/C1")->AnchoredPosition(), Vec2(5 + 50, 7 + 25));
    EXPECT_EQ(Find("Grid/Hidden")->AnchoredPosition(), Vec2(5 + 110 + 50, 7 + 25));
    EXPECT_EQ(Find("Grid/C4")->AnchoredPosition(), Vec2(5 + 110 + 50, 7 + 70 + 25));
    // Five active children in three columns need a second row, which is only partly filled.
    EXPECT_EQ(grid->Columns(), 3);
    EXPECT_EQ(grid->Rows(), 2);
}

TEST_F(GridLayoutTest, BadConstraintCountFallsBackToOneColumn) {
    // Opened before the load so that no message is missed, whether it comes on loading or in one
    // of the two steps.
    LogCapture log;
    LoadInline(GridScene(R"("constraint": "fixedColumnCount", "constraintCount": 0)"));
    Step(1.0f / 60, 2);
    // A count of 0 would leave no column to place children in. It is treated as 1, so the five
    // children stack in a single column.
    ExpectCells({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}});
    EXPECT_TRUE(log.Contains("constraintCount 0 must be at least 1"));
    // An unknown axis name is stricter than a bad count: it fails the load. "vertical" does not
    // occur in this scene, so finding it in the error shows that the valid choices are listed.
    std::string error = LoadError(GridScene(R"("startAxis": "diagonal")"));
    EXPECT_NE(error.find("\"vertical\""), std::string::npos) << error;
}

TEST_F(GridLayoutTest, EmptyGridIsJustItsPadding) {
    LoadInline(R"({"scene": "S", "root": [{"name": "Grid", "components": [
        {"type": "GridLayoutGroup", "paddingLeft": 5, "paddingRight": 3, "paddingTop": 7,
         "paddingBottom": 4}]}]})");
    Step();
    auto* grid = Get<GridLayoutGroup>("Grid");
    // n cells have n - 1 gaps, which at n = 0 would take one gap away. The empty grid must come to
    // 5 + 3 = 8 by 7 + 4 = 11 and report no columns.
    EXPECT_EQ(grid->ContentSize(), Vec2(8, 11));
    EXPECT_EQ(grid->Columns(), 0);
}

} // namespace
} // namespace engine::testing
