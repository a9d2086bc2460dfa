#pragma once
// Input as the engine sees it: platform events already in reference coordinates, the
// whole-screen state of the primary pointer and of keys, and the dispatcher (the UI event
// system) that delivers presses to controls.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

enum class PointerButton : uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

struct PlatformEvent {
    enum class Type : uint8_t {
        PointerDown,
        PointerMove,
        PointerUp,
        KeyDown,
        KeyUp,
        Pause,  // focus lost, minimised, page hidden
        Resume, // focus back
        Quit,
        Wheel, // the mouse wheel (or a touchpad's two-finger scroll) over `position`
        Back,  // the system's Back: a phone's back gesture or button, the browser's Back
    };
    Type type = Type::PointerDown;
    int pointerId = 0; // mouse buttons: 0, 1, 2; fingers: 100 + finger index
    PointerButton button = PointerButton::Primary; // touches are primary
    Vec2 position;                                 // reference coordinates, y down
    char key[24] = {}; // physical key as a web KeyboardEvent.code: "KeyA", "Space", "Escape"
    // Wheel: notches turned, as a web WheelEvent's deltas: y > 0 scrolls down (towards the
    // end of a list), x > 0 to the right.
    Vec2 wheel;

    static PlatformEvent Pointer(Type t, int id, Vec2 pos,
                                 PointerButton b = PointerButton::Primary) {
        PlatformEvent e;
        e.type = t;
        e.pointerId = id;
        e.position = pos;
        e.button = b;
        return e;
    }
    static PlatformEvent Key(Type t, std::string_view code);
    static PlatformEvent Wheel(Vec2 pos, Vec2 notches) {
        PlatformEvent e;
        e.type = Type::Wheel;
        e.position = pos;
        e.wheel = notches;
        return e;
    }
    static PlatformEvent Simple(Type t) {
        PlatformEvent e;
        e.type = t;
        return e;
    }
};

constexpr int FirstFingerId = 100;

// Whole-screen input state for this frame.
class Input {
  public:
    Input() { held.reserve(16); } // every finger down at once, without regrowing mid-match
    // The primary pointer (left mouse button, or the first finger down) went down / is held /
    // went up in this frame. Button 0 only; other buttons read false.
    bool GetMouseButtonDown(int button) const { return button == 0 && primaryDown; }
    bool GetMouseButton(int button) const { return button == 0 && primaryHeld; }
    bool GetMouseButtonUp(int button) const { return button == 0 && primaryUp; }
    Vec2 PointerPosition() const { return primaryPosition; }
    int PointersHeld() const { return static_cast<int>(held.size()); }
    bool GetKeyDown(std::string_view code) const;
    bool GetKey(std::string_view code) const;
    bool GetKeyUp(std::string_view code) const;
    // Some key went down in this frame.
    bool AnyKeyDown() const { return !keysDown.empty(); }
    // The keys that went down in this frame, in the order they did.
    const std::vector<std::string>& KeysDown() const { return keysDown; }

    // Engine: folds this frame's events into the state.
    void BeginFrame(const std::vector<PlatformEvent>& events);

  private:
    struct Held {
        int id;
        Vec2 position;
    };
    std::vector<Held> held;
    int primaryId = -1;
    bool primaryDown = false, primaryHeld = false, primaryUp = false;
    Vec2 primaryPosition;
    std::vector<std::string> keysHeld, keysDown, keysUp;
};

// Delivers pointer and key events to controls; the UI layer provides it.
class InputDispatcher {
  public:
    virtual ~InputDispatcher() = default;
    virtual void Dispatch(const std::vector<PlatformEvent>& events) = 0;
};

} // namespace engine
