/*
 * Every decoration ends in one helper that copies opening tag, message and closing tag into a new
 * string, so tags already inside the message survive and nest.
 */
#include "game/ui/string_logging_extensions.hpp"

namespace game {

namespace {

std::string Wrap(std::string_view open, std::string_view message, std::string_view close) {
    std::string out;
    // The exact total, so the three appends never regrow the buffer.
    out.reserve(open.size() + message.size() + close.size());
    out.append(open).append(message).append(close);
    return out;
}

} // namespace

std::string StringLoggingExtensions::Colored(std::string_view message, Colors color) {
    return Colored(message, ColorName(color));
}

std::string StringLoggingExtensions::Colored(std::string_view message, std::string_view colorCode) {
    // The joined opening tag is a temporary that lives until the full expression ends, so the view
    // Wrap reads stays valid.
    return Wrap("<color=" + std::string(colorCode) + ">", message, "</color>");
}

std::string StringLoggingExtensions::Sized(std::string_view message, int size) {
    return Wrap("<size=" + std::to_string(size) + ">", message, "</size>");
}

std::string StringLoggingExtensions::Bold(std::string_view message) {
    return Wrap("<b>", message, "</b>");
}

std::string StringLoggingExtensions::Italics(std::string_view message) {
    return Wrap("<i>", message, "</i>");
}

} // namespace game
