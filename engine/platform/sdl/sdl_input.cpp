/*
 * Translates raw SDL input into the engine's terms: window and finger positions become reference
 * coordinates, and keys, pad buttons and mouse buttons become names or pointer ids. The free
 * functions keep no state; finger positions end in the same mapping as the mouse, and the layout
 * table is keyed by the names the scancode lookup gives. FingerSlots is the one stateful part: it
 * remembers which fingers are down, so a slot has to be released or cleared before another finger
 * can have it.
 */
#include "engine/platform/sdl/sdl_input.hpp"

#include "engine/core/draw.hpp"

namespace engine {

// Fits the letterbox anew from the window size on each call, so a resize needs no notice here. A
// window with no area gives a default Vec2 before any fitting is tried.
Vec2 WindowToReference(float x, float y, int windowWidth, int windowHeight) {
    if (windowWidth <= 0 || windowHeight <= 0) {
        return {};
    }
    Letterbox box =
        Letterbox::Fit(static_cast<float>(windowWidth), static_cast<float>(windowHeight));
    return box.ToReference({x, y});
}

// Scales the 0..1 position up to window pixels and then takes the mouse's path: nx 0.25 in a
// window 800 wide becomes x 200.
Vec2 FingerToReference(float nx, float ny, int windowWidth, int windowHeight) {
    return WindowToReference(nx * static_cast<float>(windowWidth),
                             ny * static_cast<float>(windowHeight), windowWidth, windowHeight);
}

// Walks the scancodes from A to Slash, which take in the letters, the digit row and the
// punctuation keys, asks keyOf what each one gives, and stores a printable result as UTF-8 under
// the key's web code.
std::unordered_map<std::string, std::string> LayoutNames(SDL_Keycode (*keyOf)(SDL_Scancode)) {
    std::unordered_map<std::string, std::string> names;
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_SLASH; ++sc) {
        const auto scancode = static_cast<SDL_Scancode>(sc);
        const char* code = ScancodeToCode(scancode);
        // The range also holds a key that ScancodeToCode has no name for (the non-US hash key),
        // and a null pointer cannot become a map key.
        if (code == nullptr) {
            continue;
        }
        const SDL_Keycode key = keyOf(scancode);
        // Printable keys have their character as their keycode (a Unicode code point).
        if (key <= 32 || (key & SDLK_SCANCODE_MASK) != 0 || key > 0x10FFFF) {
            // Enter (13), Escape (27), Tab (9) and space (32) fall at or below 32, keycodes made
            // from a scancode carry the mask bit, and nothing above 0x10FFFF is a Unicode code
            // point. Such keys get no entry.
            continue;
        }
        std::string utf8;
        const auto cp = static_cast<uint32_t>(key);
        // Encodes the code point in one to four UTF-8 bytes: the lead byte's high bits tell the
        // length and each later byte carries six bits. For 0xE9 (é) the bytes are 0xC0 | 3 = 0xC3
        // and 0x80 | 0x29 = 0xA9.
        if (cp < 0x80) {
            utf8 += static_cast<char>(cp);
        } else if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | (cp >> 6));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Three bytes: 0x20AC (the euro sign) becomes 0xE2, 0x82, 0xAC.
            utf8 += static_cast<char>(0xE0 | (cp >> 12));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (cp >> 18));
            utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        }
        names[code] = utf8;
    }
    return names;
}

// Tries four contiguous runs by subtraction first, then a switch for the keys that stand alone.
// The results are string literals or null, so a caller may keep the pointer and must not free it.
const char* ScancodeToCode(SDL_Scancode scancode) {
    // Letters and digits are contiguous in SDL's scancode order.
    static const char* const letters[26] = {"KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG",
                                            "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM", "KeyN",
                                            "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU",
                                            "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ"};
    // SDL orders the digit row 1..9 then 0.
    static const char* const digits[10] = {"Digit1", "Digit2", "Digit3", "Digit4", "Digit5",
                                           "Digit6", "Digit7", "Digit8", "Digit9", "Digit0"};
    // SDL numbers F1 to F12 in one run; F13 and up sit elsewhere and end in the null default.
    static const char* const functionKeys[12] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                 "F7", "F8", "F9", "F10", "F11", "F12"};
    // Same order as the digit row, so SDL_SCANCODE_KP_0 lands on index 9, Numpad0.
    static const char* const keypadDigits[10] = {"Numpad1", "Numpad2", "Numpad3", "Numpad4",
                                                 "Numpad5", "Numpad6", "Numpad7", "Numpad8",
                                                 "Numpad9", "Numpad0"};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return letters[scancode - SDL_SCANCODE_A];
    }
    // The upper bound is 0, not 9, because 0 comes last in the run: its index is 9, Digit0.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return digits[scancode - SDL_SCANCODE_1];
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return functionKeys[scancode - SDL_SCANCODE_F1];
    }
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_0) {
        return keypadDigits[scancode - SDL_SCANCODE_KP_1];
    }
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
        return "Enter";
    case SDL_SCANCODE_ESCAPE:
        return "Escape";
    case SDL_SCANCODE_BACKSPACE:
        return "Backspace";
    case SDL_SCANCODE_TAB:
        return "Tab";
    case SDL_SCANCODE_SPACE:
        return "Space";
    case SDL_SCANCODE_MINUS:
        return "Minus";
    case SDL_SCANCODE_EQUALS:
        return "Equal";
    case SDL_SCANCODE_LEFTBRACKET:
        return "BracketLeft";
    case SDL_SCANCODE_RIGHTBRACKET:
        return "BracketRight";
    case SDL_SCANCODE_BACKSLASH:
        return "Backslash";
    case SDL_SCANCODE_SEMICOLON:
        return "Semicolon";
    case SDL_SCANCODE_APOSTROPHE:
        return "Quote";
    case SDL_SCANCODE_GRAVE:
        return "Backquote";
    case SDL_SCANCODE_COMMA:
        return "Comma";
    case SDL_SCANCODE_PERIOD:
        return "Period";
    case SDL_SCANCODE_SLASH:
        return "Slash";
    case SDL_SCANCODE_CAPSLOCK:
        return "CapsLock";
    case SDL_SCANCODE_PRINTSCREEN:
        return "PrintScreen";
    case SDL_SCANCODE_PAUSE:
        return "Pause";
    case SDL_SCANCODE_INSERT:
        return "Insert";
    case SDL_SCANCODE_HOME:
        return "Home";
    case SDL_SCANCODE_PAGEUP:
        return "PageUp";
    case SDL_SCANCODE_DELETE:
        return "Delete";
    case SDL_SCANCODE_END:
        return "End";
    case SDL_SCANCODE_PAGEDOWN:
        return "PageDown";
    case SDL_SCANCODE_RIGHT:
        return "ArrowRight";
    case SDL_SCANCODE_LEFT:
        return "ArrowLeft";
    case SDL_SCANCODE_DOWN:
        return "ArrowDown";
    case SDL_SCANCODE_UP:
        return "ArrowUp";
    case SDL_SCANCODE_KP_ENTER:
        return "NumpadEnter";
    case SDL_SCANCODE_KP_PLUS:
        return "NumpadAdd";
    case SDL_SCANCODE_KP_MINUS:
        return "NumpadSubtract";
    case SDL_SCANCODE_KP_MULTIPLY:
        return "NumpadMultiply";
    case SDL_SCANCODE_KP_DIVIDE:
        return "NumpadDivide";
    case SDL_SCANCODE_KP_PERIOD:
        return "NumpadDecimal";
    case SDL_SCANCODE_LCTRL:
        return "ControlLeft";
    case SDL_SCANCODE_LSHIFT:
        return "ShiftLeft";
    case SDL_SCANCODE_LALT:
        return "AltLeft";
    case SDL_SCANCODE_LGUI:
        return "MetaLeft";
    case SDL_SCANCODE_RCTRL:
        return "ControlRight";
    case SDL_SCANCODE_RSHIFT:
        return "ShiftRight";
    case SDL_SCANCODE_RALT:
        return "AltRight";
    case SDL_SCANCODE_RGUI:
        return "MetaRight";
    default:
        return nullptr;
    }
}

// Face buttons are named by their place in the Xbox layout, where A is at the bottom and so South.
const char* PadButtonName(SDL_GameControllerButton button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return "South";
    case SDL_CONTROLLER_BUTTON_B:
        return "East";
    case SDL_CONTROLLER_BUTTON_X:
        return "West";
    case SDL_CONTROLLER_BUTTON_Y:
        return "North";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return "L1";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return "R1";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        return "L3";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        return "R3";
    case SDL_CONTROLLER_BUTTON_START:
        return "Start";
    case SDL_CONTROLLER_BUTTON_BACK:
        return "Select";
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return "Up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return "Down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return "Left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return "Right";
    default:
        return nullptr;
    }
}

// A type not listed, an unknown pad included, gets the Xbox style, so there is no failure result
// to handle.
KeyNames::PadStyle PadStyleOf(SDL_GameControllerType type) {
    switch (type) {
    case SDL_CONTROLLER_TYPE_PS3:
    case SDL_CONTROLLER_TYPE_PS4:
    case SDL_CONTROLLER_TYPE_PS5:
        return KeyNames::PadStyle::PlayStation;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        return KeyNames::PadStyle::Nintendo;
    default:
        return KeyNames::PadStyle::Xbox;
    }
}

// On false neither output is written, so check the result before reading them. On true pointerId
// is the numeric value of the chosen PointerButton.
bool MouseButtonToPointer(uint8_t sdlButton, PointerButton& button, int& pointerId) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        button = PointerButton::Primary;
        break;
    case SDL_BUTTON_RIGHT:
        button = PointerButton::Secondary;
        break;
    case SDL_BUTTON_MIDDLE:
        button = PointerButton::Middle;
        break;
    default:
        return false;
    }
    pointerId = static_cast<int>(button);
    return true;
}

// Takes the lowest free slot and grows the list only when all are in use. With fingers in slots 0
// and 1, lifting the first and landing another gives the newcomer FirstFingerId + 0, while the
// second keeps FirstFingerId + 1.
int FingerSlots::Press(int64_t touchId, int64_t fingerId) {
    int existing = Find(touchId, fingerId);
    if (existing >= 0) {
        return existing;
    }
    size_t index = 0;
    while (index < slots.size() && slots[index].used) {
        ++index;
    }
    if (index == slots.size()) {
        slots.emplace_back();
    }
    slots[index] = {true, touchId, fingerId};
    return FirstFingerId + static_cast<int>(index);
}

// Tests used as well as both ids, because Release leaves the old ids in a freed slot.
int FingerSlots::Find(int64_t touchId, int64_t fingerId) const {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].used && slots[i].touchId == touchId && slots[i].fingerId == fingerId) {
            return FirstFingerId + static_cast<int>(i);
        }
    }
    return -1;
}

int FingerSlots::Release(int64_t touchId, int64_t fingerId) {
    int id = Find(touchId, fingerId);
    if (id >= 0) {
        // Only the flag is cleared: erasing the entry would shift the later slots and change the
        // ids of fingers still down.
        slots[static_cast<size_t>(id - FirstFingerId)].used = false;
    }
    return id;
}

// Counts the flags because slots.size() does not shrink when fingers lift.
int FingerSlots::ActiveCount() const {
    int n = 0;
    for (const auto& s : slots) {
        n += s.used ? 1 : 0;
    }
    return n;
}

} // namespace engine
