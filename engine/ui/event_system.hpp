#pragma once
// The UI event system: turns the frame's platform events into presses, releases, clicks and
// drags on controls, keeps the keyboard selection, and delivers key-map presses. Every
// pointer id is its own press, so two fingers that land in the same frame press two controls
// in that frame. Install it with engine.SetInputDispatcher(&eventSystem).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/input.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"

namespace engine {

class Component;
class Engine;
class Selectable;

struct PointerEventData {
    int pointerId = 0;
    PointerButton button = PointerButton::Primary;
    Vec2 position;      // now, reference screen
    Vec2 pressPosition; // where it went down
    Vec2 delta;         // since this pointer's previous event
    Vec2 scroll;        // wheel notches (OnScroll): y > 0 towards the end of a list
    bool dragging = false;
    bool fromKey = false; // a key-map press: no real pointer behind it
};

// Implemented by components that take pointer events, next to Component:
//   class Foo : public Component, public PointerHandler { Foo() : PointerHandler(this) {} };
// There is no RTTI, so each handler enters itself in a table under its component when it is
// constructed; the event system finds handlers by walking up from what was hit.
class PointerHandler {
  public:
    PointerHandler(const PointerHandler&) = delete;
    PointerHandler& operator=(const PointerHandler&) = delete;

    // Presses go to the nearest handler above the hit that wants them right now (a
    // non-interactable control does not, so it never hears about them).
    virtual bool WantsPointer() const { return true; }
    // Drags go to the nearest handler above the press that wants them (scroll views).
    virtual bool WantsDrag() const { return false; }
    // The wheel goes to the nearest handler under the mouse that wants it.
    virtual bool WantsScroll() const { return false; }
    virtual void OnScroll(const PointerEventData&) {}

    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    // Released over the same control it went down on.
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnPointerEnter(const PointerEventData&) {}
    virtual void OnPointerExit(const PointerEventData&) {}
    // A press landed somewhere below a drag handler; a drag may follow.
    virtual void OnInitializePotentialDrag(const PointerEventData&) {}
    virtual void OnBeginDrag(const PointerEventData&) {}
    virtual void OnDrag(const PointerEventData&) {}
    virtual void OnEndDrag(const PointerEventData&) {}

    Component* HandlerComponent() const { return self; }
    uint64_t HandlerSerial() const { return serial; }
    // The handler part of a component, or nullptr when it has none.
    static PointerHandler* Of(const Component* c);

  protected:
    explicit PointerHandler(Component* component);
    virtual ~PointerHandler();

  private:
    Component* self;
    uint64_t serial;
};

class EventSystem : public InputDispatcher {
  public:
    explicit EventSystem(Engine& engine);
    ~EventSystem() override;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // The event system of an engine (the one made last), or nullptr.
    static EventSystem* For(const Engine& engine);

    void Dispatch(const std::vector<PlatformEvent>& events) override;

    // Keyboard selection: arrows and Tab move it, Enter/Space/NumpadEnter submit it.
    Object* CurrentSelected() const { return currentSelected.Get(); }
    void SetSelected(Object* o);
    // The selection was moved by the keyboard (arrows, Tab), so its control shows the focus
    // ring; a tap that selects a control shows none.
    bool SelectedByKeyboard() const { return selectedByKeyboard && CurrentSelected(); }

    // The topmost raycast target under a reference-screen point, or nullptr.
    Component* Raycast(Vec2 screen);
    // The handler a press on `o` goes to (walking up), or nullptr.
    static PointerHandler* PressHandlerFor(Object* o);
    static PointerHandler* DragHandlerFor(Object* o);
    // Whether a tap somewhere on `o` would reach `handler` right now: nothing drawn above
    // it (a pop-up's dim layer, a curtain, a click blocker) takes the press first. Keys and
    // the keyboard selection obey the same rule, so a key only acts on what a finger could.
    bool Reachable(Object* o, const PointerHandler* handler);

    bool IsPointerDown(int pointerId) const;
    int PointersDown() const { return static_cast<int>(pointers.size()); }
    // A finger or mouse button (not a key) is down that was pressed on `handler`: it took the
    // press, or it takes the drag of that press. Each of two players' scroll views, say,
    // answers only the fingers on it.
    bool HeldOn(const Component* handler) const;
    // Such a press went down in this frame (it may have come up again in the same frame).
    bool PressedOnThisFrame(const Component* handler) const;

    // Movement from the press point beyond this many reference pixels turns a press into a
    // drag (when something above the press takes drags).
    float dragThreshold = 10;

    // Key-map presses use pointer ids from here up.
    static constexpr int FirstKeyPointerId = 1000;

  private:
    // A handler remembered across events; turns null when its component is gone, inactive
    // or disabled.
    struct HandlerRef {
        Component* component = nullptr;
        uint64_t serial = 0;
        HandlerRef() = default;
        explicit HandlerRef(PointerHandler* h);
        PointerHandler* Get() const;
    };
    struct Pointer {
        int id = 0;
        PointerButton button = PointerButton::Primary;
        Vec2 position, pressPosition;
        HandlerRef press; // took OnPointerDown; owed OnPointerUp
        HandlerRef drag;  // takes the drag once the pointer moves far enough
        bool dragging = false;
        std::string key; // non-empty: a key-map press
        int downFrame = -1;
    };

    void PointerDown(const PlatformEvent& e);
    void PointerMove(const PlatformEvent& e);
    void PointerUp(const PlatformEvent& e);
    void Wheel(const PlatformEvent& e);
    // Page Up/Down, Home/End and the up/down arrows move the top scrollable list that a
    // finger could reach; false when there is none.
    bool ScrollFromKeys(std::string_view key);
    void KeyDown(std::string_view key);
    void KeyUp(std::string_view key);
    // The system's Back is Escape: it pauses a match, closes the top pop-up, goes back a
    // screen. Where Escape presses nothing on the engine's home scene, the player is leaving
    // the game (Engine::leaveGame).
    void Back();
    // A key or a pad button as the screen hears it (a pad button without a binding of its
    // own already turned into its key).
    void Press(std::string_view key);
    void Lift(std::string_view key);
    bool BoundInKeyMaps(std::string_view key);
    void CancelAll();
    void UpdateHover();
    // Ends a press: the release, the click when `click` and it ended over the control, and
    // the end of its drag.
    void Release(const Pointer& p, bool click, Vec2 delta);
    bool PressFromKeyMaps(std::string_view key, bool repeat);
    void Navigate(Vec2 direction);
    void NavigateTab(bool backwards);
    void SelectFromKeyboard(Object* o);
    // Active, interactable controls that a tap could reach, in scene order.
    std::vector<Selectable*> ReachableSelectables();
    void Submit();
    Pointer* Find(int id);
    static PointerEventData Data(const Pointer& p, Vec2 delta);
    int NextKeyPointerId() const;

    Engine& engine;
    std::vector<Pointer> pointers;
    // What the presses of this frame went down on, for PressedOnThisFrame.
    std::vector<const Component*> pressedThisFrame;
    int pressedFrame = -1;
    Ref<Object> currentSelected;
    bool selectedByKeyboard = false;
    std::vector<std::string> keysHeld;
    // What the last key-map press went down on, and how many there were (for Back).
    std::string lastKeyMapTarget;
    unsigned keyMapPresses = 0;
    // Pad buttons held down as the key they stood for when pressed, so their release lifts
    // that key even if the screen changed under them.
    std::vector<std::pair<std::string, std::string>> padsAsKeys;
    HandlerRef hover; // under the mouse
    Vec2 mousePosition;
    bool mouseMoved = false;
};

} // namespace engine
