/*
 * Turns a settings table into lines of text and back. Writing escapes each key and value, so a
 * space can only be a separator and a line break can only end an entry. Reading reverses this: a
 * line is split on spaces, its fields are unescaped and checked against the size limits, and the
 * entry is added to the caller's table. Salvaging runs that same decoder line by line and collects
 * its complaints instead of stopping at the first.
 */
#include "engine/settings/settings_text.hpp"

#include <charconv>
#include <system_error>

namespace engine {

bool IsPlain(unsigned char c) {
    return c >= '!' && c <= '~' && c != '%';
}

void AppendEscaped(std::string& out, std::string_view s) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (char ch : s) {
        // Where char is signed, a byte above 127 would be negative and the shift below would index
        // before the start of Hex.
        auto c = static_cast<unsigned char>(ch);
        if (IsPlain(c)) {
            out += ch;
        } else {
            out += '%';
            // High digit first: a space, byte 32, gives 2 and 0, so "%20".
            out += Hex[c >> 4];
            out += Hex[c & 15u];
        }
    }
}

// Lowercase digits are accepted too, though AppendEscaped writes uppercase ones.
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

// On failure `out` keeps the bytes decoded so far, so callers must not use it.
bool Unescape(std::string_view token, std::string& out) {
    out.clear();
    for (size_t i = 0; i < token.size(); ++i) {
        auto c = static_cast<unsigned char>(token[i]);
        if (c == '%') {
            // An escape needs three characters counting the '%': "a%4" has two left at i = 1 and
            // is refused before the reads below pass the end.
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

std::string ShownKey(const std::string& key) {
    constexpr size_t Shown = 48;
    std::string shown;
    // Cut before escaping, so no escape is split; 48 bytes can still show as up to 144 characters.
    AppendEscaped(shown, std::string_view(key).substr(0, Shown));
    if (key.size() > Shown) {
        shown += "...";
    }
    return shown;
}

// The views point into the text behind `line`, which must outlive them. An entry with an empty
// string value ends in a space, so it still yields three fields, the last one empty.
std::vector<std::string_view> SplitOnSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

namespace {

bool ParseWholeInt(std::string_view token, int& value) {
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value);
    // from_chars stops at the first character it can't use, so "12x" parses as 12 with `ptr` short
    // of `end`; comparing them refuses it.
    return !token.empty() && ec == std::errc() && ptr == end;
}

constexpr std::string_view HeaderLine = "flinch-settings 1";

} // namespace

std::string DecodeEntryLine(std::string_view line, SettingEntries& out) {
    std::vector<std::string_view> fields = SplitOnSpaces(line);
    if (fields.size() != 3 || (fields[0] != "i" && fields[0] != "s")) {
        return "is not an 'i' or 's' entry";
    }
    std::string key;
    if (!Unescape(fields[1], key)) {
        return "has a badly escaped key";
    }
    // The limit applies to the unescaped bytes, as it is the key itself that is stored.
    if (key.size() > MaxSettingsKeyBytes) {
        return "has a key longer than " + std::to_string(MaxSettingsKeyBytes) + " bytes";
    }
    // Checked before the value is parsed, so a repeat leaves the earlier entry untouched.
    if (out.count(key) != 0) {
        return "repeats the key '" + ShownKey(key) + "'";
    }
    if (fields[0] == "i") {
        int value = 0;
        if (!ParseWholeInt(fields[2], value)) {
            return "has no int value for '" + ShownKey(key) + "'";
        }
        out.emplace(std::move(key), value);
        return {};
    }
    std::string value;
    if (!Unescape(fields[2], value)) {
        return "has a badly escaped value for '" + ShownKey(key) + "'";
    }
    if (value.size() > MaxSettingsValueBytes) {
        return "has a value longer than " + std::to_string(MaxSettingsValueBytes) + " bytes";
    }
    out.emplace(std::move(key), std::move(value));
    return {};
}

void SalvageEntries(std::string_view text, SettingEntries& out, std::vector<std::string>& dropped) {
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        size_t end = text.find('\n');
        // Without a line break `end` is npos, and substr then takes all that remains.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if ((lineNumber == 1 && line == HeaderLine) || line.substr(0, 4) == "end ") {
            continue;
        }
        if (end == std::string_view::npos) {
            dropped.push_back("line " + std::to_string(lineNumber) + " is cut short");
            break;
        }
        std::string why = DecodeEntryLine(line, out);
        if (!why.empty()) {
            dropped.push_back("line " + std::to_string(lineNumber) + " " + why);
        }
    }
}

std::string DroppedList(const std::vector<std::string>& dropped) {
    constexpr size_t Shown = 5;
    std::string list;
    for (size_t i = 0; i < dropped.size() && i < Shown; ++i) {
        list += (i == 0 ? "" : "; ") + dropped[i];
    }
    if (dropped.size() > Shown) {
        // With 7 dropped lines, five are listed and this adds "; and 2 more lines".
        list += "; and " + std::to_string(dropped.size() - Shown) + " more lines";
    }
    return list;
}

} // namespace engine
