#pragma once
// Rich text as every backend reads it: <b>, <i>, <color=#RRGGBB[AA] or a name>, <size=N>
// (local units, or N%). Any other tag is dropped; a '<' that does not open a well-formed tag
// (a '>' within 64 bytes, no '<' or line break before it) is kept as text. The backends lay
// out and draw the spans; the colour names are engine/core/color_names.hpp's.
#include <string>
#include <vector>

#include "engine/core/math.hpp"

namespace engine {

struct RichStyle {
    bool bold = false;
    bool italic = false;
    bool hasColor = false; // false: the command's own colour
    Color color;
    float size = 48; // local units
    bool operator==(const RichStyle& o) const {
        return bold == o.bold && italic == o.italic && hasColor == o.hasColor &&
               (!hasColor || color == o.color) && size == o.size;
    }
};

struct RichSpan {
    std::string text;
    RichStyle style;
};

// The spans of `text` in `base`'s style; with `rich` false, the whole text as one span, tags
// and all. Neighbouring pieces of one style are one span. A colour that cannot be read keeps
// the colour around it, a size outside 1..2000 the size around it; each such problem adds a
// line to `warnings` (the caller decides how often to repeat them).
std::vector<RichSpan> ParseRichText(const std::string& text, const RichStyle& base, bool rich,
                                    std::vector<std::string>& warnings);

} // namespace engine
