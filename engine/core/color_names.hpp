#pragma once
// Colours written as text, in one table for everything that reads them: scene fields
// ("#ff8800", "silver"), the rich-text <color=...> tag on every backend, and the names the
// game's log styling writes (game/ui/colors.hpp).
#include <span>
#include <string_view>

#include "engine/core/math.hpp"

namespace engine {

struct NamedColor {
    std::string_view name;
    Color color;
};

// "#rgb", "#rrggbb", "#rrggbbaa" (either case) or a name of ColorTable(); false, and `out`
// untouched, for anything else.
bool ParseColorText(std::string_view text, Color& out);

// Every colour name, lower case: the sixteen of HTML 4 with grey, cyan, magenta, orange,
// lightblue, darkblue and brown; yellow is the warmer one of Unity's rich text.
std::span<const NamedColor> ColorTable();

} // namespace engine
