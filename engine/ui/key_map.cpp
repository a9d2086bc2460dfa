#include "engine/ui/key_map.hpp"

#include <algorithm>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"

namespace engine {

void KeyMap::Bind(std::string key, Object* target) {
    KeyBinding b;
    b.key = std::move(key);
    b.target = target;
    b.path = target ? target->Path() : std::string();
    bindings.push_back(std::move(b));
}

KeyMap* KeyMap::ScopeOf(Object* o) {
    for (Object* at = o; at != nullptr; at = at->Parent()) {
        if (KeyMap* map = at->GetComponent<KeyMap>()) {
            return map;
        }
    }
    return nullptr;
}

void KeyMap::CheckOnceBuilt(BuildContext& ctx) {
    if (checkQueued) {
        return;
    }
    checkQueued = true;
    // Deferred again: it runs after every binding of this build has found its target.
    ctx.Defer([this](BuildContext&) {
        checkQueued = false;
        CheckRepeats();
    });
}

void KeyMap::CheckRepeats() {
    auto named = [](const KeyBinding& b) {
        return b.hint ? "named beside it at '" + b.hint->GetObject()->Path() + "'"
                      : std::string("in this KeyMap's bindings");
    };
    for (size_t i = 0; i < bindings.size(); ++i) {
        for (size_t j = i + 1; j < bindings.size();) {
            const KeyBinding& a = bindings[i];
            const KeyBinding& b = bindings[j];
            // One key for controls on different layers (a pop-up's button and the one under
            // it) is fine: only one of them can be reached at a time. Two labels in one scope
            // showing the same key for two buttons are not.
            const bool same = a.target.Get() == b.target.Get();
            if (a.key != b.key || !a.target || !b.target || (!same && !(a.hint && b.hint))) {
                ++j;
                continue;
            }
            const std::string at = "KeyMap at '" + GetObject()->Path() + "': key '" + a.key + "' ";
            if (same) {
                Log(at + "is bound twice to '" + a.target->Path() + "' (" + named(a) + " and " +
                    named(b) + "); name it once (the second is left out)");
            } else {
                Log(at + "is shown for both '" + a.target->Path() + "' (" + named(a) + ") and '" +
                    b.target->Path() + "' (" + named(b) +
                    "); in one KeyMap's part of the scene a key names one button: give one "
                    "another key, or put a KeyMap on the pop-up or panel it belongs to (the "
                    "second is left out)");
            }
            bindings.erase(bindings.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
}

void KeyMap::Forget(const Component* hint) {
    bindings.erase(std::remove_if(bindings.begin(), bindings.end(),
                                  [&](const KeyBinding& b) { return b.hint == hint; }),
                   bindings.end());
}

} // namespace engine
