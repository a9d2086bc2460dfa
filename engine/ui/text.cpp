/*
 * Keeps a label's string within a byte limit and emits it as one draw command. The limit is
 * applied in SetText and checked again when drawing, and the font size can also be reached by
 * name, with other names passed on to Graphic.
 */
#include "engine/ui/text.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace engine {

std::string Text::Shortened(std::string s, size_t limit) {
    static constexpr std::string_view Ellipsis = "\xE2\x80\xA6";
    if (s.size() <= limit) {
        return s;
    }
    // The ellipsis takes three bytes, so a limit of 8 keeps at most 5 bytes of text; a limit below
    // 3 leaves an empty string.
    size_t keep = limit > Ellipsis.size() ? limit - Ellipsis.size() : 0;
    // Back up to the first byte of a character (continuation bytes are 10xxxxxx).
    while (keep > 0 && (static_cast<unsigned char>(s[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    s.resize(keep);
    if (limit >= Ellipsis.size()) {
        s += Ellipsis;
    }
    return s;
}

void Text::SetText(std::string value) {
    if (value.size() > MaxBytes) {
        value = Shortened(std::move(value), MaxBytes);
    }
    text = std::move(value);
}

void Text::DrawGraphic(DrawContext& ctx) {
    if (text.empty()) {
        return;
    }
    if (text.size() > MaxBytes) {
        Log("Text at '" + GetObject()->Path() + "': " + std::to_string(text.size()) +
            " bytes cut to " + std::to_string(MaxBytes) + "; a label shows at most that");
        text = Shortened(std::move(text), MaxBytes);
    }
    DrawCmd& cmd = ctx.Emit(DrawCmd::Kind::Text);
    // The command points at this string, so the string must stay alive and unchanged until the
    // command has been used.
    cmd.text = &text;
    cmd.color = DrawColor(ctx);
    cmd.fontSize = fontSize;
    cmd.hAlign = alignment.h;
    cmd.vAlign = alignment.v;
    cmd.bold = bold;
    cmd.italic = italic;
    cmd.rich = richText;
}

bool Text::SetProperty(std::string_view name, float value) {
    if (name == "fontSize") {
        // Negative and NaN sizes both become 0.
        fontSize = value > 0 ? value : 0;
        return true;
    }
    return Graphic::SetProperty(name, value);
}

bool Text::GetProperty(std::string_view name, float& value) const {
    if (name == "fontSize") {
        value = fontSize;
        return true;
    }
    return Graphic::GetProperty(name, value);
}

} // namespace engine
