// Shape outlines, fill cuts and triangulation as the triangle-drawing backend uses them.
#include "engine/render/shapes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace engine {
namespace {

// Builds outlines from draw commands, cuts or triangulates them, and judges the pieces by area and
// extent instead of exact points. ShapeOutline gives the path along with a convex flag and a
// problem text; ApplyFill then cuts that path by the command's fill settings. Adding up absolute
// areas makes the winding and the number of pieces irrelevant. The ear-clipping test feeds plain
// points in directly.
float Area(const std::vector<Path>& pieces) {
    float a = 0;
    for (const Path& p : pieces) {
        a += std::fabs(SignedArea(p.points));
    }
    return a;
}

TEST(Shapes, TheFillAmountKeepsThatShareOfTheBox) {
    struct Case {
        FillMethod fill;
        bool fromEnd;
        float amount, share;
    };
    // None ignores its amount and keeps the whole box, and an amount of 7 is held to 1.
    const std::vector<Case> cases = {
        {FillMethod::None, false, 0.3f, 1.0f},       {FillMethod::Horizontal, false, 0.25f, 0.25f},
        {FillMethod::Horizontal, true, 0.6f, 0.6f},  {FillMethod::Vertical, false, 0.5f, 0.5f},
        {FillMethod::Vertical, true, 0.1f, 0.1f},    {FillMethod::Radial, false, 0.25f, 0.25f},
        {FillMethod::Radial, true, 0.75f, 0.75f},    {FillMethod::Radial, false, 0.5f, 0.5f},
        {FillMethod::Horizontal, false, 0.0f, 0.0f}, {FillMethod::Radial, false, 1.0f, 1.0f},
        {FillMethod::Vertical, false, 7.0f, 1.0f},
    };
    for (const Case& c : cases) {
        DrawCmd cmd;
        cmd.shape = Shape::Rect;
        cmd.size = {200, 100};
        cmd.fill = c.fill;
        cmd.fillFromEnd = c.fromEnd;
        cmd.fillAmount = c.amount;
        bool convex = false;
        std::string problem;
        Path outline = ShapeOutline(cmd, {}, 1.0f, convex, problem);
        EXPECT_TRUE(convex);
        EXPECT_TRUE(problem.empty());
        // The box is 200 x 100 = 20000, so a quarter turn of the radial fill should keep 5000, cut
        // from the centre even though the box is not square.
        EXPECT_NEAR(Area(ApplyFill(outline, cmd)), 20000.0f * c.share, 1.0f)
            << static_cast<int>(c.fill) << " " << c.fromEnd << " " << c.amount;
    }
}

TEST(Shapes, HorizontalCutsFromTheLeftOrFromTheRight) {
    DrawCmd cmd;
    cmd.size = {100, 10};
    cmd.fill = FillMethod::Horizontal;
    cmd.fillAmount = 0.3f;
    bool convex = false;
    std::string problem;
    // Made once for both directions: the cut happens in ApplyFill, which reads fillFromEnd from
    // the command at that moment.
    Path outline = ShapeOutline(cmd, {}, 1.0f, convex, problem);
    for (bool fromEnd : {false, true}) {
        cmd.fillFromEnd = fromEnd;
        std::vector<Path> pieces = ApplyFill(outline, cmd);
        ASSERT_EQ(pieces.size(), 1u);
        float minX = 1e9f, maxX = -1e9f;
        for (Vec2 p : pieces[0].points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
        }
        // 0.3 of a width of 100 keeps 0 to 30 from the left, or 70 to 100 from the right.
        EXPECT_NEAR(minX, fromEnd ? 70.0f : 0.0f, 1e-3f);
        EXPECT_NEAR(maxX, fromEnd ? 100.0f : 30.0f, 1e-3f);
    }
}

TEST(Shapes, APolygonBeyondTheListsPointsIsEmptyWithAReason) {
    DrawCmd cmd;
    cmd.shape = Shape::Polygon;
    // The start lies inside the list but the end, 2 + 3 = 5, is past its 3 points, so the whole
    // range is refused.
    cmd.polyStart = 2;
    cmd.polyCount = 3;
    bool convex = true;
    std::string problem;
    const std::vector<Vec2> points = {{0, 0}, {1, 0}, {1, 1}};
    EXPECT_EQ(ShapeOutline(cmd, points, 1.0f, convex, problem).Size(), 0u);
    EXPECT_NE(problem.find("points 2..5 but the list has only 3"), std::string::npos) << problem;
}

TEST(Shapes, EarClippingCoversAConcavePolygonExactly) {
    // An L, drawn both ways round.
    std::vector<Vec2> l = {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}};
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_FALSE(IsConvex(l));
        std::vector<int> tri = TriangulateEarClipping(l);
        // A simple polygon of n points splits into n - 2 triangles: here 6 points, 4 triangles, 12
        // indices.
        ASSERT_EQ(tri.size(), 3 * (l.size() - 2));
        float area = 0;
        for (size_t i = 0; i < tri.size(); i += 3) {
            // Half the cross product is the signed area; its sign follows the winding, which the
            // second pass reverses.
            float a = Cross(l[tri[i + 1]] - l[tri[i]], l[tri[i + 2]] - l[tri[i]]) * 0.5f;
            EXPECT_GT(std::fabs(a), 0.0f);
            area += std::fabs(a);
        }
        // The L is 30 x 10 plus 10 x 20, so 500; overlapping triangles or one across the notch
        // would upset the sum.
        EXPECT_NEAR(area, 500.0f, 1e-3f);
        std::reverse(l.begin(), l.end());
    }
}

TEST(Shapes, RoundedCornersGetMoreSegmentsWhenLarger) {
    // A tiny corner still gets one segment, and a huge one stays within 32.
    EXPECT_EQ(QuarterSegments(0.2f), 1);
    EXPECT_LT(QuarterSegments(4.0f), QuarterSegments(100.0f));
    EXPECT_LE(QuarterSegments(1e6f), 32);
}

} // namespace
} // namespace engine
