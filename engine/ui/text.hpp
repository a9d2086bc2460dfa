#pragma once
// A string laid out in the object's box. Texts are labels: they do not take pointer presses
// unless a scene asks for it (raycastTarget), so a label on a button never steals its press.
#include <string>

#include "engine/ui/graphic.hpp"
#include "engine/ui/ui_values.hpp"

namespace engine {

class Text : public Graphic {
    FLINCH_COMPONENT(Text, Graphic)
  public:
    Text() { raycastTarget = false; }

    // The longest string a label lays out. The game's longest label is a few hundred bytes and
    // the log overlay a few kilobytes; a longer one would tie up the text layout for seconds
    // per frame. Longer strings are cut at a character boundary with an ellipsis.
    static constexpr size_t MaxBytes = 8192;
    // `s` cut to at most `limit` bytes, ending in "…" when it was cut; UTF-8 sequences stay whole.
    static std::string Shortened(std::string s, size_t limit);

    std::string text;
    float fontSize = 48; // local units
    // Scene files write a name such as "center", "left", "topLeft" or "bottomRight"
    // (see ParseAlignment).
    Alignment alignment;
    bool bold = false;
    bool italic = false;
    // Lets the string carry markup tags that the backend interprets.
    bool richText = false;

    void SetText(std::string value);
    const std::string& GetText() const { return text; }

    // An empty string emits nothing; a string past MaxBytes is cut first (it may have been
    // written to `text` directly).
    void DrawGraphic(DrawContext& ctx) override;
    bool SetProperty(std::string_view name, float value) override;
    bool GetProperty(std::string_view name, float& value) const override;
};

} // namespace engine
