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
    // A code a keyboard or a pad can send: "KeyA".."KeyZ", "Digit0".., "Numpad0".., "F1".."F24",
    // the named keys ("Space", "Escape", "ArrowLeft", "ShiftLeft" ...) and the pads' codes.
    static bool IsKnownCode(std::string_view code);

    // Letters, digits and punctuation of the current layout by code ("KeyQ" -> "a" on
    // AZERTY); names are shown upper-cased. Replaces the whole layout.
    static void SetLayout(std::unordered_map<std::string, std::string> names);
    static void ClearLayout();

    // A physical keyboard is known: the desktop has one, elsewhere a key has been pressed.
    static bool KeyboardKnown() { return State().keyboard; }
    static void SetKeyboardKnown(bool known);

    // Game pads. A pad's buttons arrive as codes of their own, "Pad1South" .. "Pad2Start":
    // "Pad" and the player it plays for, then the button by position (South, East, West,
    // North, the shoulders L1/R1, the sticks' clicks L3/R3, Start, Select, Up/Down/Left/Right
    // for the d-pad), whatever the pad prints on it.
    // What a pad prints on its face buttons.
    enum class PadStyle : uint8_t { None, Xbox, PlayStation, Nintendo };
    // `player` 1 or 2; None: no pad plays for that player now.
    static void SetPad(int player, PadStyle style);
    static PadStyle Pad(int player);
    static bool AnyPad() { return Pad(1) != PadStyle::None || Pad(2) != PadStyle::None; }
    // The last button or key pressed was a pad's: key labels show the pads' glyphs.
    static bool PadInUse() { return State().padInUse; }
    static void SetPadInUse(bool inUse);
    // A pad code's player (1, 2) and button ("South"); false for any other code.
    static bool SplitPadCode(std::string_view code, int& player, std::string_view& button);
    // A code a pad sends ("Pad2North"), with a button it has.
    static bool IsPadCode(std::string_view code);
    // What a menu hears from a pad button the screen has no binding for: the d-pad is the
    // arrows, South (A on an Xbox pad) is Enter, East is Escape (back) and Start is Escape
    // (pause, and on a pop-up its close). Empty for the rest.
    static std::string_view PadKeyEquivalent(std::string_view code);

    // Changes whenever a label or the keyboard's presence may have changed.
    static uint32_t Version() { return State().version; }

    // Back to no layout and no keyboard known (tests).
    static void Reset();

  private:
    struct Data {
        std::unordered_map<std::string, std::string> layout;
        bool keyboard = false;
        bool padInUse = false;
        PadStyle pads[2] = {PadStyle::None, PadStyle::None};
        uint32_t version = 1;
    };
    static Data& State();
};

} // namespace engine
