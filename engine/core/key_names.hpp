#pragma once
// What the player's keyboard calls its keys. Keys are read by position (a web
// KeyboardEvent.code such as "KeyQ" is the key left of W on any layout), so a label that says
// "Q" is wrong on an AZERTY keyboard, where that key is marked A. The backends tell this table
// the current layout (SDL's key for each scancode on the desktop, the browser's keyboard layout
// map where it has one) and whether a keyboard is known to be there at all; key labels read
// it. Main thread only; process-wide, like the keyboard.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace engine {

class KeyNames {
  public:
    // The name on the key at `code` in the current layout: "A", "Esc", "Enter", "←", "Num 0".
    // Without a layout (or for a code the layout does not name), the US name.
    static std::string Label(std::string_view code);
    // The US name of a code, as printed on a US keyboard.
    static std::string DefaultLabel(std::string_view code);

    // Letters, digits and punctuation of the current layout by code ("KeyQ" -> "a" on
    // AZERTY); names are shown upper-cased. Replaces the whole layout.
    static void SetLayout(std::unordered_map<std::string, std::string> names);
    static void ClearLayout();

    // A physical keyboard is known: the desktop has one, elsewhere a key has been pressed.
    static bool KeyboardKnown() { return State().keyboard; }
    static void SetKeyboardKnown(bool known);

    // Changes whenever a label or the keyboard's presence may have changed.
    static uint32_t Version() { return State().version; }

    // Back to no layout and no keyboard known (tests).
    static void Reset();

  private:
    struct Data {
        std::unordered_map<std::string, std::string> layout;
        bool keyboard = false;
        uint32_t version = 1;
    };
    static Data& State();
};

} // namespace engine
