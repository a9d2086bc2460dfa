/*
 * Turns colour text into a Color, either by decoding the hex digits after a '#' or by looking the
 * text up in a fixed table of names. The same table is handed out as a view, so listing and
 * parsing agree. The data is constant, so calls need no set-up.
 */
#include "engine/core/color_names.hpp"

#include <array>

namespace engine {

namespace {

constexpr float K = 1.0f / 255.0f;

constexpr std::array<NamedColor, 22> Table = {{
    {"white", {1, 1, 1, 1}},
    {"black", {0, 0, 0, 1}},
    {"red", {1, 0, 0, 1}},
    {"green", {0, 0.5f, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"yellow", {1, 0.92f, 0.016f, 1}},
    {"orange", {1, 0.65f, 0, 1}},
    {"grey", {0.5f, 0.5f, 0.5f, 1}},
    {"aqua", {0, 1, 1, 1}},
    {"cyan", {0, 1, 1, 1}},
    {"brown", {165 * K, 42 * K, 42 * K, 1}},
    {"darkblue", {0, 0, 160 * K, 1}},
    {"fuchsia", {1, 0, 1, 1}},
    {"magenta", {1, 0, 1, 1}},
    {"lightblue", {173 * K, 216 * K, 230 * K, 1}},
    {"lime", {0, 1, 0, 1}},
    {"maroon", {0.5f, 0, 0, 1}},
    {"navy", {0, 0, 0.5f, 1}},
    {"olive", {0.5f, 0.5f, 0, 1}},
    {"purple", {0.5f, 0, 0.5f, 1}},
    {"silver", {0.75f, 0.75f, 0.75f, 1}},
    {"teal", {0, 0.5f, 0.5f, 1}},
}};

int Nibble(char ch) {
    if (ch >= '0' && ch <= '9') {
        return ch - '0';
    }
    if (ch >= 'a' && ch <= 'f') {
        return ch - 'a' + 10;
    }
    if (ch >= 'A' && ch <= 'F') {
        return ch - 'A' + 10;
    }
    return -1;
}

} // namespace

std::span<const NamedColor> ColorTable() {
    return Table;
}

bool ParseColorText(std::string_view text, Color& out) {
    if (!text.empty() && text[0] == '#') {
        std::string_view hex = text.substr(1);
        for (char ch : hex) {
            if (Nibble(ch) < 0) {
                return false;
            }
        }
        // Joins two digits into one channel scaled to 0..1: "80" gives 8 * 16 + 0 = 128, then 128
        // / 255, about 0.502. The loop above has turned away non-digits, so no -1 from Nibble gets
        // in.
        auto pair = [&](size_t k) { return (Nibble(hex[k]) * 16 + Nibble(hex[k + 1])) / 255.0f; };
        if (hex.size() == 3) {
            // A lone digit stands for itself doubled: "8" gives 8 / 15, the same as "88" with 136
            // / 255.
            out = {Nibble(hex[0]) / 15.0f, Nibble(hex[1]) / 15.0f, Nibble(hex[2]) / 15.0f, 1};
            return true;
        }
        if (hex.size() == 6 || hex.size() == 8) {
            out = {pair(0), pair(2), pair(4), hex.size() == 8 ? pair(6) : 1.0f};
            return true;
        }
        return false;
    }
    // Names must match exactly, so "Red" is not found.
    for (const NamedColor& n : Table) {
        if (text == n.name) {
            out = n.color;
            return true;
        }
    }
    return false;
}

} // namespace engine
