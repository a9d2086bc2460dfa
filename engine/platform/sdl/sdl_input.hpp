#pragma once
// The pure parts of the desktop backend's input handling, kept apart from the window so they
// can be checked without one: coordinate mapping, key names, finger and button ids.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/key_names.hpp"
#include "engine/core/math.hpp"

namespace engine {

// A window position in pixels (as SDL reports mouse positions) to reference coordinates,
// through the same letterbox the picture is drawn with.
Vec2 WindowToReference(float x, float y, int windowWidth, int windowHeight);
// SDL's finger positions are normalised to the window (0..1 on each axis).
Vec2 FingerToReference(float nx, float ny, int windowWidth, int windowHeight);

// The web KeyboardEvent.code name of a physical key ("KeyA", "Digit1", "ArrowUp", "F11"), or
// nullptr for keys the game never hears about.
const char* ScancodeToCode(SDL_Scancode scancode);

// The names the current keyboard layout gives the keys that print a character, by web code:
// `keyOf` is SDL_GetKeyFromScancode (a parameter so a test can give it a layout), and a key
// whose name is a single character of its own (on AZERTY the key at KeyQ is "a") is named
// by it. Keys that print nothing, or print what the code already says, are left out.
std::unordered_map<std::string, std::string> LayoutNames(SDL_Keycode (*keyOf)(SDL_Scancode));

// A game controller button by position, as the pad codes name it ("South", "Start", "Up"),
// or nullptr for buttons the game does not use (the guide button, paddles, touchpad).
const char* PadButtonName(SDL_GameControllerButton button);
// What the pad prints on its face buttons.
KeyNames::PadStyle PadStyleOf(SDL_GameControllerType type);

// SDL_BUTTON_LEFT / RIGHT / MIDDLE to the engine's button; false for extra buttons.
bool MouseButtonToPointer(uint8_t sdlButton, PointerButton& button, int& pointerId);

// Gives each finger on the screen a small slot for as long as it is down, so pointer ids
// (FirstFingerId + slot) stay small however large SDL's finger ids are, and a lifted finger's
// slot goes to the next finger that lands.
class FingerSlots {
  public:
    // The pointer id of a finger that just landed (an already tracked finger keeps its id).
    int Press(int64_t touchId, int64_t fingerId);
    // The pointer id of a tracked finger, or -1 if SDL never told us it landed.
    int Find(int64_t touchId, int64_t fingerId) const;
    // Frees the finger's slot; returns its pointer id, or -1 if it was not tracked.
    int Release(int64_t touchId, int64_t fingerId);
    void Clear() { slots.clear(); }
    int ActiveCount() const;

  private:
    struct Slot {
        bool used = false;
        int64_t touchId = 0;
        int64_t fingerId = 0;
    };
    std::vector<Slot> slots;
};

} // namespace engine
