/*
 * Turns a text box into positioned runs in one pass of a short-lived Builder: spans are split into
 * pieces, the pieces measured, wrapped into lines, and the lines aligned and merged into runs. The
 * steps must go in that order, because wrapping adds up the measured widths and vertical placement
 * needs the finished lines. Styles travel as indexes into one shared list, and all measuring uses
 * one quantised scale. TextLayoutCache sits in front and builds its key from that same quantised
 * size, so a small change of zoom can reuse a layout.
 */
#include "engine/render/text_layout.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Up to this size a bucket is the rounded pixel size itself; above it, buckets grow by a factor of
// 1.04.
constexpr int ExactFontPixels = 64;
constexpr int MaxFontPixels = 512;
// Widths are sums of measured floats: a line that fits to within this still fits.
constexpr float FitSlack = 0.01f;

// A word, a run of spaces or a line break, in one face and style.
struct Piece {
    // Spaces and tabs are stored here as plain spaces, one for each.
    std::string text;
    FontFace face = FontFace::Regular;
    size_t style = 0;
    float width = 0; // local units
    enum Type : uint8_t { Word, Space, Newline } type = Word;
    bool joinsPrevious = false; // part of the same word as the piece before
};

// A piece, or part of a broken one, after wrapping. Its x counts from the start of the line;
// alignment is added later, in Place.
struct Placed {
    std::string text;
    FontFace face;
    size_t style;
    float x, width;
};

struct Line {
    std::vector<Placed> placed;
    float width = 0;
    FontMetrics metrics;
};

// Holds references to the box, the measurer and the warnings, so it must not outlive them;
// LayOutText uses it as a temporary. Build is meant to run once per object, since pieces and
// styles are appended and not reset.
class Builder {
  public:
    Builder(const TextBox& box, TextMeasurer& measurer, std::vector<std::string>& warnings)
        : box(box), measurer(measurer), warnings(warnings) {}

    TextLayout Build() {
        TextLayout layout;
        // At font size 48, 1.0 and 1.01 pixels per unit give 48 and 48.48, both bucket 48, so both
        // lay out at scale 1. The lower bound on the divisor keeps a font size of 0 from dividing
        // by zero.
        int basePx = FontPixelBucket(box.fontSize * box.pixelsPerUnit);
        // Every span measures at the same quantised scale, so equal keys mean equal layouts.
        scale = static_cast<float>(basePx) / std::max(box.fontSize, 1e-3f);
        layout.scale = scale;
        layout.right = box.size.x;
        layout.bottom = box.size.y;

        RichStyle base;
        base.bold = box.bold;
        base.italic = box.italic;
        base.size = box.fontSize;
        std::vector<RichSpan> spans =
            ParseRichText(std::string(box.text), base, box.rich, warnings);
        // A text of nothing but tags still has the command's style for its one empty line.
        styles.push_back(base);
        SplitPieces(spans);
        // On failure the layout keeps its scale and the box's edges, but has no runs and a line
        // count of 0.
        if (!MeasurePieces()) {
            return layout; // no usable font: nothing
        }
        Wrap();
        Place(layout);
        return layout;
    }

  private:
    const TextBox& box;
    TextMeasurer& measurer;
    std::vector<std::string>& warnings;
    float scale = 1;
    // Index 0 is the command's own style and each span adds one more. Pieces refer to styles by
    // index, which stays good while the vector grows.
    std::vector<RichStyle> styles;
    std::vector<Piece> pieces;
    std::vector<Line> lines;
    // Style of the last piece Wrap has seen. Place reads it to give empty lines a height; it stays
    // 0, the command's style, when there are no pieces.
    size_t lastStyle = 0;

    FontFace TextFaceOf(size_t style) const {
        return TextFace(styles[style].bold, styles[style].italic);
    }

    bool Measure(std::string_view text, FontFace face, size_t style, float& width) {
        width = 0;
        return measurer.Width(text, face, styles[style].size, scale, width);
    }

    // Neighbouring clusters of the same type, face and style are gathered into one piece, so a
    // plain word is measured as a whole. Every span gets its own style index, so pieces do not
    // merge across spans even when the styles are equal.
    void SplitPieces(const std::vector<RichSpan>& spans) {
        for (const RichSpan& span : spans) {
            styles.push_back(span.style);
            size_t style = styles.size() - 1;
            FontFace textFace = TextFace(span.style.bold, span.style.italic);
            for (Cluster& c : SplitClusters(span.text)) {
                Piece::Type type = Piece::Word;
                if (c.text == "\n") {
                    type = Piece::Newline;
                } else if (c.text == " " || c.text == "\t") {
                    type = Piece::Space;
                    c.text = " ";
                } else if (c.text == "\r") {
                    // Skipped before any piece is touched, so letters on both sides of it still
                    // join into one word.
                    continue;
                }
                FontFace face =
                    type == Piece::Word && measurer.UsesEmojiFace(c) ? FontFace::Emoji : textFace;
                // A line break is never merged: two in a row must stay two pieces to give an empty
                // line between them.
                if (type != Piece::Newline && !pieces.empty() && pieces.back().type == type &&
                    pieces.back().face == face && pieces.back().style == style) {
                    pieces.back().text += c.text;
                    continue;
                }
                Piece p;
                p.text = std::move(c.text);
                p.face = face;
                p.style = style;
                p.type = type;
                // A word that is half bold becomes two word pieces with the second marked here.
                // Wrap uses the mark to keep both halves on one line if they fit.
                p.joinsPrevious =
                    type == Piece::Word && !pieces.empty() && pieces.back().type == Piece::Word;
                pieces.push_back(std::move(p));
            }
        }
    }

    bool MeasurePieces() {
        for (Piece& p : pieces) {
            if (p.type == Piece::Newline || Measure(p.text, p.face, p.style, p.width)) {
                continue;
            }
            if (p.face == FontFace::Emoji) {
                // The change of face is stored in the piece, so its metrics and its run later use
                // the face that was really measured.
                p.face = TextFaceOf(p.style);
                if (Measure(p.text, p.face, p.style, p.width)) {
                    continue;
                }
            }
            return false;
        }
        return true;
    }

    // ----- lines -------------------------------------------------------------------------

    std::vector<const Piece*> pendingSpaces;
    float pendingWidth = 0;
    bool lineFromWrap = false;

    void PlaceOnLine(std::string text, FontFace face, size_t style, float width) {
        Line& line = lines.back();
        line.placed.push_back({std::move(text), face, style, line.width, width});
        line.width += width;
    }

    // Dropping the pending spaces here is what removes the spaces around a wrap and keeps those
    // before a line break out of the line's width. An aligned line would otherwise sit off by
    // their width.
    void NewLine(bool wrapped) {
        pendingSpaces.clear();
        pendingWidth = 0;
        lines.emplace_back();
        lineFromWrap = wrapped;
    }

    // A word too wide for the room left is broken between clusters: as many as fit go on
    // this line, the rest on the next ones. A line that has nothing yet takes at least one
    // cluster, so a box narrower than one character still makes progress.
    void PlaceBroken(const Piece& p, float wrap) {
        std::vector<Cluster> clusters = SplitClusters(p.text);
        size_t from = 0;
        while (from < clusters.size()) {
            float avail = wrap - lines.back().width;
            std::string rest;
            for (size_t k = from; k < clusters.size(); ++k) {
                rest += clusters[k].text;
            }
            // The remainder is measured as one string rather than as a sum of clusters, because
            // kerning or shaping can make the two differ.
            float width = 0;
            Measure(rest, p.face, p.style, width);
            if (width <= avail) {
                PlaceOnLine(std::move(rest), p.face, p.style, width);
                return;
            }
            // The longest head that fits, found by halving: widths grow with every cluster.
            size_t lo = 0, hi = clusters.size() - from - 1; // lo fits (0 always), hi+1 does not
            float loWidth = 0;
            while (lo < hi) {
                // Rounding up is needed to finish: with lo 2 and hi 3, rounding down would try 2
                // again forever. With five clusters left of which two fit, hi starts at 4, mid 2
                // fits, mid 3 does not, and lo ends at 2.
                size_t mid = (lo + hi + 1) / 2;
                std::string head;
                for (size_t k = from; k < from + mid; ++k) {
                    head += clusters[k].text;
                }
                float w = 0;
                Measure(head, p.face, p.style, w);
                if (w <= avail) {
                    lo = mid;
                    loWidth = w;
                } else {
                    hi = mid - 1;
                }
            }
            size_t count = lo;
            if (count == 0) {
                // Nothing fits beside what is already here, so the same clusters are tried again
                // on a fresh line. That line is empty, so the next round places at least one.
                if (!lines.back().placed.empty()) {
                    NewLine(true);
                    continue;
                }
                count = 1;
                std::string one = clusters[from].text;
                Measure(one, p.face, p.style, loWidth);
            }
            std::string head;
            for (size_t k = from; k < from + count; ++k) {
                head += clusters[k].text;
            }
            PlaceOnLine(std::move(head), p.face, p.style, loWidth);
            from += count;
            // No line is opened after the last cluster, so the following piece can continue right
            // behind the broken word.
            if (from < clusters.size()) {
                NewLine(true);
            }
        }
    }

    // Greedy wrapping: each word goes on the current line if it fits together with the spaces
    // before it, otherwise on a new one. There is at least one line from the start, so
    // lines.back() is valid throughout and an empty text still has one line.
    void Wrap() {
        lines.assign(1, Line{});
        const float wrap = box.size.x;
        const bool wraps = wrap > 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            lastStyle = p.style;
            if (p.type == Piece::Newline) {
                NewLine(false);
                continue;
            }
            if (p.type == Piece::Space) {
                if (lines.back().placed.empty() && lineFromWrap) {
                    continue;
                }
                // Spaces left here at the end of the text are never placed, so they add nothing to
                // the line's width.
                pendingSpaces.push_back(&p);
                pendingWidth += p.width;
                continue;
            }
            // Gathers all pieces of one word, so that a change of style or face inside it is not
            // taken for a place to wrap.
            size_t end = i + 1;
            float wordWidth = p.width;
            while (end < pieces.size() && pieces[end].joinsPrevious) {
                wordWidth += pieces[end].width;
                ++end;
            }
            // In a box 100 wide, a line of 60 with a pending space of 5 and a word of 40 comes to
            // 105, so the word moves down and the space is dropped. An empty line is left alone,
            // since a new one would offer no more room.
            if (wraps && !lines.back().placed.empty() &&
                lines.back().width + pendingWidth + wordWidth > wrap + FitSlack) {
                NewLine(true);
            }
            for (const Piece* s : pendingSpaces) {
                PlaceOnLine(s->text, s->face, s->style, s->width);
            }
            pendingSpaces.clear();
            pendingWidth = 0;
            for (size_t k = i; k < end; ++k) {
                const Piece& part = pieces[k];
                // Reached with too little room when the whole word is wider than the line can
                // take. Each part is checked by itself, so parts that fit stay whole and the one
                // that crosses the edge is broken.
                if (wraps && lines.back().width + part.width > wrap + FitSlack) {
                    PlaceBroken(part, wrap);
                } else {
                    PlaceOnLine(part.text, part.face, part.style, part.width);
                }
            }
            // The loop's own increment then moves to the first piece after the word.
            i = end - 1;
        }
    }

    bool MetricsOf(FontFace face, size_t style, FontMetrics& m) {
        return measurer.Metrics(face, styles[style].size, scale, m);
    }

    // Works in two passes: the total height must be known before the first line can be placed for
    // middle or bottom alignment. The second pass turns each line's pieces into runs in box
    // coordinates.
    void Place(TextLayout& layout) {
        // Vertical metrics: an empty line is as tall as the text around it.
        float total = 0;
        for (Line& line : lines) {
            FontMetrics m;
            if (line.placed.empty()) {
                MetricsOf(TextFaceOf(lastStyle), lastStyle, m);
            }
            for (const Placed& pl : line.placed) {
                FontMetrics pm;
                if (MetricsOf(pl.face, pl.style, pm)) {
                    m.ascent = std::max(m.ascent, pm.ascent);
                    m.descent = std::max(m.descent, pm.descent);
                    m.lineHeight = std::max(m.lineHeight, pm.lineHeight);
                }
            }
            // The tallest ascent and the deepest descent may come from different faces. Ascent 10
            // with descent 3 beside ascent 8 with descent 5, both with line height 13, need 15.
            m.lineHeight = std::max(m.lineHeight, m.ascent + m.descent);
            line.metrics = m;
            total += m.lineHeight;
        }
        layout.lineCount = lines.size();
        float y = 0;
        if (box.vAlign == VAlign::Middle) {
            y = (box.size.y - total) * 0.5f;
        } else if (box.vAlign == VAlign::Bottom) {
            y = box.size.y - total;
        }
        // Text taller than its box widens the bounds. With a box 20 high and 30 of text in the
        // middle, y is -5, so top becomes -5 and bottom 25.
        layout.top = std::min(0.0f, y);
        layout.bottom = std::max(box.size.y, y + total);
        // Right edge of the last run, in box coordinates. A piece joins that run only if it starts
        // there.
        float runEnd = 0;
        for (const Line& line : lines) {
            float x = 0;
            if (box.hAlign == HAlign::Center) {
                x = (box.size.x - line.width) * 0.5f;
            } else if (box.hAlign == HAlign::Right) {
                x = box.size.x - line.width;
            }
            // All faces on a line share this baseline, so small text stands on the same line as
            // large text and its top lies lower.
            float baseline = y + line.metrics.ascent;
            for (const Placed& pl : line.placed) {
                const RichStyle& st = styles[pl.style];
                FontMetrics own;
                float top = baseline - (MetricsOf(pl.face, pl.style, own) ? own.ascent : 0.0f);
                TextRun* last = layout.runs.empty() ? nullptr : &layout.runs.back();
                // One face, size and colour, one after the other on one line: one run.
                bool sameRun = last != nullptr && !pl.text.empty() && last->face == pl.face &&
                               last->style.size == st.size && last->style.hasColor == st.hasColor &&
                               (!st.hasColor || last->style.color == st.color) &&
                               std::fabs(last->top - top) < 1e-3f &&
                               std::fabs(runEnd - (x + pl.x)) < 1e-3f;
                // Bold and italic need no test of their own, as the text face already tells them
                // apart. Joining also takes in the spaces between words, so a plain line usually
                // ends up as a single run.
                if (sameRun) {
                    last->text += pl.text;
                    last->width += pl.width;
                    runEnd = x + pl.x + pl.width;
                    continue;
                }
                TextRun run;
                run.text = pl.text;
                run.face = pl.face;
                run.style = st;
                run.x = x + pl.x;
                run.baseline = baseline;
                run.top = top;
                run.width = pl.width;
                // A span with its own size gets its own bucket: at scale 1.5, size 24 gives 36
                // pixels.
                run.pixels = FontPixelBucket(st.size * scale);
                runEnd = run.x + pl.width;
                layout.runs.push_back(std::move(run));
            }
            y += line.metrics.lineHeight;
        }
        // Trailing spaces never start a run of their own worth drawing.
        layout.runs.erase(std::remove_if(layout.runs.begin(), layout.runs.end(),
                                         [](const TextRun& r) {
                                             return r.text.find_first_not_of(' ') ==
                                                    std::string::npos;
                                         }),
                          layout.runs.end());
        // Left starts at 0 and right at the box width, so these bounds cover the box as well as
        // text that sticks out of it.
        for (const TextRun& r : layout.runs) {
            layout.left = std::min(layout.left, r.x);
            layout.right = std::max(layout.right, r.x + r.width);
        }
    }
};

} // namespace

FontFace TextFace(bool bold, bool italic) {
    if (bold) {
        return italic ? FontFace::BoldItalic : FontFace::Bold;
    }
    return italic ? FontFace::Italic : FontFace::Regular;
}

// The negated test also sends NaN to 1. Above 64 the size snaps to the nearest power of 1.04 times
// 64: 100 is 11.4 steps up, rounds to 11 and gives 99.
int FontPixelBucket(float px) {
    if (!(px >= 1.0f)) {
        return 1;
    }
    if (px <= ExactFontPixels) {
        return static_cast<int>(std::lround(px));
    }
    float steps = std::round(std::log(px / ExactFontPixels) / std::log(1.04f));
    int bucket = static_cast<int>(std::lround(ExactFontPixels * std::pow(1.04f, steps)));
    return std::min(bucket, MaxFontPixels);
}

// The text is a view that owns no characters, so the command's string must outlive the box. With
// no string the view stays empty.
TextBox TextBox::Of(const DrawCmd& cmd, float pixelsPerUnit) {
    TextBox box;
    if (cmd.text != nullptr) {
        box.text = *cmd.text;
    }
    box.size = cmd.size;
    box.fontSize = cmd.fontSize;
    box.hAlign = cmd.hAlign;
    box.vAlign = cmd.vAlign;
    box.bold = cmd.bold;
    box.italic = cmd.italic;
    box.rich = cmd.rich;
    box.pixelsPerUnit = pixelsPerUnit;
    return box;
}

TextLayout LayOutText(const TextBox& box, TextMeasurer& measurer,
                      std::vector<std::string>& warnings) {
    return Builder(box, measurer, warnings).Build();
}

// Entries and order hold the same keys, and each entry keeps an iterator to its place in order.
// Both must change together, or eviction would remove the wrong layout.
const TextLayout& TextLayoutCache::Get(const TextBox& box, TextMeasurer& measurer,
                                       std::vector<std::string>& warnings) {
    // The scale enters the key through its bucket alone, which matches Build: the same bucket and
    // font size give the same scale.
    int basePx = FontPixelBucket(box.fontSize * box.pixelsPerUnit);
    key.clear();
    key += std::to_string(basePx);
    key += ',';
    key += std::to_string(box.fontSize);
    key += ',';
    key += std::to_string(box.size.x);
    key += ',';
    key += std::to_string(box.size.y);
    key += ',';
    key += static_cast<char>('0' + static_cast<int>(box.hAlign));
    key += static_cast<char>('0' + static_cast<int>(box.vAlign));
    key += box.bold ? 'b' : '-';
    key += box.italic ? 'i' : '-';
    key += box.rich ? 'r' : '-';
    // The text comes last, so nothing in it can be mistaken for one of the fields before it.
    key += '\x1f';
    key += box.text;
    auto it = entries.find(key);
    if (it != entries.end()) {
        // Splicing moves the node to the front without copying the key, and the stored iterator
        // stays valid.
        order.splice(order.begin(), order, it->second.lru);
        return it->second.layout;
    }
    order.push_front(key);
    Entry entry{LayOutText(box, measurer, warnings), order.begin()};
    auto inserted = entries.insert_or_assign(key, std::move(entry)).first;
    // The new entry is at the front and at least one is kept, so even a capacity of 0 cannot evict
    // the layout about to be returned. Erasing other entries leaves the reference to it valid.
    while (entries.size() > std::max<size_t>(capacity, 1)) {
        entries.erase(order.back());
        order.pop_back();
    }
    return inserted->second.layout;
}

void TextLayoutCache::Clear() {
    entries.clear();
    order.clear();
}

} // namespace engine
