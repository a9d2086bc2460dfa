#include "game/sound/sound_manager.hpp"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"

namespace game {

namespace {

constexpr const char* SoundOnKey = "SoundOn";
constexpr const char* MusicOnKey = "MusicOn";
// The match music fades by this much volume per frame when stopped.
constexpr float GameplayMusicFadeStep = 0.005f;

// Every manager that exists, so that the static look-up can reach an engine to search.
std::vector<SoundManager*>& LiveManagers() {
    static std::vector<SoundManager*> managers;
    return managers;
}

} // namespace

int SoundManager::musicOn = 1;
int SoundManager::soundOn = 1;
bool SoundManager::forceTurnOff = false;
engine::Ref<SoundManager> SoundManager::instance;

const std::array<SoundManager::CueField, SoundManager::CueCount>& SoundManager::CueFields() {
    static const std::array<CueField, CueCount> fields{{
        {"buttonClick", &SoundManager::buttonClick},
        {"menuMusic", &SoundManager::menuMusic},
        {"gameplayMusic", &SoundManager::gameplayMusic},
        {"showPopup", &SoundManager::showPopup},
        {"hidePopup", &SoundManager::hidePopup},
        {"handSelected", &SoundManager::handSelected},
        {"loadingArrive", &SoundManager::loadingArrive},
        {"loadingDepart", &SoundManager::loadingDepart},
        {"changeSides", &SoundManager::changeSides},
        {"dodge", &SoundManager::dodge},
        {"slap", &SoundManager::slap},
        {"slapDouble", &SoundManager::slapDouble},
        {"doubleSlapActivate", &SoundManager::doubleSlapActivate},
        {"minusPoint", &SoundManager::minusPoint},
        {"shieldActivate", &SoundManager::shieldActivate},
        {"shieldPop", &SoundManager::shieldPop},
        {"trapActivate", &SoundManager::trapActivate},
        {"chickeeen", &SoundManager::chickeeen},
        {"winnerSound", &SoundManager::winnerSound},
        {"loserSound", &SoundManager::loserSound},
    }};
    return fields;
}

SoundManager::SoundManager() {
    LiveManagers().push_back(this);
}

SoundManager::~SoundManager() {
    auto& live = LiveManagers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void SoundManager::ResetStatics() {
    musicOn = 1;
    soundOn = 1;
    forceTurnOff = false;
    instance = {};
}

SoundManager* SoundManager::Instance() {
    if (SoundManager* cached = instance.Get()) {
        return cached;
    }
    SoundManager* found = nullptr;
    for (SoundManager* m : LiveManagers()) {
        engine::Object* o = m->GetObject();
        if (o && !o->IsDestroyed()) {
            found = m->GetEngine().FindFirst<SoundManager>();
            break;
        }
    }
    instance = found;
    return found;
}

std::string SoundManager::CueName(const engine::AudioSource* sound) const {
    for (const CueField& f : CueFields()) {
        if (this->*f.member == sound) {
            return f.name;
        }
    }
    return sound ? sound->GetObject()->Name() : std::string("(none)");
}

bool SoundManager::HasCueClip(const engine::AudioSource* sound, const char* field) const {
    if (!sound) {
        engine::Log("SoundManager at '" + GetObject()->Path() + "': the cue " + field +
                    " has no audio source; set it to one of the manager's children");
        return false;
    }
    return sound->HasClip();
}

void SoundManager::StartCue(engine::AudioSource* sound) {
    sound->Play();
    if (GetEngine().Tracing()) {
        GetEngine().Trace("cue " + CueName(sound));
    }
}

void SoundManager::Play_Sound(engine::AudioSource* sound) {
    if (HasCueClip(sound, "handed to Play_Sound") && soundOn == 1) {
        StartCue(sound);
    }
}

void SoundManager::Play_ButtonClick() {
    if (!buttonClick) {
        HasCueClip(buttonClick, "buttonClick");
        return;
    }
    Play_Sound(buttonClick);
}

void SoundManager::Play_MenuMusic() {
    if (HasCueClip(menuMusic, "menuMusic") && musicOn == 1) {
        StartCue(menuMusic);
    }
}

void SoundManager::Stop_MenuMusic() {
    if (HasCueClip(menuMusic, "menuMusic") && musicOn == 1) {
        menuMusic->Stop();
    }
}

void SoundManager::Play_GameplayMusic() {
    if (HasCueClip(gameplayMusic, "gameplayMusic") && musicOn == 1) {
        StartCue(gameplayMusic);
    }
}

void SoundManager::Stop_GameplayMusic() {
    if (HasCueClip(gameplayMusic, "gameplayMusic") && musicOn == 1) {
        StartRoutine(FadeOut(gameplayMusic, GameplayMusicFadeStep), "FadeOut");
    }
}

engine::Routine SoundManager::FadeOut(engine::AudioSource* sound, float time) {
    // The cue may be destroyed with its own object while the fade waits for frames.
    engine::Ref<engine::AudioSource> cue(sound);
    const float startVolume = sound->volume;
    while (engine::AudioSource* s = cue.Get()) {
        if (s->volume == 0.0f) {
            s->Stop();
            s->SetVolume(startVolume);
            co_return;
        }
        const float lowered = s->volume - time;
        s->SetVolume(lowered > 0.0f ? lowered : 0.0f);
        co_await engine::NextFrame();
    }
}

void SoundManager::SetAllMuted(bool muted) {
    engine::Object* self = GetObject();
    for (int i = 0; i < self->ChildCount(); ++i) {
        engine::Object* child = self->Child(i);
        if (auto* source = child->GetComponent<engine::AudioSource>()) {
            source->SetMute(muted);
        } else {
            engine::Log("SoundManager: child '" + child->Path() +
                        "' has no AudioSource; give every child of the manager one cue");
        }
    }
}

void SoundManager::MuteAllSounds() {
    SetAllMuted(true);
}

void SoundManager::UnmuteAllSounds() {
    SetAllMuted(false);
}

void SoundManager::Start() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (!store) {
        engine::Log("SoundManager: the engine has no settings store; sound and music stay on");
    } else if (store->HasKey(SoundOnKey)) {
        for (const char* key : {MusicOnKey, SoundOnKey}) {
            auto saved = store->Entries().find(key);
            if (saved != store->Entries().end() &&
                std::holds_alternative<std::string>(saved->second)) {
                engine::Log(std::string("SoundManager: the saved \"") + key +
                            "\" is text, not 0 or 1; it counts as 0 (off)");
            }
        }
        musicOn = store->GetInt(MusicOnKey, 0);
        soundOn = store->GetInt(SoundOnKey);
        if (soundOn == 0 || musicOn == 0) {
            MuteAllSounds();
        }
    } else {
        soundOn = 1;
        musicOn = 1;
        store->SetInt(SoundOnKey, 1);
        store->SetInt(MusicOnKey, 1);
        store->Save();
    }
    if (GetEngine().keepScreenOn) {
        GetEngine().keepScreenOn(true);
    }
    GetEngine().DontDestroyOnLoad(GetObject());
}

} // namespace game
