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
// A label beside a button names its keys once, for both: "keys" binds them to the button in
// the nearest KeyMap above the label (the keys' scope) and is what the label shows, the
// keyboard's keys joined by "/" and the pad's likewise:
//   {"type": "KeyLabel", "keys": ["Escape", "KeyP", "Pad1Start"]}       (shows "Esc/P")
// The button is the nearest object above the label with a control to press, or the one
// "presses" names: a path from the scene's roots, "./X" below the label or "../X" beside it.
// A key that is no key code, a label that names no key and a key bound twice in one scope
// are each said once when the scene loads; the scene still loads without them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace engine {

class BuildContext;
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
    // The keys that press the button beside the label, keyboard and pad codes. Shown unless
    // `label` (for the keyboard's) or `pad` (for the pad's) say something else.
    std::vector<std::string> keys;
    // The control they press, as written; empty: the nearest one above the label.
    std::string presses;

    // The label with its codes replaced by the current key names.
    static std::string Expand(const std::string& label);
    // What is shown for the keyboard and for the pad: `label` and `pad`, or else `keys`.
    std::string KeyboardText() const;
    std::string PadText() const;

    // Binds `keys` in the label's scope once every object of the build exists (the scene
    // field does this; code that sets `keys` on a built label calls Bind itself).
    void BindKeys(BuildContext& ctx);

    // Fires each time it becomes active and enabled: shows the current names at once.
    void OnEnable() override;
    // Fires every frame: follows layout changes, the keyboard's arrival and the rotation of
    // what it sits on.
    void Update() override;

    void OnDestroy() override;

  private:
    void Refresh();
    void KeepUpright();
    void ShowGraphics(Object* o, bool on);
    uint32_t shownVersion = 0;
    Ref<Object> scope;       // where the keys were bound
    bool namesNoKey = false; // built without a key to show: stays hidden
};

} // namespace engine
