#pragma once
// Look-ups and plays shared by the match components. A missing object, component or cue is a
// fault of the scene; these say which one in a log line and hand back nullptr, so that the
// caller skips that one step instead of crashing.
#include <string>
#include <string_view>

#include "engine/anim/animator.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "game/sound/sound_manager.hpp"

namespace game::match {

// Whole-scene look-up (active objects only).
inline engine::Object* FindInScene(engine::Engine& engine, std::string_view path) {
    engine::Object* o = engine.Find(path);
    if (!o) {
        engine::Log("scene '" + engine.ActiveSceneName() + "' has no active object at '" +
                    std::string(path) + "'; the match needs it");
    }
    return o;
}

// Look-up below an object (inactive objects too).
inline engine::Object* FindBelow(const engine::Object* from, std::string_view path) {
    if (!from) {
        return nullptr;
    }
    engine::Object* o = from->Find(path);
    if (!o) {
        engine::Log("'" + from->Path() + "' has no object '" + std::string(path) +
                    "' below it; the match needs it");
    }
    return o;
}

template <class T> T* ComponentOn(const engine::Object* o, const char* typeName) {
    if (!o) {
        return nullptr;
    }
    T* c = o->GetComponent<T>();
    if (!c) {
        engine::Log("'" + o->Path() + "' has no " + typeName + "; the match needs one there");
    }
    return c;
}

inline engine::Animator* AnimatorOn(const engine::Object* o) {
    return ComponentOn<engine::Animator>(o, "Animator");
}

// Plays a state from its beginning on the first layer.
inline void PlayState(engine::Animator* animator, const std::string& state) {
    if (animator) {
        animator->Play(state);
    }
}
inline void PlayState(engine::Animator* animator, const char* state) {
    if (animator) {
        animator->Play(state);
    }
}

// Plays one of the sound manager's cues through Play_Sound.
inline void PlayCue(engine::AudioSource* SoundManager::*cue) {
    SoundManager* sounds = SoundManager::Instance();
    if (!sounds) {
        engine::Log("no SoundManager in the loaded scenes; a match cue stays silent");
        return;
    }
    sounds->Play_Sound(sounds->*cue);
}

} // namespace game::match
