/*
 * Drives a vertical scroll view with simulated touches at a fixed 60 frames per second and checks
 * where its content ends up. Each test loads the list scene, queues pointer events and then steps
 * the engine, and only after that step are position and velocity read. The cases cover dragging,
 * taking a press over from a button, flinging, the three ways of handling a drag past the end, and
 * normalized positions. A fling or a pull-back needs the finger lifted first, so those tests call
 * Drag and then Release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "engine/ui/scroll_view.hpp"
#include "tests/engine/ui/ui_test_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

// A 400 x 400 view at the screen's top-left, scrolling a 400 x 4000 column that holds one
// button near its top.
std::string ListScene(const std::string& scrollFields = "") {
    // `scrollFields` is spliced into the ScrollRect component as extra JSON fields, without a
    // leading comma. A 4000 tall column in a 400 tall view leaves 3600 to scroll.
    return SceneOf("{\"name\": \"View\", " + At(0, 0, 400, 400) +
                   ", \"components\": [{\"type\": \"TestBox\"}, {\"type\": \"ScrollRect\", "
                   "\"content\": \"View/Content\", \"horizontal\": false" +
                   (scrollFields.empty() ? "" : ", " + scrollFields) +
                   "}], \"children\": [{\"name\": \"Content\", " + At(0, 0, 400, 4000) +
                   ", \"children\": [" + Control("Item", 0, 0, 400, 200) + "]}]}");
}

// Load has to run first in every test, because it fills the pointers that Y and the checks use.
class ScrollViewTest : public UiFixture {
  protected:
    ScrollView* view = nullptr;
    Object* content = nullptr;
    const float dt = 1.0f / 60.0f;

    void Load(const std::string& fields = "") {
        LoadInline(ListScene(fields));
        Step(dt);
        view = Get<ScrollView>("View");
        content = Find("View/Content");
        ASSERT_TRUE(view);
        ASSERT_TRUE(content);
    }
    // 0 with the top of the list in view, falling to -3600 at its end; a value above 0 means the
    // content was pulled past its top.
    float Y() const { return content->AnchoredPosition().y; }
    // Presses at `from`, then moves by `step` once per frame for `frames` frames.
    void Drag(Vec2 from, Vec2 step, int frames) {
        // The press gets a frame of its own before any movement. The pointer is still down on
        // return, so that a test can look at the drag before it calls Release.
        Down(100, from);
        Step(dt);
        Vec2 at = from;
        for (int i = 0; i < frames; ++i) {
            at = at + step;
            Move(100, at);
            Step(dt);
        }
        last = at;
    }
    void Release() {
        // Lifts at the point where Drag stopped, so the release itself adds no movement.
        Up(100, last);
        Step(dt);
    }
    Vec2 last;
};

TEST_F(ScrollViewTest, DragMovesContentAlongTheScrollingAxisOnly) {
    Load();
    Down(100, {200, 300});
    Step(dt);
    Move(100, {200, 280}); // past the drag threshold: the drag starts here
    Move(100, {260, 180}); // then 100 up (and 60 sideways, which this view ignores)
    Step(dt);
    EXPECT_TRUE(view->IsDragging());
    // The finger travels 120 up in all, but the 20 that started the drag are not scrolled: only
    // 280 to 180 counts.
    EXPECT_FLOAT_EQ(Y(), -100);
    EXPECT_FLOAT_EQ(content->AnchoredPosition().x, 0);
}

TEST_F(ScrollViewTest, DragThatStartsOnAButtonScrollsInsteadOfClicking) {
    Load();
    PressProbe* item = Probe("View/Content/Item");
    Drag({200, 150}, {0, -30}, 4);
    EXPECT_EQ(item->Count("down"), 1);
    EXPECT_EQ(item->Count("up"), 1); // released when the drag took over
    // The bound is loose on purpose: the finger moves 120, and part of that goes into starting the
    // drag.
    EXPECT_LT(Y(), -60);
    Release();
    EXPECT_EQ(item->Count("up"), 1);
    EXPECT_EQ(item->clicks, 0);
}

TEST_F(ScrollViewTest, FlingKeepsMovingWithDecayingVelocityThenRests) {
    Load();
    Drag({200, 380}, {0, -30}, 10);
    Release();
    // Without a real upward speed here the loop below would prove nothing. The drag itself ran at
    // 30 per frame, which is 1800 per second.
    ASSERT_LT(view->velocity.y, -100);
    float speedBefore = view->velocity.y;
    float yBefore = Y();
    for (int i = 0; i < 20; ++i) {
        Step(dt);
        EXPECT_LT(Y(), yBefore) << "frame " << i;
        EXPECT_LT(std::fabs(view->velocity.y), std::fabs(speedBefore)) << "frame " << i;
        // Inside the bounds the speed falls by decelerationRate per second.
        EXPECT_NEAR(view->velocity.y / speedBefore, std::pow(view->decelerationRate, dt), 1e-4f);
        // Carried over each frame, so the ratio above is the decay of a single frame and not of
        // the whole fling.
        speedBefore = view->velocity.y;
        yBefore = Y();
    }
    // Ten seconds at this step. The comparison with 0 is exact, so the speed has to be really zero
    // by then and not merely small.
    Step(dt, 600);
    EXPECT_EQ(view->velocity.y, 0);
    float rest = Y();
    Step(dt, 10);
    EXPECT_EQ(Y(), rest);
}

TEST_F(ScrollViewTest, PressOnMovingContentStopsIt) {
    Load();
    Drag({200, 380}, {0, -30}, 10);
    Release();
    ASSERT_LT(view->velocity.y, -100);
    // No move follows: the press alone has to stop the content within one frame.
    Down(100, {200, 200});
    Step(dt);
    EXPECT_EQ(view->velocity.y, 0);
}

struct OverscrollCase {
    const char* name;
    const char* movementType;
    float minY, maxY; // where the content may be while dragged 200 past its top
};
// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const OverscrollCase& c, std::ostream* os) {
    *os << c.name;
}

class OverscrollTest : public ScrollViewTest,
                       public ::testing::WithParamInterface<OverscrollCase> {};

// The first 20 down only start the drag. The next 200 are all overscroll because the content
// begins at its top, so 200 means no resistance and 0 a hard stop.
TEST_P(OverscrollTest, DragPastTheTop) {
    Load(std::string("\"movementType\": \"") + GetParam().movementType + "\"");
    Down(100, {200, 100});
    Step(dt);
    Move(100, {200, 120});
    Step(dt);
    Move(100, {200, 320});
    Step(dt);
    EXPECT_GE(Y(), GetParam().minY);
    EXPECT_LE(Y(), GetParam().maxY);
}

INSTANTIATE_TEST_SUITE_P(
    Movement, OverscrollTest,
    ::testing::Values(OverscrollCase{"Elastic", "elastic", 1, 199}, // held back, not stopped
                      OverscrollCase{"Clamped", "clamped", 0, 0},
                      OverscrollCase{"Unrestricted", "unrestricted", 200, 200}),
    [](const ::testing::TestParamInfo<OverscrollCase>& i) { return std::string(i.param.name); });

TEST_F(ScrollViewTest, ElasticOverscrollPullsBackToTheBoundAndRests) {
    Load();
    Drag({200, 100}, {0, 40}, 6);
    // Makes sure the content really is past its top, or there would be nothing to pull back.
    ASSERT_GT(Y(), 20);
    Release();
    for (int i = 0; i < 120; ++i) {
        Step(dt);
        EXPECT_GE(Y(), 0) << "overshot the top in frame " << i;
    }
    EXPECT_NEAR(Y(), 0, 0.01f);
    EXPECT_EQ(view->velocity.y, 0);
    float rest = Y();
    Step(dt, 10);
    EXPECT_EQ(Y(), rest);
}

TEST_F(ScrollViewTest, NormalizedPositionRunsFromTopToBottom) {
    Load();
    EXPECT_FLOAT_EQ(view->VerticalNormalizedPosition(), 1);
    // The scale runs against the list: 1 is the top and 0 the bottom, so 0.5 is half of 3600, or
    // -1800.
    view->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(Y(), -3600);
    view->SetVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(Y(), -1800);
    EXPECT_FLOAT_EQ(view->VerticalNormalizedPosition(), 0.5f);
}

TEST_F(ScrollViewTest, UnknownMovementTypeIsALoadError) {
    std::string error = LoadError(ListScene("\"movementType\": \"bouncy\""));
    // The scene never contains "elastic", so finding it shows that the message names an accepted
    // value.
    EXPECT_NE(error.find("\"elastic\""), std::string::npos) << error;
}

} // namespace
