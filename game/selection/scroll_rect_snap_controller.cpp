/*
 * Runs a carousel of hands: it builds one item per hand, lays them out in a single row or column,
 * and brings the content to rest with one item centred. SetScrollRect works out a snap position
 * for each active item, in descending order, and the other methods compare the content's position
 * with that list. Fingers, arrow buttons, the wheel and GlideToHand set newLerpPosition and
 * lerping, and Update carries the glide out frame by frame. In a vertical list the element numbers
 * run opposite to the snap positions, so element e sits at snap n - 1 - e. Items must be built
 * before SetScrollRect measures them.
 */
#include "game/selection/scroll_rect_snap_controller.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/grid_layout.hpp"
#include "engine/ui/scroll_view.hpp"
#include "engine/ui/selectable.hpp"
#include "game/selection/hand_prices.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"

namespace game {

namespace {

// Below this the row counts as standing still; from the slow band up to the fast one a
// release settles it; at the fast one and above it is a fling.
constexpr float RestSpeed = 0.1f;
// Also the speed at which a row that is swiped takes back the player's readiness.
constexpr float FlingSpeed = 100.0f;
// OnEnable snaps the row only when it moves no faster than this.
constexpr float EnableRestSpeed = 0.01f;
// A glide is over once it is this close to its target.
constexpr float GlideDoneDistance = 1.0f;
// How long further steps are ignored after one, so that quick repeated presses do not pile up.
constexpr float ButtonLockTime = 0.4f;

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// Falls in a straight line from the focused scale at the centre to the unfocused one a whole pitch
// away. With scales 1 and 0.7 and a pitch of 300, a distance of 150 gives 0.85 and 300 gives 0.7.
// The sign of d does not matter.
float ScrollRectSnapController::FocusScale(float d, float focused, float unfocused,
                                           float halfPitch) {
    const float pitch = std::fabs(2 * halfPitch);
    // Written as a negation so that a pitch that is not a number ends up here too, as well as a
    // zero one that would divide by zero.
    if (!(pitch > 0)) {
        // No pitch to spread the change over: centred or not.
        return d == 0 ? focused : unfocused;
    }
    return std::max(unfocused, std::fabs(std::fabs(d) * (focused - unfocused) / pitch - focused));
}

// Finds the scroll view on the parent and the grid on this object when they are not set yet, and
// reports whether both are there. Methods that use either pointer call this first.
bool ScrollRectSnapController::HasLayout() {
    if (!scrollRect) {
        engine::Object* parent = GetObject()->Parent();
        scrollRect = parent ? parent->GetComponent<engine::ScrollView>() : nullptr;
    }
    if (!grid) {
        grid = GetObject()->GetComponent<engine::GridLayoutGroup>();
    }
    if (scrollRect && grid) {
        // Done once: wheelView records that the handler is in place, and on which view, so that
        // OnDestroy can take it off again.
        if (!wheelView) {
            wheelView = scrollRect;
            // The wheel steps the row one hand per notch, as the arrow buttons do.
            scrollRect->onWheel = [this](float notches) {
                if (notches > 0) {
                    ForwardButtonPressed();
                } else if (notches < 0) {
                    BackwardButtonPressed();
                }
            };
        }
        return true;
    }
    // Update asks every frame, so the flag keeps this to one message.
    if (!warnedLayout) {
        warnedLayout = true;
        engine::Log("ScrollRectSnapController at '" + GetObject()->Path() +
                    "' needs a GridLayoutGroup on its own object and a ScrollRect on its parent; "
                    "the carousel stays still");
    }
    return false;
}

// Builds the items first and lays them out second, since the snap positions come from the children
// present at that time.
void ScrollRectSnapController::Awake() {
    playerReady = false;
    nativeAdIndices.clear();
    if (GlobalVariables::aiMatch) {
        nativeAdIndices.push_back(1);
        nativeAdIndices.push_back(6);
    }
    BuildItems();
    if (!nativeAdIndices.empty()) {
        // BuildItems has compared against 1 and 6 by now; from here on the list reads 1 and 7.
        nativeAdIndices[1] += 1;
    }
    SetScrollRect();
}

// Creates one item per hand, fills it with a copy of the hand, wires its select button and sets
// its lock. A missing piece is logged and the rest of the row is still built. Without the globals
// or the item template no items are made.
void ScrollRectSnapController::BuildItems() {
    GlobalVariables* globals = GlobalVariables::globalVariables.Get();
    if (!globals) {
        engine::Log("ScrollRectSnapController at '" + GetObject()->Path() +
                    "': no GlobalVariables holder was created before hand selection; the "
                    "carousel has no hands");
        return;
    }
    if (!element) {
        engine::Log("ScrollRectSnapController at '" + GetObject()->Path() +
                    "': element names no item template; the carousel has no hands");
        return;
    }
    engine::Engine& engine = GetEngine();
    engine::Object* content = GetObject();
    const int count = static_cast<int>(globals->hands.size());
    // Indexed by hand, whatever the order in the row. A hand whose item could not be created keeps
    // an empty entry, so the later indices do not shift.
    handItems.assign(static_cast<size_t>(count), engine::Ref<engine::Object>());
    for (int i = 0; i < count; ++i) {
        engine::Object* item = engine.Instantiate(element.Get(), content);
        if (!item) {
            continue;
        }
        handItems[static_cast<size_t>(i)] = item;
        // Distinct names keep trace lines and messages about one item apart.
        item->SetName(item->Name() + std::to_string(i));
        const engine::TemplateRef& hand = globals->hands[static_cast<size_t>(i)];
        engine::Object* slot = item->Find("HandHolder/Mask/HandObject");
        if (!slot) {
            engine::Log("Item template '" + element.name +
                        "' has no 'HandHolder/Mask/HandObject' to hold the hand in");
        } else if (engine::Object* copy = engine.Instantiate(hand.Get(), slot)) {
            copy->SetAsFirstSibling();
        } else {
            engine::Log("Hand " + std::to_string(i) + " ('" + hand.name +
                        "') has no template to show in the carousel");
        }
        engine::Object* select = item->Find("SelectElementButton");
        auto* button = select ? select->GetComponent<engine::Button>() : nullptr;
        if (button) {
            // Listeners that came with the template are dropped, so a click does only what is
            // added here. The captured i is the hand's index and stays right when the item changes
            // its place in the row.
            button->onClick.RemoveAllListeners();
            button->onClick.AddListener([this, i] { SelectElement(i); });
        } else {
            engine::Log("Item template '" + element.name +
                        "' has no Button at 'SelectElementButton'; hand " + std::to_string(i) +
                        " cannot be chosen");
        }
        item->localRotation = {0, 0, 0};
        // An unlocked hand loses its lock. A locked one keeps it and shows its price from the
        // start.
        if (!Contains(globals->lockedHandsIndices, i)) {
            if (engine::Object* lock = item->Find("LockHolder")) {
                lock->SetActive(false);
            }
        } else {
            selection::ShowHandPrice(item, globals->PriceOf(i));
        }
        // At these two counts the first child moves to the end of the row. If the row starts empty
        // and new items join at the end, the sixth item turns 0 1 2 3 4 5 into 1 2 3 4 5 0, and
        // later items follow after 0. This is why a hand's index is not its position. Both entries
        // of the list must exist when it is not empty.
        if (!nativeAdIndices.empty() &&
            (i + 1 == nativeAdIndices[0] || i + 1 == nativeAdIndices[1])) {
            if (engine::Object* first = content->Child(0)) {
                first->SetAsLastSibling();
            }
        }
    }
}

// Lays the row out afresh and recomputes all that depends on it: grid settings, content size, snap
// positions and scales. Any glide or step lock is dropped. It must run again when items are added,
// removed, switched on or off, or reordered, because the lists built here do not follow such
// changes.
void ScrollRectSnapController::SetScrollRect() {
    buttonPressed = false;
    lerping = false;
    entering = true;
    if (!HasLayout()) {
        return;
    }
    // The grid's own cell size wins when it has one. Otherwise this controller's fields fill it
    // in, and either way both agree afterwards.
    if (grid->cellSize == engine::Vec2{0, 0}) {
        grid->cellSize = {cellSizeX, cellSizeY};
    } else {
        cellSizeX = grid->cellSize.x;
        cellSizeY = grid->cellSize.y;
    }
    if (horizontalList) {
        scrollRect->horizontal = true;
        scrollRect->vertical = false;
        // Spacing follows the same rule along the scroll axis. A grid with spacing only across the
        // axis is left alone, and the field keeps its value.
        if (grid->spacing == engine::Vec2{0, 0}) {
            grid->spacing = {spacing, 0};
        } else if (grid->spacing.x != 0) {
            spacing = grid->spacing.x;
        }
        grid->startAxis = engine::GridAxis::Vertical;
        grid->constraint = engine::GridConstraint::FixedRowCount;
        grid->constraintCount = 1;
    } else {
        scrollRect->horizontal = false;
        scrollRect->vertical = true;
        if (grid->spacing == engine::Vec2{0, 0}) {
            grid->spacing = {0, spacing};
        } else if (grid->spacing.y != 0) {
            spacing = grid->spacing.y;
        }
        grid->startAxis = engine::GridAxis::Horizontal;
        grid->constraint = engine::GridConstraint::FixedColumnCount;
        grid->constraintCount = 1;
    }
    const float cellAlong = horizontalList ? cellSizeX : cellSizeY;
    // Half the distance between two neighbouring items, which is also how far each item's band
    // reaches to either side of its snap position.
    currentElemCheckTemp = (cellAlong + spacing) * 0.5f;
    // The view is one cell in size, so one item fills it when the row is at rest.
    scrollRect->GetObject()->SetSizeDelta({cellSizeX, cellSizeY});

    snapPositions = {};
    listOfElements.clear();
    engine::Object* content = GetObject();
    for (int c = 0; c < content->ChildCount(); ++c) {
        engine::Object* child = content->Child(c);
        // Inactive children get no snap position, so an index into listOfElements counts active
        // items only.
        if (child->ActiveInHierarchy()) {
            listOfElements.push_back(child);
        }
    }

    const auto n = static_cast<float>(listOfElements.size());
    float length = 0;
    if (horizontalList) {
        length =
            cellSizeX * n + spacing * (n - 1) + 2.0f * static_cast<float>(frontAndBackAdditionSize);
        content->SetSizeDelta({length, cellSizeY});
        content->SetAnchoredPosition(
            {length - 2 * spacing + static_cast<float>(frontAndBackAdditionSize),
             content->AnchoredPosition().y});
    } else {
        length = cellSizeY * n + spacing * (n - 1);
        content->SetSizeDelta({cellSizeX, length});
        content->SetAnchoredPosition({content->AnchoredPosition().x, 2 * spacing - length});
    }

    const float pitch = 2 * currentElemCheckTemp;
    // The content position that centres the cell at one end of the row; each further snap is one
    // pitch lower. Three cells of 200 with spacing 50 and no extra length make a length of 700 and
    // snaps at 250, 0 and -250. UpdateButtons depends on this falling order.
    float snap = length / 2 - cellAlong / 2;
    for (size_t i = 0; i < listOfElements.size(); ++i) {
        snapPositions.push_back(snap);
        snap -= pitch;
        const float s = i == 0 ? focusedElementScale : unfocusedElementsScale;
        listOfElements[i]->localScale = {s, s, 1};
    }
    // The items have their cells at once, not only from the layout's next frame.
    grid->SetLayout();
}

float ScrollRectSnapController::AxisPosition() const {
    const engine::Vec3& p = GetObject()->localPosition;
    return horizontalList ? p.x : p.y;
}

float ScrollRectSnapController::AxisVelocity() const {
    if (!scrollRect) {
        return 0;
    }
    return horizontalList ? scrollRect->velocity.x : scrollRect->velocity.y;
}

// Tells whether the content lies within reach of some item; Update uses it to decide that the
// opening movement is over.
bool ScrollRectSnapController::OnAnItem() const {
    const float p = AxisPosition();
    for (size_t i = 0; i < snapPositions.size(); ++i) {
        if (InBand(i, p)) {
            return true;
        }
    }
    return false;
}

// The band reaches one unit further down than up, so neighbouring bands overlap slightly and
// rounding leaves no gap between them. With snaps at 250 and 0 and a half pitch of 125, the
// position 124.5 is in both. Callers search from index 0 and so take the item at 250.
bool ScrollRectSnapController::InBand(size_t i, float p) const {
    const float s = snapPositions[i];
    const float q = currentElemCheckTemp;
    return s - q - 1 < p && p <= s + q;
}

// Starts a glide to the item whose band holds the content and makes it the current one. A position
// in no band starts nothing and leaves a running glide as it was.
void ScrollRectSnapController::SetLerpPositionToClosestSnapPoint() {
    const float p = AxisPosition();
    const size_t n = snapPositions.size();
    for (size_t i = 0; i < n; ++i) {
        if (horizontalList) {
            // A horizontal row pulled beyond its last item is still brought back to that item,
            // however far it went.
            if (InBand(i, p) || (i + 1 == n && p <= snapPositions[i])) {
                newLerpPosition = {snapPositions[i], GetObject()->localPosition.y, 0};
                currentElement = static_cast<int>(i);
                lerping = true;
                return;
            }
        } else if (InBand(i, p)) {
            newLerpPosition = {0, snapPositions[i], 0};
            // Snap positions fall while vertical elements count up, so the index is turned round:
            // with three items, snap 0 belongs to element 2.
            currentElement = static_cast<int>(n - 1 - i);
            lerping = true;
            return;
        }
    }
}

// Follows the content without moving it. Outside all bands the previous element stays current.
void ScrollRectSnapController::SetCurrentElement() {
    const float p = AxisPosition();
    const size_t n = snapPositions.size();
    for (size_t i = 0; i < n; ++i) {
        if (InBand(i, p)) {
            currentElement = static_cast<int>(horizontalList ? i : n - 1 - i);
            return;
        }
    }
}

// Reports a press, a finger resting on the row and a release for this frame. It has to run once
// per frame, because a release is recognised by comparing with the finger state kept from the call
// before.
void ScrollRectSnapController::ReadFingers(bool& pressed, bool& held, bool& released) {
    const engine::Input& input = GetEngine().GetInput();
    engine::EventSystem* events = engine::EventSystem::For(GetEngine());
    if (!events) {
        // No event system to tell whose finger is whose: any press on the screen counts.
        pressed = input.GetMouseButtonDown(0) || input.GetMouseButton(0);
        held = pressed;
        released = input.GetMouseButtonUp(0);
        return;
    }
    // Only the fingers on this carousel: in two-player selection the other player's finger,
    // resting on their own row, is none of this row's business.
    held = events->HeldOn(scrollRect);
    // A drag counts as a press for as long as it lasts, so a dragged row keeps cancelling glides.
    pressed = events->PressedOnThisFrame(scrollRect) || scrollRect->IsDragging();
    // Must be worked out before fingerDown is overwritten, or the change from held to not held
    // would be lost.
    released = fingerDown && !held;
    fingerDown = held;
    if (pressed && !held) {
        released = true; // down and up within one frame
    }
}

// One frame of the carousel: read the fingers, choose the current element, update readiness and
// scales, move the glide, handle a release, and last set the buttons, so that they match where the
// content ended up.
void ScrollRectSnapController::Update() {
    if (!HasLayout()) {
        return;
    }
    engine::Object* content = GetObject();
    bool pressed = false;
    bool held = false;
    bool released = false;
    ReadFingers(pressed, held, released);

    // While a step's lock is on, a press is ignored and the step goes on. Otherwise the glide's
    // target becomes the present position, so the glide code further down finds no distance left
    // and ends it in this same frame.
    if (pressed && !buttonPressed) {
        holdingRect = true;
        SetCurrentElement();
        // A finger that lands on the row, or drags it, ends a glide where the content is.
        // A finger merely resting on it leaves a backward or forward step to land.
        newLerpPosition = content->localPosition;
    } else if (held && !lerping && !buttonPressed) {
        holdingRect = true;
    }

    const float v = std::fabs(AxisVelocity());
    const bool settling = v >= RestSpeed && v < FlingSpeed;
    if (horizontalList) {
        if (lerping) {
            // The item the glide is heading for stays the current one: it is where the row
            // comes to rest, so it is what a pick takes and what READY is drawn over.
        } else if (holdingRect) {
            SetCurrentElement();
        } else if (settling) {
            SetLerpPositionToClosestSnapPoint();
        } else {
            SetCurrentElement();
        }
    } else if (!lerping && !holdingRect && settling) {
        SetLerpPositionToClosestSnapPoint();
    }

    // The row flying in when the scene opens is no player's fling: readiness is taken back
    // only once the row has stood still, or a finger has moved it.
    if (entering && (scrollRect->IsDragging() || (!lerping && v < RestSpeed && OnAnItem()))) {
        entering = false;
    }
    // Swiping the row at fling speed means the player is choosing again, so the ready mark is
    // withdrawn.
    if (playerReady && !entering && std::fabs(scrollRect->velocity.x) >= FlingSpeed) {
        playerReady = false;
        PlayReadyMark("PlayerNotReady");
    }

    // Only a horizontal row grows and shrinks its items as it moves. A vertical one keeps the
    // scales SetScrollRect gave it.
    if (horizontalList) {
        ScaleFocusedItems();
    }

    if (lerping) {
        // Covers a fixed share of the remaining distance per frame: at a lerpingSpeed of 0.1, a
        // distance of 100 shrinks to 90, then 81. The steps get ever smaller, so the check below
        // ends the glide by placing the content exactly on target. The clamp prevents
        // overshooting.
        content->localPosition = engine::Vec3::Lerp(content->localPosition, newLerpPosition,
                                                    engine::Clamp01(lerpingSpeed));
        if (engine::Vec3::Distance(content->localPosition, newLerpPosition) < GlideDoneDistance) {
            content->localPosition = newLerpPosition;
            // Leftover scroll speed would otherwise carry the row off the item it has just
            // reached.
            scrollRect->velocity = {0, 0};
            lerping = false;
        }
    }

    if (released) {
        holdingRect = false;
        // A row let go at rest snaps at once. One let go with speed is left to the settling test
        // above, which catches it in a later frame as it slows down.
        if (!lerping && std::fabs(AxisVelocity()) < RestSpeed) {
            SetLerpPositionToClosestSnapPoint();
        }
    }

    UpdateButtons();
    UpdatePickButton();
}

// The pick button works only while the current item has an active select button of its own. A
// current element outside the list, or an empty list, turns it off.
void ScrollRectSnapController::UpdatePickButton() {
    if (!pickButton) {
        return;
    }
    bool pickable = false;
    if (currentElement >= 0 && currentElement < static_cast<int>(listOfElements.size())) {
        engine::Object* select =
            listOfElements[static_cast<size_t>(currentElement)]->Find("SelectElementButton");
        pickable = select && select->ActiveInHierarchy() && select->GetComponent<engine::Button>();
    }
    if (pickable) {
        SetButtonActive(pickButton);
    } else {
        SetButtonInactive(pickButton);
    }
}

// Takes a hand's index, not a place in the row, and looks up where that hand's item now stands. An
// index out of range, a hand without an item and an item not in the laid out list all leave the
// row as it is.
void ScrollRectSnapController::GlideToHand(int index) {
    if (index < 0 || index >= static_cast<int>(handItems.size())) {
        return;
    }
    engine::Object* item = handItems[static_cast<size_t>(index)].Get();
    auto at = std::find(listOfElements.begin(), listOfElements.end(), item);
    const size_t n = std::min(listOfElements.size(), snapPositions.size());
    // An item that was not found gives the list's size here, which the next test rejects.
    const auto position = static_cast<size_t>(at - listOfElements.begin());
    if (!item || position >= n) {
        return;
    }
    engine::Object* content = GetObject();
    currentElement = static_cast<int>(position);
    if (horizontalList) {
        newLerpPosition = {snapPositions[position], content->localPosition.y, 0};
    } else {
        newLerpPosition = {content->localPosition.x, snapPositions[n - 1 - position], 0};
    }
    // Already close enough, so no new glide is started. One that is under way takes the new target
    // and finishes there.
    if (engine::Vec3::Distance(content->localPosition, newLerpPosition) >= GlideDoneDistance) {
        lerping = true;
    }
}

// Resizes the current item and its two neighbours by their distance from the centre; the others
// keep their scale. The content must be near the current item's snap for the sizes to look
// continuous.
void ScrollRectSnapController::ScaleFocusedItems() {
    const int n = static_cast<int>(std::min(listOfElements.size(), snapPositions.size()));
    const int k = currentElement;
    if (k < 0 || k >= n) {
        return;
    }
    const float x = GetObject()->localPosition.x;
    const float s = snapPositions[static_cast<size_t>(k)];
    const float q = currentElemCheckTemp;
    auto scale = [&](int item, float d) {
        const float value = FocusScale(d, focusedElementScale, unfocusedElementsScale, q);
        listOfElements[static_cast<size_t>(item)]->localScale = {value, value, 1};
    };
    // A carousel of one hand has no neighbour to shrink.
    if (k > 0) {
        // The previous item's snap lies one pitch higher and the next one's a pitch lower. Halfway
        // to the next item the distances are q and -q, so both have the same scale.
        scale(k - 1, s - x + 2 * q);
    }
    scale(k, s - x);
    if (k + 1 < n) {
        scale(k + 1, s - x - 2 * q);
    }
}

// Switches each arrow by whether there is still row left in its direction, judged by the content's
// position and not by currentElement.
void ScrollRectSnapController::UpdateButtons() {
    if (snapPositions.empty()) {
        SetButtonInactive(backwardButton);
        SetButtonInactive(forwardButton);
        return;
    }
    const float p = AxisPosition();
    const float first = snapPositions.front();
    const float last = snapPositions.back();
    // Half the spacing serves as tolerance, so a row resting almost exactly on an end counts as
    // being there. With the last snap at -250 and spacing 50, the arrow towards it goes off at
    // -225.
    const float h = std::fabs(spacing) * 0.5f;
    // In a vertical list the lowest snap belongs to element 0, so the arrow that leads there is
    // the backward one.
    engine::Object* towardsLast = horizontalList ? forwardButton : backwardButton;
    engine::Object* towardsFirst = horizontalList ? backwardButton : forwardButton;
    if (p > last + h) {
        SetButtonActive(towardsLast);
    } else {
        SetButtonInactive(towardsLast);
    }
    if (p < first - h) {
        SetButtonActive(towardsFirst);
    } else {
        SetButtonInactive(towardsFirst);
    }
}

// The lock is tested here and set in StepTo, so presses and wheel notches during the lock are
// dropped and not queued.
void ScrollRectSnapController::BackwardButtonPressed() {
    if (currentElement > 0 && !buttonPressed) {
        StepTo(currentElement - 1);
    }
}

void ScrollRectSnapController::ForwardButtonPressed() {
    if (currentElement < static_cast<int>(snapPositions.size()) - 1 && !buttonPressed) {
        StepTo(currentElement + 1);
    }
}

// Makes the next element current at once and lets Update glide there. Readiness is withdrawn and
// the click is played only in a horizontal row.
void ScrollRectSnapController::StepTo(int next) {
    const int n = static_cast<int>(snapPositions.size());
    if (next < 0 || next >= n) {
        return; // currentElement was set from outside to a place the layout does not have
    }
    currentElement = next;
    // Besides blocking further steps, this keeps a finger on the row from cancelling the glide
    // until ButtonPressed clears it.
    buttonPressed = true;
    engine::Object* content = GetObject();
    if (horizontalList) {
        newLerpPosition = {snapPositions[static_cast<size_t>(currentElement)],
                           content->localPosition.y, 0};
        lerping = true;
        if (playerReady) {
            playerReady = false;
            PlayReadyMark("PlayerNotReady");
        }
        PlaySound(&SoundManager::buttonClick);
    } else {
        newLerpPosition = {content->localPosition.x,
                           snapPositions[static_cast<size_t>(n - 1 - currentElement)], 0};
        lerping = true;
    }
    StartRoutine(ButtonPressed(), "ButtonPressed");
}

// Releases the lock after a fixed time, whether or not the glide has arrived by then.
engine::Routine ScrollRectSnapController::ButtonPressed() {
    co_await engine::Wait(ButtonLockTime);
    buttonPressed = false;
}

// A null button, or one without a Selectable, is passed over, so carousels without arrows need no
// special care.
void ScrollRectSnapController::SetButtonActive(engine::Object* button) {
    if (auto* control = button ? button->GetComponent<engine::Selectable>() : nullptr) {
        control->SetInteractable(true);
    }
}

void ScrollRectSnapController::SetButtonInactive(engine::Object* button) {
    if (auto* control = button ? button->GetComponent<engine::Selectable>() : nullptr) {
        control->SetInteractable(false);
    }
}

// Brings the row onto an item when it is switched on while standing still. With no snap positions
// yet, the search finds nothing and no glide starts.
void ScrollRectSnapController::OnEnable() {
    if (HasLayout() && std::fabs(AxisVelocity()) <= EnableRestSpeed) {
        SetLerpPositionToClosestSnapPoint();
    }
}

void ScrollRectSnapController::OnDestroy() {
    // The handler holds a bare pointer to this controller and the view sits on the parent object,
    // so a wheel turn after this point would call into a destroyed controller if it were left in
    // place.
    if (engine::ScrollView* view = wheelView.Get()) {
        view->onWheel = nullptr;
    }
}

// Only coming back from a pause snaps the row, so a movement that was interrupted ends on an item.
void ScrollRectSnapController::OnApplicationPause(bool paused) {
    if (!paused) {
        SetLerpPositionToClosestSnapPoint();
    }
}

void ScrollRectSnapController::PlayReadyMark(const char* state) {
    if (playerReadyAnimator) {
        playerReadyAnimator->Play(state);
    } else {
        engine::Log("ScrollRectSnapController at '" + GetObject()->Path() +
                    "': playerReadyAnimator is not set; cannot play \"" + state + "\"");
    }
}

// Takes a pointer to a SoundManager member and not the source itself, so callers can name a cue
// without checking that a SoundManager exists.
void ScrollRectSnapController::PlaySound(engine::AudioSource* SoundManager::*cue) {
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->Play_Sound(sound->*cue);
    } else {
        engine::Log("ScrollRectSnapController at '" + GetObject()->Path() +
                    "': no SoundManager in the loaded scenes to play a cue through");
    }
}

// Ties string names to the members. The strings are independent of the C++ identifiers, so
// renaming a member leaves its registered name unchanged, and changing a string affects whatever
// looks it up by that name.
void RegisterScrollRectSnapController(engine::Registry& registry) {
    registry.Register<ScrollRectSnapController>("ScrollRectSnapController")
        .Field("snapPositions", &ScrollRectSnapController::snapPositions)
        .Field("cellSizeX", &ScrollRectSnapController::cellSizeX)
        .Field("cellSizeY", &ScrollRectSnapController::cellSizeY)
        .Field("spacing", &ScrollRectSnapController::spacing)
        .Field("newLerpPosition", &ScrollRectSnapController::newLerpPosition)
        .Field("lerpingSpeed", &ScrollRectSnapController::lerpingSpeed)
        .Field("focusedElementScale", &ScrollRectSnapController::focusedElementScale)
        .Field("unfocusedElementsScale", &ScrollRectSnapController::unfocusedElementsScale)
        .Field("listOfElements", &ScrollRectSnapController::listOfElements)
        .Field("horizontalList", &ScrollRectSnapController::horizontalList)
        .Field("backwardButton", &ScrollRectSnapController::backwardButton)
        .Field("forwardButton", &ScrollRectSnapController::forwardButton)
        .Field("currentElement", &ScrollRectSnapController::currentElement)
        .Field("playerReady", &ScrollRectSnapController::playerReady)
        .Field("playerReadyAnimator", &ScrollRectSnapController::playerReadyAnimator)
        .Field("nativeAdIndices", &ScrollRectSnapController::nativeAdIndices)
        .Field("frontAndBackAdditionSize", &ScrollRectSnapController::frontAndBackAdditionSize)
        .Field("player", &ScrollRectSnapController::player)
        .Field("element", &ScrollRectSnapController::element)
        .Field("pickButton", &ScrollRectSnapController::pickButton)
        .Op("SetScrollRect", &ScrollRectSnapController::SetScrollRect)
        .Op("SetLerpPositionToClosestSnapPoint",
            &ScrollRectSnapController::SetLerpPositionToClosestSnapPoint)
        .Op("BackwardButtonPressed", &ScrollRectSnapController::BackwardButtonPressed)
        .Op("ForwardButtonPressed", &ScrollRectSnapController::ForwardButtonPressed)
        .Op("SetButtonActive", &ScrollRectSnapController::SetButtonActive)
        .Op("SetButtonInactive", &ScrollRectSnapController::SetButtonInactive)
        .Op("SelectElement", &ScrollRectSnapController::SelectElement)
        .Op("VideoRewarded", &ScrollRectSnapController::VideoRewarded)
        .Op("PressCurrentElement", &ScrollRectSnapController::PressCurrentElement)
        .Routine("ButtonPressed", &ScrollRectSnapController::ButtonPressed)
        .Routine("LoadLevelSceneAsynchronously",
                 &ScrollRectSnapController::LoadLevelSceneAsynchronously);
}

} // namespace game
