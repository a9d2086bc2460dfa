#pragma once
// A key label: the small badge that names the key of a control ("Esc", "A", "F2"). Its text
// names the keys of the player's own keyboard (KeyNames: on AZERTY the key at KeyQ reads A),
// follows a layout change at once, and the whole badge shows only where there is a keyboard:
// on a touch-only phone it stays hidden until a key is pressed. It keeps itself upright on the
// screen, so a label on player 2's half (turned half a turn for the top player) reads the
// right way up for the person at the keyboard.
// With a game pad in play (its button was the last pressed), a label with a `pad` text shows
// that instead, in the pad's own glyphs ("{Pad1South}" reads A on an Xbox pad, ✕ on a
// PlayStation one), whether or not there is a keyboard.
//   {"type": "KeyLabel", "label": "{Escape}/{KeyP}", "pad": "{Pad1Start}"}
#include <cstdint>
#include <string>

#include "engine/core/component.hpp"

namespace engine {

class Text;

class KeyLabel : public Component {
    FLINCH_COMPONENT(KeyLabel, Component)
  public:
    // Codes in braces become key names ("{KeyA} / {ArrowLeft}" -> "A / ←"); the rest is kept.
    // Empty: the text is left as it is and only shown or hidden.
    std::string label;
    // The same for a game pad; empty: the pad has no button here and the keyboard's label
    // shows as usual.
    std::string pad;
    // The text written; unset: the Text on this object, else the first one below it.
    Text* text = nullptr;
    bool upright = true;

    // The label with its codes replaced by the current key names.
    static std::string Expand(const std::string& label);

    // Fires each time it becomes active and enabled: shows the current names at once.
    void OnEnable() override;
    // Fires every frame: follows layout changes, the keyboard's arrival and the rotation of
    // what it sits on.
    void Update() override;

  private:
    void Refresh();
    void KeepUpright();
    void ShowGraphics(Object* o, bool on);
    uint32_t shownVersion = 0;
};

} // namespace engine
