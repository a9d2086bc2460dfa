#pragma once
// The colours a log line can be tinted with. Each value's name is also what goes into the
// text's colour tag, so the names are the ones the text renderer knows.
#include <string_view>

namespace game {

enum class Colors {
    aqua,
    black,
    blue,
    brown,
    cyan,
    darkblue,
    fuchsia,
    green,
    grey,
    lightblue,
    lime,
    magenta,
    maroon,
    navy,
    olive,
    purple,
    red,
    silver,
    teal,
    white,
    yellow,
};

constexpr int ColorsCount = static_cast<int>(Colors::yellow) + 1;

// The name written into the colour tag ("darkblue"); "white" for a value outside the list.
std::string_view ColorName(Colors color);

} // namespace game
