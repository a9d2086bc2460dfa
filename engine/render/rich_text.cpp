/*
 * Splits marked-up text into styled spans in one pass. Plain characters gather in pending, and
 * each tag flushes them under the style in force before the tag takes effect. Bold and italic are
 * depth counters, colour and size are stacks, so tags of different kinds may overlap without
 * closing in strict reverse order.
 */
#include "engine/render/rich_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/core/color_names.hpp"
#include "engine/core/number_text.hpp"

namespace engine {

std::vector<RichSpan> ParseRichText(const std::string& text, const RichStyle& base, bool rich,
                                    std::vector<std::string>& warnings) {
    std::vector<RichSpan> spans;
    if (!rich) {
        spans.push_back({text, base});
        return spans;
    }
    int boldDepth = 0, italicDepth = 0;
    // Each open <color> tag: whether it gives a colour, and which.
    std::vector<std::pair<bool, Color>> colors;
    std::vector<float> sizes;
    auto current = [&] {
        RichStyle s = base;
        // Tags can only add to a bold or italic base; a closing tag cannot switch the base style
        // off.
        s.bold = base.bold || boldDepth > 0;
        s.italic = base.italic || italicDepth > 0;
        if (!colors.empty()) {
            s.hasColor = colors.back().first;
            s.color = colors.back().first ? colors.back().second : base.color;
        }
        if (!sizes.empty()) {
            s.size = sizes.back();
        }
        return s;
    };
    auto append = [&](const std::string& piece) {
        if (piece.empty()) {
            return;
        }
        RichStyle s = current();
        // Flushing at a tag that changes nothing would split the text; comparing styles joins it
        // again, so "a<u>b" gives one span "ab".
        if (!spans.empty() && spans.back().style == s) {
            spans.back().text += piece;
        } else {
            spans.push_back({piece, s});
        }
    };
    size_t i = 0;
    std::string pending;
    while (i < text.size()) {
        if (text[i] != '<') {
            pending += text[i++];
            continue;
        }
        size_t close = text.find('>', i + 1);
        size_t nextOpen = text.find('<', i + 1);
        size_t newline = text.find('\n', i + 1);
        // In "a < b <i>" the first '<' meets another '<' before any '>', so it stays text. Only
        // that one character is consumed, and the real tag after it is still found.
        bool wellFormed = close != std::string::npos && close - i <= 64 &&
                          (nextOpen == std::string::npos || nextOpen > close) &&
                          (newline == std::string::npos || newline > close);
        std::string tag = wellFormed ? text.substr(i + 1, close - i - 1) : std::string();
        bool closing = !tag.empty() && tag[0] == '/';
        std::string body = closing ? tag.substr(1) : tag;
        size_t eq = body.find('=');
        std::string name = body.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : body.substr(eq + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        bool isTag =
            wellFormed && !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]));
        if (!isTag) {
            pending += text[i++];
            continue;
        }
        append(pending);
        pending.clear();
        if (name == "b") {
            // Stopping at 0 keeps a stray closing tag from cancelling a later opening one.
            boldDepth = std::max(0, boldDepth + (closing ? -1 : 1));
        } else if (name == "i") {
            italicDepth = std::max(0, italicDepth + (closing ? -1 : 1));
        } else if (name == "color") {
            if (closing) {
                if (!colors.empty()) {
                    colors.pop_back();
                }
            } else {
                Color c;
                if (ParseColorText(value, c)) {
                    colors.emplace_back(true, c);
                } else {
                    warnings.push_back("text: unknown colour '" + value +
                                       "' in a <color> tag; use #RRGGBB or a name");
                    // An entry is pushed even for an unreadable colour, so that its closing tag
                    // removes this entry and not the enclosing colour.
                    colors.push_back(colors.empty() ? std::pair<bool, Color>{false, base.color}
                                                    : colors.back());
                }
            }
        } else if (name == "size") {
            if (closing) {
                if (!sizes.empty()) {
                    sizes.pop_back();
                }
            } else {
                float now = sizes.empty() ? base.size : sizes.back();
                float v = 0;
                const std::size_t used = ReadNumber(value, v).used;
                // Percentages compound through nesting: from a base of 48, "50%" gives 24 and
                // another "50%" inside it gives 12.
                if (used < value.size() && value[used] == '%') {
                    v = now * v / 100.0f;
                }
                // Written as a negation so that NaN, which fails both comparisons, is rejected
                // too. The surrounding size is pushed in its place to keep closing tags paired.
                if (!(v >= 1.0f && v <= 2000.0f)) {
                    warnings.push_back("text: size '" + value +
                                       "' in a <size> tag is out of range (1..2000)");
                    v = now;
                }
                sizes.push_back(v);
            }
        }
        i = close + 1;
    }
    append(pending);
    return spans;
}

} // namespace engine
