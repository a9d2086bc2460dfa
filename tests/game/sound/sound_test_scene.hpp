#pragma once
// A headless engine with a real mixer and a scene holding a sound manager whose children
// carry one synthesized cue each, plus the settings panel's two off marks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/core/engine.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/image.hpp"
#include "game/sound/sound_components.hpp"
#include "game/sound/sound_manager.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace game::testing {

inline bool IsMusic(const std::string& cue) {
    return cue == "menuMusic" || cue == "gameplayMusic";
}

// The manager object "Sound" with a child per cue, named after the cue field.
inline std::string SoundManagerObject(const std::string& name = "Sound") {
    std::string fields;
    std::string children;
    for (const SoundManager::CueField& cue : SoundManager::CueFields()) {
        const std::string n = cue.name;
        fields += ", \"" + n + "\": \"./" + n + "\"";
        children += std::string(children.empty() ? "" : ", ") + "{\"name\": \"" + n +
                    "\", \"components\": [{\"type\": \"AudioSource\", \"clip\": \"" +
                    SoundClipName(n) + "\", \"loop\": " + (IsMusic(n) ? "true" : "false") + "}]}";
    }
    return "{\"name\": \"" + name + "\", \"components\": [{\"type\": \"SoundManager\"" + fields +
           "}], \"children\": [" + children + "]}";
}

inline std::string OffMark(const std::string& name) {
    return "{\"name\": \"" + name +
           "\", \"components\": [{\"type\": \"Image\", \"enabled\": false}]}";
}

class SoundFixture : public engine::testing::EngineFixture {
  protected:
    engine::MemorySettingsStore store;
    std::unique_ptr<engine::Mixer> mixer;
    std::vector<std::string> traces;
    std::vector<bool> keepScreenOnCalls;

    void SetUp() override {
        SoundManager::ResetStatics();
        BuildSoundClips();
        mixer = std::make_unique<engine::Mixer>();
    }
    void TearDown() override {
        // Audio sources stop their voices as they go, so the mixer must outlive the engine.
        engine.reset();
        mixer.reset();
        SoundManager::ResetStatics();
    }

    // Loads the scene and runs the first frame, in which the manager starts.
    void Start(const std::string& extraRoots = "") {
        engine::EngineOptions options;
        backgroundThreads = false; // loads ready on the frame, as time is stepped by hand
        options.settings = &store;
        options.mixer = mixer.get();
        MakeEngine(
            [](engine::Registry& r) {
                engine::RegisterEngineComponents(r);
                RegisterSoundComponents(r);
            },
            options);
        engine->trace = [this](float, std::string_view line) { traces.emplace_back(line); };
        engine->keepScreenOn = [this](bool on) { keepScreenOnCalls.push_back(on); };
        LoadInline("{\"scene\": \"Boot\", \"root\": [" + SoundManagerObject() + ", " +
                   OffMark("SoundOnOff") + ", " + OffMark("MusicOnOff") +
                   (extraRoots.empty() ? "" : ", " + extraRoots) + "]}");
        Step();
    }

    SoundManager* Manager() { return SoundManager::Instance(); }
    engine::AudioSource* Cue(engine::AudioSource* SoundManager::*member) {
        return Manager()->*member;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& t : traces) {
            n += t == line ? 1 : 0;
        }
        return n;
    }
    bool AllMuted(bool muted) {
        for (const SoundManager::CueField& cue : SoundManager::CueFields()) {
            if (Cue(cue.member)->mute != muted) {
                return false;
            }
        }
        return true;
    }
    bool MarkShown(const std::string& path) {
        engine::Object* o = Find(path);
        engine::Image* image = o ? o->GetComponent<engine::Image>() : nullptr;
        return image && image->Enabled();
    }
};

} // namespace game::testing
