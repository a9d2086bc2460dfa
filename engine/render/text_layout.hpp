#pragma once
// Text layout as every backend draws it: a text command's string (rich-text tags read when the
// command asks for them) broken into words and clusters, wrapped at the box width, aligned in
// the box and handed back as positioned runs. Measuring is the backend's: it answers through
// TextMeasurer with its own fonts (SDL_ttf on the desktop, Canvas 2D measureText in the page),
// and it draws the runs with the same fonts.
//
// The rules: words wrap at the box width (a box 0 wide never wraps); a word wider than the box
// is broken between clusters (engine/render/text_clusters.hpp), so an emoji sequence stays whole;
// "\n" starts a line, "\r" is ignored, a tab is one space; spaces at the start of a wrapped
// line are dropped, spaces at the end of a line take no room; a line is as tall as the
// tallest face on it and an empty line as tall as the text before it.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/draw.hpp"
#include "engine/render/rich_text.hpp"
#include "engine/render/text_clusters.hpp"

namespace engine {

enum class FontFace : uint8_t { Regular, Bold, Italic, BoldItalic, Emoji };
constexpr size_t FontFaceCount = 5;

FontFace TextFace(bool bold, bool italic);

// Font sizes in screen pixels as backends open them: up to 64 exactly, above that in ~4%
// steps up to 512, so a text that grows in an animation opens a handful of sizes rather than
// one a frame.
int FontPixelBucket(float px);

// A face's vertical measures at one size, in local units.
struct FontMetrics {
    float ascent = 0;     // baseline to the top of the face
    float descent = 0;    // baseline to its bottom, positive
    float lineHeight = 0; // from one baseline to the next
};

// What a backend measures with. Sizes are in local units (the command's box); `pixelsPerUnit`
// says how many screen pixels one unit is, so a backend that measures at whole pixel sizes
// measures at the size it will draw. Answers are in local units; false when the face cannot
// be had (the layout then tries the text face, then gives up and lays out nothing).
class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    virtual bool Width(std::string_view text, FontFace face, float size, float pixelsPerUnit,
                       float& width) = 0;
    virtual bool Metrics(FontFace face, float size, float pixelsPerUnit, FontMetrics& out) = 0;
    // Whether the cluster is drawn with the colour emoji face rather than the text face. A
    // backend whose text fonts fall back to emoji by themselves keeps the default.
    virtual bool UsesEmojiFace(const Cluster&) { return false; }
};

// A text command's box, as the layout reads it.
struct TextBox {
    std::string_view text;
    Vec2 size;           // local units; width 0: no wrapping
    float fontSize = 48; // local units
    HAlign hAlign = HAlign::Center;
    VAlign vAlign = VAlign::Middle;
    bool bold = false;
    bool italic = false;
    bool rich = false;
    float pixelsPerUnit = 1; // screen pixels per local unit where it is drawn

    static TextBox Of(const DrawCmd& cmd, float pixelsPerUnit);
};

// One piece of a line in one face and style, at its place in the box.
struct TextRun {
    std::string text;
    FontFace face = FontFace::Regular;
    RichStyle style; // bold, italic, colour (hasColor false: the command's), size in local units
    float x = 0;     // left edge, local units
    float baseline = 0;
    float top = 0; // baseline less this face's ascent: where a bitmap of the run starts
    float width = 0;
    int pixels = 1; // the size's pixel bucket at the layout's scale: what it was measured at
};

struct TextLayout {
    std::vector<TextRun> runs; // text runs only: a run of nothing but spaces is left out
    // The pixels per unit every run was measured at: the font size's pixel bucket over the
    // font size, so equal boxes at nearby scales share one layout.
    float scale = 1;
    // The box joined with everything laid out (text may stand out of a box too small for it).
    float left = 0, top = 0, right = 0, bottom = 0;
    size_t lineCount = 0;
};

// Lays out `box`; problems with its tags go to `warnings`.
TextLayout LayOutText(const TextBox& box, TextMeasurer& measurer,
                      std::vector<std::string>& warnings);

// Layouts kept by everything that shapes them (scale bucket, font size, box, alignment, style
// flags, text), least recently used dropped first: a steady frame lays out nothing.
class TextLayoutCache {
  public:
    explicit TextLayoutCache(size_t capacity = 256) : capacity(capacity) {}
    // The layout of `box`; warnings are added only when it is laid out anew. The reference
    // stays valid until the next Get or Clear.
    const TextLayout& Get(const TextBox& box, TextMeasurer& measurer,
                          std::vector<std::string>& warnings);
    void Clear();
    size_t Size() const { return entries.size(); }

  private:
    struct Entry {
        TextLayout layout;
        std::list<std::string>::iterator lru;
    };
    size_t capacity;
    std::string key;
    std::unordered_map<std::string, Entry> entries;
    std::list<std::string> order;
};

} // namespace engine
