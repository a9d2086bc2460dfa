#include "engine/settings/settings_text.hpp"

namespace engine {

bool IsPlain(unsigned char c) {
    return c >= '!' && c <= '~' && c != '%';
}

void AppendEscaped(std::string& out, std::string_view s) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (IsPlain(c)) {
            out += ch;
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15u];
        }
    }
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool Unescape(std::string_view token, std::string& out) {
    out.clear();
    for (size_t i = 0; i < token.size(); ++i) {
        auto c = static_cast<unsigned char>(token[i]);
        if (c == '%') {
            if (token.size() - i < 3) {
                return false;
            }
            int hi = HexValue(token[i + 1]);
            int lo = HexValue(token[i + 2]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (IsPlain(c)) {
            out += token[i];
        } else {
            return false;
        }
    }
    return true;
}

void AppendEntryLines(std::string& text, const SettingEntries& entries) {
    for (const auto& [key, value] : entries) {
        if (const int* i = std::get_if<int>(&value)) {
            text += "i ";
            AppendEscaped(text, key);
            text += ' ';
            text += std::to_string(*i);
        } else if (const std::string* s = std::get_if<std::string>(&value)) {
            text += "s ";
            AppendEscaped(text, key);
            text += ' ';
            AppendEscaped(text, *s);
        }
        text += '\n';
    }
}

} // namespace engine
