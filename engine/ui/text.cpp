#include "engine/ui/text.hpp"

namespace engine {

void Text::DrawGraphic(DrawContext& ctx) {
    if (text.empty()) {
        return;
    }
    DrawCmd& cmd = ctx.Emit(DrawCmd::Kind::Text);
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
