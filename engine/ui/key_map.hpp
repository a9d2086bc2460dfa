#pragma once
// Keyboard shortcuts for controls: each binding names a key (a web KeyboardEvent.code such
// as "KeyA", "Space", "ArrowUp") and a control by path. The event system turns a bound key's
// going down into a press on that control and its coming up into the release and the click,
// so every tappable thing in a scene can also be played from a keyboard.
//   {"type": "KeyMap", "bindings": [{"key": "KeyA", "target": "Canvas/Player1Button"}]}
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace engine {

struct KeyBinding {
    std::string key;
    Ref<Object> target;
    std::string path; // as written, for messages
};

class KeyMap : public Component {
    FLINCH_COMPONENT(KeyMap, Component)
  public:
    std::vector<KeyBinding> bindings;

    void Bind(std::string key, Object* target);
};

} // namespace engine
