#pragma once
// Keyboard shortcuts for controls: each binding names a key (a web KeyboardEvent.code such
// as "KeyA", "Space", "ArrowUp") and a control by path. The event system turns a bound key's
// going down into a press on that control and its coming up into the release and the click,
// so every tappable thing in a scene can also be played from a keyboard.
//   {"type": "KeyMap", "bindings": [{"key": "KeyA", "target": "./Player1Button"}]}
// Most keys are not written here but beside their buttons: a KeyLabel with "keys" (the
// KeyHint template) binds them in the nearest KeyMap above it and shows them. A KeyMap is so
// the keys' scope, one screen, panel or pop-up: two labels in it showing one key for two
// buttons, or one key bound twice to the same button, are mistakes (said once when the scene
// loads; the repeat is left out). Its own "bindings" are the keys no label shows (a second key
// for the same button, the half-screen slap areas); they may give one key to controls on
// different layers, a pop-up's button and the one under it, as only one is reachable at once.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace engine {

class BuildContext;

struct KeyBinding {
    std::string key;
    Ref<Object> target;
    std::string path;                // as written, for messages
    const Component* hint = nullptr; // the KeyLabel that named it; null: the map's own
};

class KeyMap : public Component {
    FLINCH_COMPONENT(KeyMap, Component)
  public:
    std::vector<KeyBinding> bindings;

    void Bind(std::string key, Object* target);

    // The KeyMap on `o` or the nearest object above it; null when there is none.
    static KeyMap* ScopeOf(Object* o);
    // Once every path of the build is resolved: no key bound twice to one control, no key
    // shown by two labels here for two controls. A repeat is said in the log and left out.
    // Asked for as often as wanted; checks once per build.
    void CheckOnceBuilt(BuildContext& ctx);
    // Leaves out the bindings a label named (it is going away).
    void Forget(const Component* hint);

  private:
    void CheckRepeats();
    bool checkQueued = false;
};

} // namespace engine
