// The hand carousel of the real hand-selection scene: how it is built and laid out, where it
// settles, how it glides and scales, the backward and forward buttons, and readiness.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/grid_layout.hpp"
#include "engine/ui/selectable.hpp"
#include "tests/game/selection/selection_test_support.hpp"

namespace game::testing {
namespace {

using Type = engine::PlatformEvent::Type;

// What each carousel item shows: a tip card's name or the name of the hand it holds.
std::vector<std::string> ItemLabels(const ScrollRectSnapController& c) {
    // A hand item carries its hand as the first child of the slot, so that child's name is the
    // label. An item without the slot, or with an empty one, is labelled by its own name, which is
    // how the tip cards show up in the list.
    std::vector<std::string> labels;
    for (engine::Object* item : c.listOfElements) {
        engine::Object* slot = item->Find("HandHolder/Mask/HandObject");
        labels.push_back(slot && slot->ChildCount() > 0 ? slot->Child(0)->Name() : item->Name());
    }
    return labels;
}

// The object must carry a Selectable, since the result of the lookup is used unchecked. An
// engine::Button is found by this lookup too, as the column test relies on.
bool Interactable(const engine::Object* button) {
    return button->GetComponent<engine::Selectable>()->interactable;
}

// Checks both rows against the shared hand list: item i must show hand i, and its snap position
// must be the content x that centres it. The locks and the scales are then compared item by item.
TEST_F(SelectionTest, TwoPlayerRowsHoldEveryHandInOrderAtTheFocusedAndUnfocusedScales) {
    ASSERT_TRUE(OpenHandSelection(2));
    const GlobalVariables& holder = *GlobalVariables::globalVariables.Get();
    for (int player : {1, 2}) {
        SCOPED_TRACE(player);
        ScrollRectSnapController& c = *Carousel(player);
        ASSERT_EQ(c.listOfElements.size(), holder.hands.size());
        ASSERT_EQ(c.snapPositions.size(), holder.hands.size());
        EXPECT_TRUE(c.nativeAdIndices.empty());
        const std::vector<std::string> labels = ItemLabels(c);
        const float width = c.GetObject()->SizeDelta().x;
        // The distance between the centres of two neighbouring items.
        const float pitch = c.cellSizeX + c.spacing;
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(labels[i], holder.hands[i].name);
            // The first item's centre lies half a cell inside the content's edge, and each later
            // item needs the content one pitch further down the axis. Snap positions therefore
            // fall as the index rises, which the band cases below depend on.
            EXPECT_FLOAT_EQ(c.snapPositions[i],
                            width / 2 - c.cellSizeX / 2 - static_cast<float>(i) * pitch);
            // The count turns into true for one or more entries, so an index listed twice still
            // means locked.
            const bool locked = std::count(holder.lockedHandsIndices.begin(),
                                           holder.lockedHandsIndices.end(), static_cast<int>(i));
            EXPECT_EQ(Item(player, static_cast<int>(i))->Find("LockHolder")->ActiveSelf(), locked)
                << i;
        }
        // The scales are read only after the row has come to rest: between two items both would
        // have a scale somewhere between focused and unfocused.
        ASSERT_TRUE(Settle(player));
        EXPECT_EQ(c.currentElement, 0);
        for (size_t i = 0; i < labels.size(); ++i) {
            const float expected = i == 0 ? c.focusedElementScale : c.unfocusedElementsScale;
            EXPECT_FLOAT_EQ(c.listOfElements[i]->localScale.x, expected) << i;
        }
        // The viewport is exactly one cell.
        EXPECT_EQ(c.GetObject()->Parent()->SizeDelta(), (engine::Vec2{c.cellSizeX, c.cellSizeY}));
    }
}

// The tip cards take places 1 and 7 of the finished row, so the hands shift around them: hand 0 is
// item 0, hands 1 to 5 are items 2 to 6, and hand 6 onwards starts at item 8. The expected list
// needs at least six hands.
TEST_F(SelectionTest, OnePlayerRowPutsItsTwoTipCardsBetweenTheHands) {
    ASSERT_TRUE(OpenHandSelection(1));
    ScrollRectSnapController& c = *Carousel(1);
    EXPECT_EQ(c.nativeAdIndices, (std::vector<int>{1, 7}));
    const auto& hands = GlobalVariables::globalVariables->hands;
    std::vector<std::string> expected{hands[0].name, "TipHowToPlay"};
    for (size_t i = 1; i <= 5; ++i) {
        expected.push_back(hands[i].name);
    }
    expected.push_back("TipUnlock");
    for (size_t i = 6; i < hands.size(); ++i) {
        expected.push_back(hands[i].name);
    }
    EXPECT_EQ(ItemLabels(c), expected);
    // With one player the second row must not exist at all, rather than be there and hidden.
    EXPECT_EQ(engine->Find(selection::Player2ContentPath), nullptr);
}

// One placement of the content and what must come of it. The last item is written -1 in the item
// field but -2 in settlesOn and currentOnStep, where -1 already means that nothing changes. A
// positive offset moves towards the first item, because snap positions fall with the index.
struct BandCase {
    const char* name;
    int item;          // the snap position the content is placed relative to; -1: the last
    float halfPitches; // plus this many times q
    float units;       // plus this many units
    bool glides;
    int settlesOn;        // -1: no glide, currentElement unchanged
    int currentOnStep;    // currentElement after a frame at rest (no fallback): -1 unchanged
    float scaleOfCurrent; // in units of F and U: 1 = F, 0 = U, 0.5 = (F + U) / 2
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.name;
}

class SnapBands : public SelectionTest, public ::testing::WithParamInterface<BandCase> {};

// Each case is placed twice: once to ask directly for a glide, once to let a frame pass at rest.
// An item's band reaches q above its snap position, that value included, and down to just short of
// q + 1 below it. Neighbours are 2q apart, so their bands overlap by less than one unit, and there
// the lower index wins.
TEST_P(SnapBands, DecideTheGlideTargetAndTheCurrentItem) {
    const BandCase& b = GetParam();
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ScrollRectSnapController& c = *Carousel(1);
    const int last = static_cast<int>(c.snapPositions.size()) - 1;
    const int item = b.item < 0 ? last : b.item;
    const float q = c.HalfPitch();
    const float x = c.snapPositions[static_cast<size_t>(item)] + b.halfPitches * q + b.units;
    // No case names 5 as its target, so a currentElement still at 5 shows that it was left alone.
    const int sentinel = 5;
    const int settles = b.settlesOn == -2 ? last : b.settlesOn;
    const int current = b.currentOnStep == -2 ? last : b.currentOnStep;

    PutContentAt(1, x);
    c.currentElement = sentinel;
    // Called directly, so the choice of target is seen before any frame moves the content. This
    // path has the fallback: beyond the last item it still glides, back to the last.
    c.SetLerpPositionToClosestSnapPoint();
    EXPECT_EQ(c.Lerping(), b.glides);
    EXPECT_EQ(c.currentElement, settles < 0 ? sentinel : settles);
    if (b.glides) {
        EXPECT_FLOAT_EQ(c.newLerpPosition.x, c.snapPositions[static_cast<size_t>(settles)]);
    }

    // At rest, the frame step only keeps currentElement current, without the fallback.
    ASSERT_TRUE(Settle(1));
    // The glide started above has moved the content, so the same x is set again, and the marker
    // value after it.
    PutContentAt(1, x);
    c.currentElement = sentinel;
    Step();
    EXPECT_FALSE(c.Lerping());
    // The two halves differ for BeyondTheLastFallsBackOnIt: the direct call picks the last item,
    // while the frame at rest leaves the marker 5 in place.
    const int k = current < 0 ? sentinel : current;
    EXPECT_EQ(c.currentElement, k);
    const float F = c.focusedElementScale, U = c.unfocusedElementsScale;
    if (current >= 0) {
        // The share runs from U at 0 to F at 1, so 0.5 gives (F + U) / 2. The tolerance is there
        // for cases that sit a unit off half a pitch, where the true share differs from 0.5 by 1 /
        // (2q).
        EXPECT_NEAR(Item(1, k)->localScale.x, U + (F - U) * b.scaleOfCurrent, 1e-3f);
    }
}

// Item 3 sits in the middle of the row; -2 stands for the last item.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapBands,
    ::testing::Values(BandCase{"OnItsSnapPosition", 3, 0, 0, true, 3, 3, 1},
                      BandCase{"HalfAPitchLessOneTowardsTheFirst", 3, 1, -1, true, 3, 3, 0.5f},
                      BandCase{"HalfAPitchIsInTheOverlapWithTheItemBefore", 3, 1, 0, true, 2, 2,
                               0.5f},
                      BandCase{"InTheOverlapTheLowerIndexWins", 3, -1, -0.5f, true, 3, 3, 0.5f},
                      BandCase{"QPlusOneBelowIsTheNextItem", 3, -1, -1, true, 4, 4, 0.5f},
                      BandCase{"AtTheFirstPlusQ", 0, 1, 0, true, 0, 0, 0.5f},
                      BandCase{"BeyondTheFirstPlusQStartsNoGlide", 0, 1, 0.5f, false, -1, -1, 0},
                      BandCase{"OnTheLast", -1, 0, 0, true, -2, -2, 1},
                      BandCase{"BeyondTheLastFallsBackOnIt", -1, -3, 0, true, -2, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// d is the signed distance of an item from the centre; the sign must not matter to the result.
struct ScaleCase {
    float d;
    float expected;
};

// The scale falls evenly over a whole pitch, 2q = 200 here: 1.2 at the centre, 1.05 at 50, 0.9 at
// 100 on either side, and 0.6 from 200 outwards, where it stays instead of falling further.
TEST(FocusScale, IsFocusedAtTheCentreUnfocusedAPitchAwayAndLinearBetween) {
    const float F = 1.2f, U = 0.6f, q = 100;
    for (const ScaleCase& c :
         {ScaleCase{0, F}, ScaleCase{q, (F + U) / 2}, ScaleCase{-q, (F + U) / 2},
          ScaleCase{2 * q, U}, ScaleCase{-2 * q, U}, ScaleCase{3 * q, U},
          ScaleCase{q / 2, F - (F - U) / 4}}) {
        EXPECT_FLOAT_EQ(ScrollRectSnapController::FocusScale(c.d, F, U, q), c.expected) << c.d;
    }
    // Without a pitch there is nothing in between.
    EXPECT_FLOAT_EQ(ScrollRectSnapController::FocusScale(0, F, U, 0), F);
    // With q at 0 a division by the pitch would have no meaning, so any distance other than 0
    // counts as fully unfocused.
    EXPECT_FLOAT_EQ(ScrollRectSnapController::FocusScale(5, F, U, 0), U);
}

// Follows a fling frame by frame until the first frame that starts below 100 units a second; that
// frame must start the glide, and no earlier one may.
TEST_F(SelectionTest, AFlingGlidesInTheFirstFrameItIsSlowerThanAHundredUnitsASecond) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ScrollRectSnapController& c = *Carousel(1);
    const engine::Vec2 card = CentredCard(1);
    Drag(card, card + engine::Vec2{-300, 0}, 6);
    ASSERT_GE(std::fabs(View(1)->velocity.x), 100) << "the drag was no fling";
    for (int frame = 0; frame < 600; ++frame) {
        // Read before the step, because the glide in that frame is judged by the speed the row had
        // going into it. Read afterwards, the slowed speed would be set against the wrong frame.
        const float before = std::fabs(View(1)->velocity.x);
        Step();
        if (before >= 100) {
            ASSERT_FALSE(c.Lerping()) << "frame " << frame << " at " << before;
        } else {
            // The glide has to take over while the row still moves, since a row at rest does not
            // start one by itself.
            EXPECT_GE(before, 0.1f);
            EXPECT_TRUE(c.Lerping()) << "frame " << frame << " at " << before;
            return;
        }
    }
    FAIL() << "the fling never slowed down";
}

// The glide closes in on its target and, once less than one unit is left, lands on it. The loop
// holds the distance left after each step, so a glide still running from under one unit away fails
// the test.
TEST_F(SelectionTest, AGlideEndsExactlyOnTheSnapPositionOnceWithinOneUnit) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ScrollRectSnapController& c = *Carousel(1);
    const float target = c.snapPositions[1];
    PutContentAt(1, target + 120);
    c.SetLerpPositionToClosestSnapPoint();
    ASSERT_TRUE(c.Lerping());
    float distance = 120;
    while (c.Lerping()) {
        ASSERT_GE(distance, 1.0f);
        Step();
        distance = std::fabs(ContentX(1) - target);
    }
    // Compared exactly, not within a tolerance: the last step must put the content on the target
    // itself, with no speed left to carry it off again.
    EXPECT_EQ(ContentX(1), target);
    EXPECT_EQ(View(1)->velocity, (engine::Vec2{0, 0}));
    EXPECT_EQ(c.currentElement, 1);
}

// Each row answers its own fingers: a finger on player 1's row stops that row where it is,
// while player 2's row, and a finger anywhere else, leave player 2's glide alone.
TEST_F(SelectionTest, AFingerOnARowStopsThatRowsGlideOnly) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ASSERT_TRUE(Settle(2));
    ScrollRectSnapController& c = *Carousel(1);
    ScrollRectSnapController& other = *Carousel(2);
    // The rows start on opposite sides of their targets, each near enough to glide to the item it
    // is measured from: item 2 for player 1, item 1 for player 2.
    PutContentAt(1, c.snapPositions[2] + 250);
    PutContentAt(2, other.snapPositions[1] - 250);
    c.SetLerpPositionToClosestSnapPoint();
    other.SetLerpPositionToClosestSnapPoint();
    Step(3);
    ASSERT_TRUE(c.Lerping() && other.Lerping());

    // A finger on a bare corner of the screen, on neither carousel, stops neither.
    const int corner = engine::FirstFingerId + 3;
    // This finger stays down until the end of the test, so the later checks run with two fingers
    // on the screen under different ids.
    engine->QueueEvent(engine::PlatformEvent::Pointer(Type::PointerDown, corner, {1040, 1000}));
    Step();
    EXPECT_TRUE(c.Lerping());
    EXPECT_TRUE(other.Lerping());

    // One on player 1's card stops player 1's row where it is and holds it there.
    const int finger = engine::FirstFingerId + 4;
    const engine::Vec2 card = CentredCard(1);
    engine->QueueEvent(engine::PlatformEvent::Pointer(Type::PointerDown, finger, card));
    // The touch is only queued so far and takes effect in the next step. Taking x here demands
    // that the row does not move even in the frame the finger lands.
    const float x = ContentX(1);
    Step();
    EXPECT_FALSE(c.Lerping());
    EXPECT_TRUE(c.HoldingRect());
    Step(10);
    EXPECT_EQ(ContentX(1), x);
    // Player 2's row glides on and comes to rest under both resting fingers.
    ASSERT_TRUE(Settle(2));
    // Player 2's row reached its item although player 1's finger was down the whole time.
    EXPECT_EQ(other.currentElement, 1);
    EXPECT_FALSE(other.HoldingRect());

    // Lifting the finger lets player 1's row settle on the nearest item.
    engine->QueueEvent(engine::PlatformEvent::Pointer(Type::PointerUp, finger, card));
    engine->QueueEvent(engine::PlatformEvent::Pointer(Type::PointerUp, corner, {1040, 1000}));
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(c.currentElement, 2);
}

// The press methods are called directly, past the disabled buttons, so their own check at the ends
// of the row is tested too. A refused press must start no glide, no lock and no click.
TEST_F(SelectionTest, ButtonsDoNothingAtTheEndsAndAreOnlyUsableWhereThereIsSomewhereToGo) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ScrollRectSnapController& c = *Carousel(1);
    const size_t mark = TraceMark();
    EXPECT_FALSE(Interactable(c.backwardButton));
    EXPECT_TRUE(Interactable(c.forwardButton));
    c.BackwardButtonPressed();
    EXPECT_FALSE(c.Lerping());
    EXPECT_FALSE(c.ButtonLocked());
    EXPECT_EQ(c.currentElement, 0);

    const int last = static_cast<int>(c.snapPositions.size()) - 1;
    PutContentAt(1, c.snapPositions.back());
    // A frame at rest brings currentElement up to date with the new place, and the state of both
    // buttons follows from it.
    Step();
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(c.currentElement, last);
    EXPECT_TRUE(Interactable(c.backwardButton));
    EXPECT_FALSE(Interactable(c.forwardButton));
    c.ForwardButtonPressed();
    EXPECT_FALSE(c.Lerping());
    EXPECT_EQ(c.currentElement, last);
    EXPECT_EQ(TraceCount("cue buttonClick", mark), 0);
}

// The lock is tried on both sides of its end: the last frame before 0.4 seconds must still refuse
// a press, and the frame that reaches it must accept one.
TEST_F(SelectionTest, ASecondPressWithinFourTenthsOfASecondDoesNothing) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ScrollRectSnapController& c = *Carousel(1);
    const size_t mark = TraceMark();
    c.ForwardButtonPressed();
    const float pressed = Now();
    EXPECT_TRUE(c.ButtonLocked());
    EXPECT_TRUE(c.Lerping());
    EXPECT_EQ(c.newLerpPosition.x, c.snapPositions[1]);
    EXPECT_EQ(TraceCount("cue buttonClick", mark), 1);

    StepToFrameBefore(pressed + 0.4f);
    c.ForwardButtonPressed();
    // The target is still item 1: the refused press is neither carried out nor kept for later.
    EXPECT_EQ(c.newLerpPosition.x, c.snapPositions[1]);
    EXPECT_EQ(TraceCount("cue buttonClick", mark), 1);

    StepTo(pressed + 0.4f);
    EXPECT_FALSE(c.ButtonLocked());
    c.ForwardButtonPressed();
    // The target must belong to whichever item the press made current; the check after settling
    // then pins that down as item 2.
    EXPECT_EQ(c.newLerpPosition.x, c.snapPositions[static_cast<size_t>(c.currentElement)]);
    EXPECT_EQ(TraceCount("cue buttonClick", mark), 2);
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(c.currentElement, 2);
}

// A speed other than 0 makes the case a fling, and forward is then not looked at; it only chooses
// the button when the speed is 0.
struct WithdrawCase {
    const char* name;
    float flingSpeed; // 0: a button press instead
    bool forward;
    bool staysReady;
};

void PrintTo(const WithdrawCase& c, std::ostream* os) {
    *os << c.name;
}

class Readiness : public SelectionTest, public ::testing::WithParamInterface<WithdrawCase> {};

// Each case starts from a player made ready by a tap, then disturbs the row once. A speed of 100
// in either direction is enough to withdraw readiness, while 99.9 is not.
TEST_P(Readiness, IsWithdrawnByAFlingOrAButtonPress) {
    const WithdrawCase& w = GetParam();
    ASSERT_TRUE(OpenHandSelection(2));
    ScrollRectSnapController& c = *Carousel(1);
    // Item 1 has a neighbour on both sides. On item 0 the backward press would be refused and
    // readiness would stay.
    PutContentAt(1, c.snapPositions[1]);
    ASSERT_TRUE(Settle(1));
    TapAndRelease(CentredCard(1));
    ASSERT_TRUE(c.playerReady);
    ASSERT_EQ(LastState(c.playerReadyAnimator), "PlayerReady");
    // Marked after the tap, so that only sounds of the disturbance itself are counted.
    const size_t mark = TraceMark();

    if (w.flingSpeed != 0) {
        View(1)->velocity = {w.flingSpeed, 0};
        // A fling is noticed in the frame step, whereas a button press has its effect within the
        // call, so only this branch needs a frame.
        Step();
    } else if (w.forward) {
        c.ForwardButtonPressed();
    } else {
        c.BackwardButtonPressed();
    }
    EXPECT_EQ(c.playerReady, w.staysReady);
    EXPECT_EQ(LastState(c.playerReadyAnimator), w.staysReady ? "PlayerReady" : "PlayerNotReady");
    EXPECT_EQ(TraceCount("cue buttonClick", mark), w.flingSpeed == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Readiness,
                         ::testing::Values(WithdrawCase{"FlingToTheLeft", -100, false, false},
                                           WithdrawCase{"FlingToTheRight", 400, false, false},
                                           WithdrawCase{"JustTooSlow", 99.9f, false, true},
                                           WithdrawCase{"Forward", 0, true, false},
                                           WithdrawCase{"Backward", 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The content is left 60 units off item 2 with no speed, a state that would last. Pausing must
// leave it so, and resuming must start the glide, which shows that the resume event itself sets it
// off.
TEST_F(SelectionTest, ResumingTheApplicationSettlesTheRowAndPausingDoesNot) {
    ASSERT_TRUE(OpenHandSelection(2));
    ASSERT_TRUE(Settle(1));
    ScrollRectSnapController& c = *Carousel(1);
    PutContentAt(1, c.snapPositions[2] + 60);
    Step();
    ASSERT_FALSE(c.Lerping()) << "a row at rest does not settle by itself";
    engine->QueueEvent(engine::PlatformEvent::Simple(Type::Pause));
    Step();
    EXPECT_FALSE(c.Lerping());
    engine->QueueEvent(engine::PlatformEvent::Simple(Type::Resume));
    Step();
    EXPECT_TRUE(c.Lerping());
    EXPECT_EQ(c.newLerpPosition.x, c.snapPositions[2]);
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(c.currentElement, 2);
}

// The smallest row: its only item is the first and the last at once, so neither button leads
// anywhere, and a drag has nowhere to go but back to the one snap position.
TEST_F(SelectionTest, ACarouselOfOneHandKeepsItCentredAndFocused) {
    ASSERT_TRUE(OpenHandSelection(2, [](GlobalVariables& holder) {
        holder.hands.resize(1);
        // Cleared along with the cut, so that no locked index can point at a hand that is gone.
        holder.lockedHandsIndices.clear();
    }));
    ScrollRectSnapController& c = *Carousel(1);
    ASSERT_EQ(c.listOfElements.size(), 1u);
    ASSERT_EQ(c.snapPositions.size(), 1u);
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(c.currentElement, 0);
    EXPECT_FLOAT_EQ(Item(1, 0)->localScale.x, c.focusedElementScale);
    EXPECT_FALSE(Interactable(c.backwardButton));
    EXPECT_FALSE(Interactable(c.forwardButton));
    c.ForwardButtonPressed();
    c.BackwardButtonPressed();
    EXPECT_FALSE(c.Lerping());

    const engine::Vec2 card = CentredCard(1);
    Drag(card, card + engine::Vec2{-250, 0}, 10);
    ASSERT_TRUE(Settle(1));
    EXPECT_EQ(ContentX(1), c.snapPositions[0]);
    EXPECT_FLOAT_EQ(Item(1, 0)->localScale.x, c.focusedElementScale);
}

// The scene uses rows only; a column counts its items from the other end of its snap list.
TEST_F(SelectionTest, AColumnCountsItsItemsFromTheOtherEndOfItsSnapPositions) {
    ASSERT_TRUE(OpenHandSelection(2, [](GlobalVariables& holder) { holder.hands.resize(4); }));
    engine::Object* holder = engine->CreateObject("ColumnHolder");
    // The tree is put together while inactive, and the column's fields are filled in before it is
    // switched on. The snap positions are checked straight after that, with no frame in between.
    holder->SetActive(false);
    engine::Object* view = engine->CreateObject("ScrollRectColumn", holder);
    view->AddComponent<engine::ScrollView>();
    engine::Object* content = engine->CreateObject("Content", view);
    content->AddComponent<engine::GridLayoutGroup>()->cellSize = {0, 0};
    auto* column = content->AddComponent<ScrollRectSnapController>();
    column->horizontalList = false;
    column->cellSizeX = 200;
    column->cellSizeY = 100;
    column->spacing = 20;
    column->element = engine::TemplateRef("HandSelectionItem", &engine::LibraryOf(*engine));
    ASSERT_NE(column->element.Get(), nullptr);
    engine::Object* back = engine->CreateObject("Back", holder);
    engine::Object* forward = engine->CreateObject("Forward", holder);
    back->AddComponent<engine::Button>();
    forward->AddComponent<engine::Button>();
    column->backwardButton = back;
    column->forwardButton = forward;
    holder->SetActive(true);

    // Four cells and three gaps make 460, so the snap positions are 180, 60, -60 and -180, one
    // pitch of 120 apart.
    const float height = 4 * 100 + 3 * 20;
    ASSERT_EQ(column->snapPositions, (std::vector<float>{height / 2 - 50, height / 2 - 170,
                                                         height / 2 - 290, height / 2 - 410}));
    // Two spacings less the height: 40 - 460 = -420.
    EXPECT_EQ(content->AnchoredPosition().y, 2 * 20 - height);
    EXPECT_FALSE(view->GetComponent<engine::ScrollView>()->horizontal);
    EXPECT_TRUE(view->GetComponent<engine::ScrollView>()->vertical);

    // At the first snap position the item shown is the last: only backward leads anywhere.
    content->localPosition = {0, column->snapPositions[0], 0};
    view->GetComponent<engine::ScrollView>()->velocity = {0, 0};
    ASSERT_FALSE(column->Lerping());
    // The frame at rest works out the current item, 3 at the first snap position, and sets the
    // buttons by it.
    Step();
    EXPECT_TRUE(Interactable(back));
    EXPECT_FALSE(Interactable(forward));

    // Item k stands centred at snapPositions[n - 1 - k]; a column has no fallback at its end.
    content->localPosition.y = column->snapPositions[1];
    column->SetLerpPositionToClosestSnapPoint();
    // Snap position 1 of 4 belongs to item 4 - 1 - 1 = 2.
    EXPECT_EQ(column->currentElement, 2);
    EXPECT_EQ(column->newLerpPosition, (engine::Vec3{0, column->snapPositions[1], 0}));
    // This is -180 - 200 = -380, far more than half a pitch (60) beyond the last snap position. A
    // row would fall back on its last item here; the column must leave currentElement at the 0 set
    // next.
    content->localPosition.y = column->snapPositions[3] - 200;
    column->currentElement = 0;
    column->SetLerpPositionToClosestSnapPoint();
    EXPECT_EQ(column->currentElement, 0);

    // The buttons of a column glide without a sound and leave readiness alone.
    content->localPosition.y = column->snapPositions[0];
    // Item 3 is the one centred at snap position 0, so the press starts from a matching pair.
    // Going back to item 2 raises the snap index from 0 to 1, the opposite way from the item's own
    // index.
    column->currentElement = 3;
    column->playerReady = true;
    const size_t mark = TraceMark();
    column->BackwardButtonPressed();
    EXPECT_EQ(column->currentElement, 2);
    EXPECT_EQ(column->newLerpPosition, (engine::Vec3{0, column->snapPositions[1], 0}));
    EXPECT_TRUE(column->playerReady);
    EXPECT_EQ(TraceCount("cue buttonClick", mark), 0);
}

} // namespace
} // namespace game::testing
