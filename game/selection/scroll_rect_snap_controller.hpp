#pragma once
// The hand carousel. It sits on the content panel of a scroll view: when created it builds one
// item per hand template, lays them out in one row (or one column) with the viewport exactly
// one cell big, and works out the content position at which each item stands centred. Every
// frame it lets the scroll view drag and fling the row, settles it on the nearest item with a
// per-frame glide, grows the centred item and shrinks its neighbours, keeps the backward and
// forward buttons usable only where there is somewhere to go, and takes readiness back when
// the row is flung. Choosing a hand, unlocking one and starting the match live in
// select_element.cpp; they belong to the same carousel.
#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"
#include "engine/scene/registry.hpp"

namespace engine {
class Animator;
class AudioSource;
class GridLayoutGroup;
class ScrollView;
struct SceneLoadOperation;
} // namespace engine

namespace game {

class SoundManager;

class ScrollRectSnapController : public engine::Component {
    FLINCH_COMPONENT(ScrollRectSnapController, engine::Component)
  public:
    // Content positions along the axis at which item i stands centred (rebuilt by
    // SetScrollRect); they fall by one pitch per item.
    std::vector<float> snapPositions;
    // The cell size, used when the grid layout has none; otherwise taken from it.
    float cellSizeX = 0;
    float cellSizeY = 0;
    // The gap between cells along the axis; the grid layout's wins when it has one.
    float spacing = 0;

  private:
    float currentElemCheckTemp = 0; // half the pitch

  public:
    // Where the content is gliding to.
    engine::Vec3 newLerpPosition;

  private:
    bool lerping = false;

  public:
    // The share of the remaining distance covered in each frame of a glide.
    float lerpingSpeed = 0.2f;

  private:
    bool holdingRect = false; // the primary pointer is down, anywhere on the screen

  public:
    float focusedElementScale = 1;
    float unfocusedElementsScale = 0.7f;
    // The active children of the content, in child order: the carousel items.
    std::vector<engine::Object*> listOfElements;
    // True: a row scrolled sideways; false: a column scrolled up and down.
    bool horizontalList = true;
    engine::Object* backwardButton = nullptr;
    engine::Object* forwardButton = nullptr;

  private:
    bool buttonPressed = false; // the 0.4 s lock after a backward or forward press

  public:
    // The item centred, or nearest the centre.
    int currentElement = 0;
    bool playerReady = false;
    // Plays "PlayerReady" and "PlayerNotReady" for this carousel's player.
    engine::Animator* playerReadyAnimator = nullptr;
    // In single-player selection the items after which the content's first child moves to
    // the end, so that the two cards placed in the scene end up between the hands.
    std::vector<int> nativeAdIndices;
    // Extra room at each end of a row.
    int frontAndBackAdditionSize = 0;
    // Whose carousel this is: 1 or 2.
    int player = 1;
    // The item template: "HandHolder/Mask/HandObject", "SelectElementButton", "LockHolder".
    engine::TemplateRef element;
    // The PICK button under the row, if any: it reads as disabled while the item the row
    // rests on has nothing to pick (a tip card).
    engine::Object* pickButton = nullptr;

    // Fires when the object is created: builds the items and lays them out.
    void Awake() override;
    // Fires each time it becomes active and enabled: settles a carousel at rest.
    void OnEnable() override;
    // Fires every frame: pointer, settling, readiness, focus scaling, glide, buttons.
    void Update() override;
    // Fires when the application is paused (true) or back (false): settles on the way back.
    void OnApplicationPause(bool paused) override;
    // Fires when it is destroyed: the scroll view stops calling it for the wheel.
    void OnDestroy() override;

    void SetScrollRect();
    void SetLerpPositionToClosestSnapPoint();
    void BackwardButtonPressed();
    void ForwardButtonPressed();
    engine::Routine ButtonPressed();
    void SetButtonActive(engine::Object* button);
    void SetButtonInactive(engine::Object* button);

    // A tap on an item's select button: unlocks a locked hand, otherwise chooses the hand.
    void SelectElement(int index);
    // Unlocks the hand marked for unlocking, on both carousels, and saves it.
    void VideoRewarded();
    // Closes the curtain over the scene and starts "Level" behind it.
    engine::Routine LoadLevelSceneAsynchronously();

    // The keyboard's way to choose: clicks the select button of the centred item, as a tap
    // on it would. Nothing when the centred item has none.
    void PressCurrentElement();

    // scale(d): the focused scale at the centre, the unfocused one a pitch (2q) away and
    // beyond, linear in between.
    static float FocusScale(float d, float focused, float unfocused, float halfPitch);

    // Read-only views for tests and for callers that need to know.
    float HalfPitch() const { return currentElemCheckTemp; }
    bool Lerping() const { return lerping; }
    bool HoldingRect() const { return holdingRect; }
    bool ButtonLocked() const { return buttonPressed; }
    // The running load of "Level", once the curtain has started to close.
    const std::shared_ptr<engine::SceneLoadOperation>& LevelLoad() const { return levelLoad; }

  private:
    void SetCurrentElement();
    // Content position along the axis, and the scroll view's velocity along it.
    float AxisPosition() const;
    float AxisVelocity() const;
    bool InBand(size_t i, float p) const;
    bool OnAnItem() const; // the content lies in the snap band of some item
    void ScaleFocusedItems();
    void UpdateButtons();
    void UpdatePickButton();
    // Glides the row to the item of hand `index`, so that the hand picked is the one the row
    // rests on and READY is drawn over.
    void GlideToHand(int index);
    void PlayReadyMark(const char* state);
    void PlaySound(engine::AudioSource* SoundManager::*cue);
    // The backward and forward presses: glide to item `next`.
    void StepTo(int next);
    // Scroll view on the parent and grid layout on this object; logs once when missing.
    bool HasLayout();
    void BuildItems();
    engine::Object* OtherCarousel(const char* path) const;

    // This frame's fingers on this carousel: one went down (or drags the row), one is down,
    // the last one came up.
    void ReadFingers(bool& pressed, bool& held, bool& released);

    engine::ScrollView* scrollRect = nullptr;
    engine::Ref<engine::ScrollView> wheelView; // the scroll view that calls us for the wheel
    engine::GridLayoutGroup* grid = nullptr;
    bool fingerDown = false; // a finger was on this carousel in the last frame
    std::vector<engine::Ref<engine::Object>> handItems; // by hand index
    bool entering = true; // the row has not stood still since it was laid out
    bool warnedLayout = false;
    std::shared_ptr<engine::SceneLoadOperation> levelLoad;
};

void RegisterScrollRectSnapController(engine::Registry& registry);

} // namespace game
