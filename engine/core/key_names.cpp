/*
 * Turns key and pad codes into the text shown on screen, and checks which codes are recognised.
 * One process-wide Data record holds the keyboard layout, the pad style of each player and a
 * version counter; the setters write it and Label reads it. Label tries a pad code first, then the
 * layout's name, then the US name. Setters raise the version only when a value really changes, so
 * code that caches labels can compare Version() and rebuild only when needed. Nothing locks the
 * record.
 */
#include "engine/core/key_names.hpp"

#include <utility>

namespace engine {

namespace {

// Upper case for the ASCII letters and the common Latin-1 ones a layout puts on its keys
// (é, à, ç, ö, ñ ...), which in UTF-8 are two bytes starting 0xC3.
std::string Upper(std::string s) {
    // ASCII letters are one byte and never occur inside a multi-byte UTF-8 character, so going
    // byte by byte can't corrupt other text.
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            s[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < s.size()) {
            auto next = static_cast<unsigned char>(s[i + 1]);
            // In this block capitals sit 0x20 below their small letters: é is C3 A9 and becomes C3
            // 89, É. B7 is the division sign, not a letter, and BF (ÿ) is left out because its
            // capital lies outside the block.
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
                s[i + 1] = static_cast<char>(next - 0x20);
            }
            // Steps over the second byte, so it isn't examined as a character of its own.
            ++i;
        }
    }
    return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

} // namespace

KeyNames::Data& KeyNames::State() {
    // Built on the first call, so it is ready even if another static initialiser asks for a label.
    static Data data;
    return data;
}

std::string KeyNames::DefaultLabel(std::string_view code) {
    if (StartsWith(code, "Key") && code.size() == 4) {
        return std::string(code.substr(3));
    }
    if (StartsWith(code, "Digit") && code.size() == 6) {
        return std::string(code.substr(5));
    }
    if (code == "NumpadEnter") {
        return "Num Enter";
    }
    // The length test admits one character after the prefix: "Numpad5" gives "Num 5", while
    // "NumpadAdd" falls through and comes back unchanged.
    if (StartsWith(code, "Numpad") && code.size() == 7) {
        return "Num " + std::string(code.substr(6));
    }
    struct Named {
        std::string_view code, label;
    };
    static constexpr Named named[] = {
        {"Escape", "Esc"},  {"Enter", "Enter"},     {"Space", "Space"},      {"Tab", "Tab"},
        {"Backspace", "⌫"}, {"ArrowLeft", "←"},     {"ArrowRight", "→"},     {"ArrowUp", "↑"},
        {"ArrowDown", "↓"}, {"PageUp", "PgUp"},     {"PageDown", "PgDn"},    {"Home", "Home"},
        {"End", "End"},     {"ShiftLeft", "Shift"}, {"ShiftRight", "Shift"}, {"Minus", "-"},
        {"Equal", "="},     {"BracketLeft", "["},   {"BracketRight", "]"},   {"Semicolon", ";"},
        {"Quote", "'"},     {"Backquote", "`"},     {"Backslash", "\\"},     {"Comma", ","},
        {"Period", "."},    {"Slash", "/"},
    };
    for (const Named& n : named) {
        if (n.code == code) {
            return std::string(n.label);
        }
    }
    return std::string(code); // F1..F12 and the rest read well as they are
}

bool KeyNames::IsKnownCode(std::string_view code) {
    static const char* const named[] = {
        "Enter",         "Escape",         "Backspace",      "Tab",
        "Space",         "Minus",          "Equal",          "BracketLeft",
        "BracketRight",  "Backslash",      "Semicolon",      "Quote",
        "Backquote",     "Comma",          "Period",         "Slash",
        "CapsLock",      "PrintScreen",    "ScrollLock",     "Pause",
        "Insert",        "Home",           "PageUp",         "Delete",
        "End",           "PageDown",       "ArrowRight",     "ArrowLeft",
        "ArrowDown",     "ArrowUp",        "NumLock",        "NumpadEnter",
        "NumpadAdd",     "NumpadSubtract", "NumpadMultiply", "NumpadDivide",
        "NumpadDecimal", "NumpadEqual",    "ControlLeft",    "ShiftLeft",
        "AltLeft",       "MetaLeft",       "ControlRight",   "ShiftRight",
        "AltRight",      "MetaRight",      "ContextMenu",    "IntlBackslash"};
    for (const char* n : named) {
        if (code == n) {
            return true;
        }
    }
    // Accepts the prefix followed by one or two digits whose value lies in low..high. "F12" builds
    // 1, then 12, and passes 1..24; "Digit10" has the right shape but fails 0..9.
    auto numbered = [&](std::string_view prefix, int low, int high) {
        if (code.substr(0, prefix.size()) != prefix || code.size() == prefix.size() ||
            code.size() > prefix.size() + 2) {
            return false;
        }
        std::string_view digits = code.substr(prefix.size());
        // Each number has one spelling: "F5" is known, "F05" is not.
        if (digits.size() == 2 && digits[0] == '0') {
            return false;
        }
        int n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return false;
            }
            n = n * 10 + (c - '0');
        }
        return n >= low && n <= high;
    };
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
        return true;
    }
    return numbered("Digit", 0, 9) || numbered("Numpad", 0, 9) || numbered("F", 1, 24) ||
           IsPadCode(code);
}

bool KeyNames::SplitPadCode(std::string_view code, int& player, std::string_view& button) {
    // Five characters are the least that leaves a button name after "Pad1". The button isn't
    // checked here, and on false the outputs keep their old values.
    if (code.size() < 5 || !StartsWith(code, "Pad") || (code[3] != '1' && code[3] != '2')) {
        return false;
    }
    player = code[3] - '0';
    // A view into the caller's text, valid only as long as that text is.
    button = code.substr(4);
    return true;
}

bool KeyNames::IsPadCode(std::string_view code) {
    int player = 0;
    std::string_view button;
    if (!SplitPadCode(code, player, button)) {
        return false;
    }
    // The button must match by exact name, so "Pad1Foo" splits but isn't a pad code.
    static constexpr std::string_view buttons[] = {"South", "East", "West", "North", "L1",
                                                   "R1",    "L3",   "R3",   "Start", "Select",
                                                   "Up",    "Down", "Left", "Right"};
    for (std::string_view b : buttons) {
        if (b == button) {
            return true;
        }
    }
    return false;
}

std::string_view KeyNames::PadKeyEquivalent(std::string_view code) {
    int player = 0;
    std::string_view button;
    if (!SplitPadCode(code, player, button)) {
        return {};
    }
    struct Equivalent {
        std::string_view button, key;
    };
    static constexpr Equivalent table[] = {
        {"Up", "ArrowUp"},  {"Down", "ArrowDown"}, {"Left", "ArrowLeft"}, {"Right", "ArrowRight"},
        {"South", "Enter"}, {"East", "Escape"},    {"Start", "Escape"},
    };
    // The player is ignored, so both pads yield the same keys; the result points to a literal and
    // never dangles.
    for (const Equivalent& e : table) {
        if (e.button == button) {
            return e.key;
        }
    }
    return {};
}

void KeyNames::SetPad(int player, PadStyle style) {
    if (player < 1 || player > 2) {
        return;
    }
    Data& d = State();
    if (d.pads[player - 1] != style) {
        d.pads[player - 1] = style;
        // AnyPad reads the array just written, so this has to follow the assignment. When the last
        // pad goes, the in-use flag goes with it.
        if (!AnyPad()) {
            d.padInUse = false;
        }
        ++d.version;
    }
}

KeyNames::PadStyle KeyNames::Pad(int player) {
    return player < 1 || player > 2 ? PadStyle::None : State().pads[player - 1];
}

void KeyNames::SetPadInUse(bool inUse) {
    Data& d = State();
    if (d.padInUse != inUse) {
        d.padInUse = inUse;
        ++d.version;
    }
}

std::string KeyNames::Label(std::string_view code) {
    const Data& d = State();
    int player = 0;
    std::string_view button;
    if (SplitPadCode(code, player, button)) {
        const PadStyle style = d.pads[player - 1];
        // Face buttons by position: South, East, West, North.
        static constexpr std::string_view xbox[4] = {"A", "B", "X", "Y"};
        static constexpr std::string_view playStation[4] = {"✕", "○", "□", "△"};
        static constexpr std::string_view nintendo[4] = {"B", "A", "Y", "X"};
        static constexpr std::string_view faces[4] = {"South", "East", "West", "North"};
        for (int i = 0; i < 4; ++i) {
            if (button == faces[i]) {
                // None falls to the Xbox names, so a pad code still has a label with no pad
                // connected. Index i is shared by all the tables: South on a Nintendo pad is i = 0
                // and gives "B".
                const auto& names = style == PadStyle::PlayStation ? playStation
                                    : style == PadStyle::Nintendo  ? nintendo
                                                                   : xbox;
                return std::string(names[i]);
            }
        }
        struct Named {
            std::string_view button, label;
        };
        static constexpr Named named[] = {
            {"Up", "↑"},  {"Down", "↓"}, {"Left", "←"}, {"Right", "→"}, {"L1", "LB"},
            {"R1", "RB"}, {"L3", "LS"},  {"R3", "RS"},  {"Start", "☰"}, {"Select", "Back"},
        };
        for (const Named& n : named) {
            if (n.button == button) {
                // The table holds the Xbox wording; the branches below replace only what differs,
                // and the rest, such as the arrows, drops to the common return.
                if (style == PadStyle::PlayStation) {
                    if (n.button == "L1" || n.button == "R1" || n.button == "L3" ||
                        n.button == "R3") {
                        return std::string(n.button);
                    }
                    if (n.button == "Select") {
                        return "Share";
                    }
                } else if (style == PadStyle::Nintendo) {
                    if (n.button == "L1" || n.button == "R1") {
                        return n.button == "L1" ? "L" : "R";
                    }
                    if (n.button == "Start" || n.button == "Select") {
                        return n.button == "Start" ? "+" : "−";
                    }
                }
                return std::string(n.label);
            }
        }
        return std::string(button);
    }
    auto it = d.layout.find(std::string(code));
    // An empty layout name counts as missing, so the key gets its US name rather than a blank
    // label.
    if (it != d.layout.end() && !it->second.empty()) {
        return Upper(it->second);
    }
    return DefaultLabel(code);
}

void KeyNames::SetLayout(std::unordered_map<std::string, std::string> names) {
    Data& d = State();
    // Reporting the same layout again costs a comparison but no version change.
    if (d.layout != names) {
        d.layout = std::move(names);
        ++d.version;
    }
}

void KeyNames::ClearLayout() {
    SetLayout({});
}

void KeyNames::SetKeyboardKnown(bool known) {
    Data& d = State();
    if (d.keyboard != known) {
        d.keyboard = known;
        ++d.version;
    }
}

void KeyNames::Reset() {
    Data& d = State();
    d.layout.clear();
    d.keyboard = false;
    d.padInUse = false;
    d.pads[0] = d.pads[1] = PadStyle::None;
    // Raised without a comparison and never set back to 1, so a version remembered from just
    // before the reset won't match.
    ++d.version;
}

} // namespace engine
