/*
 * Looks a colour up by its enum position in a parallel table, so the names must stay in the enum's
 * order; a new colour needs its name inserted at the same place.
 */
#include "game/ui/colors.hpp"

#include <array>

namespace game {

std::string_view ColorName(Colors color) {
    static constexpr std::array<std::string_view, ColorsCount> names = {
        "aqua",  "black",  "blue",      "brown",  "cyan",    "darkblue", "fuchsia",
        "green", "grey",   "lightblue", "lime",   "magenta", "maroon",   "navy",
        "olive", "purple", "red",       "silver", "teal",    "white",    "yellow"};
    const int index = static_cast<int>(color);
    if (index < 0 || index >= ColorsCount) {
        return "white";
    }
    return names[static_cast<size_t>(index)];
}

} // namespace game
