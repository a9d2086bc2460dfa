#include "engine/ui/key_map.hpp"

#include "engine/core/engine.hpp"

namespace engine {

void KeyMap::Bind(std::string key, Object* target) {
    KeyBinding b;
    b.key = std::move(key);
    b.target = target;
    b.path = target ? target->Path() : std::string();
    bindings.push_back(std::move(b));
}

} // namespace engine
