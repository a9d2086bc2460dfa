#include "engine/core/key_names.hpp"

#include <utility>

namespace engine {

namespace {

// Upper case for the ASCII letters and the common Latin-1 ones a layout puts on its keys
// (é, à, ç, ö, ñ ...), which in UTF-8 are two bytes starting 0xC3.
std::string Upper(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            s[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < s.size()) {
            auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
                s[i + 1] = static_cast<char>(next - 0x20);
            }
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
    if (StartsWith(code, "Numpad") && code.size() == 7) {
        return "Num " + std::string(code.substr(6));
    }
    struct Named {
        std::string_view code, label;
    };
    static constexpr Named named[] = {
        {"Escape", "Esc"},      {"Enter", "Enter"},     {"Space", "Space"},
        {"Tab", "Tab"},         {"Backspace", "⌫"},     {"ArrowLeft", "←"},
        {"ArrowRight", "→"},    {"ArrowUp", "↑"},       {"ArrowDown", "↓"},
        {"PageUp", "PgUp"},     {"PageDown", "PgDn"},   {"Home", "Home"},
        {"End", "End"},         {"ShiftLeft", "Shift"}, {"ShiftRight", "Shift"},
        {"Minus", "-"},         {"Equal", "="},         {"BracketLeft", "["},
        {"BracketRight", "]"},  {"Semicolon", ";"},     {"Quote", "'"},
        {"Backquote", "`"},     {"Backslash", "\\"},    {"Comma", ","},
        {"Period", "."},        {"Slash", "/"},
    };
    for (const Named& n : named) {
        if (n.code == code) {
            return std::string(n.label);
        }
    }
    return std::string(code); // F1..F12 and the rest read well as they are
}

std::string KeyNames::Label(std::string_view code) {
    const Data& d = State();
    auto it = d.layout.find(std::string(code));
    if (it != d.layout.end() && !it->second.empty()) {
        return Upper(it->second);
    }
    return DefaultLabel(code);
}

void KeyNames::SetLayout(std::unordered_map<std::string, std::string> names) {
    Data& d = State();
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
    ++d.version;
}

} // namespace engine
