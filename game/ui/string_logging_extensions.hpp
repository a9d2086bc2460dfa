#pragma once
// Rich-text decoration for log lines and labels: each operation returns the message wrapped
// in one of the text renderer's tags and leaves the message itself alone. Nesting works
// (Bold(Colored(m, Colors::red))), since the renderer keeps a stack per tag.
#include <string>
#include <string_view>

#include "game/ui/colors.hpp"

namespace game {

class StringLoggingExtensions {
  public:
    StringLoggingExtensions() = delete;

    // "<color=NAME>message</color>" with the value's name.
    static std::string Colored(std::string_view message, Colors color);
    // "<color=CODE>message</color>" with the code as given: a colour name or "#rrggbb[aa]".
    static std::string Colored(std::string_view message, std::string_view colorCode);
    // "<size=N>message</size>".
    static std::string Sized(std::string_view message, int size);
    static std::string Bold(std::string_view message);
    static std::string Italics(std::string_view message);
};

} // namespace game
