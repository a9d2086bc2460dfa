/*
 * Plays the game's cues and decides what may be heard from two switches and three volumes held as
 * statics. Start loads them from the settings store, or writes the switches as on at the first
 * run, and ApplySwitches turns them into a mute flag and a gain for the audio source of each
 * direct child. The setters take the same path: change the statics, apply, save. The Play methods
 * test the switch as well, so a static must be set before the call that relies on it. Instance
 * relies on a cached reference, then on the list of live managers kept by constructor and
 * destructor.
 */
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
// Written with the switches since they mean one thing each. A save without it comes from a
// version where "SoundOn" 0 silenced everything after a restart; such a save keeps that.
constexpr const char* SwitchesApartKey = "SoundSwitchesApart";
// The switches as they were when the menu's sound button switched everything off: 1 effects,
// 2 music. The button's next press brings them back.
constexpr const char* BeforeMuteKey = "SoundBeforeMute";
constexpr const char* MasterVolumeKey = "MasterVolume";
constexpr const char* MusicVolumeKey = "MusicVolume";
constexpr const char* EffectsVolumeKey = "EffectsVolume";
constexpr int FullVolume = 100;
// The match music fades by this much volume per frame when stopped.
constexpr float GameplayMusicFadeStep = 0.005f;

// Every manager that exists, so that the static look-up can reach an engine to search.
std::vector<SoundManager*>& LiveManagers() {
    // A local static is built at first use, so the list exists before the first manager's
    // constructor adds itself.
    static std::vector<SoundManager*> managers;
    return managers;
}

} // namespace

// Shared by all managers of the process, and they outlast any one of them. The switches are ints
// because they are stored as ints; exactly 1 means on.
int SoundManager::musicOn = 1;
int SoundManager::soundOn = 1;
bool SoundManager::forceTurnOff = false;
int SoundManager::masterVolume = FullVolume;
int SoundManager::musicVolume = FullVolume;
int SoundManager::effectsVolume = FullVolume;
engine::Ref<SoundManager> SoundManager::instance;

const std::array<SoundManager::CueField, SoundManager::CueCount>& SoundManager::CueFields() {
    // The array size is fixed by CueCount, so a new cue needs its member, its row here and a
    // higher CueCount together. With too few rows the last entries would hold a null name and a
    // null member pointer, which CueName would then follow.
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
        {"refused", &SoundManager::refused},
    }};
    return fields;
}

SoundManager::SoundManager() {
    LiveManagers().push_back(this);
}

SoundManager::~SoundManager() {
    auto& live = LiveManagers();
    // Without this the list would keep a dangling pointer, which Instance() would follow in its
    // search.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void SoundManager::ResetStatics() {
    musicOn = 1;
    soundOn = 1;
    forceTurnOff = false;
    masterVolume = FullVolume;
    musicVolume = FullVolume;
    effectsVolume = FullVolume;
    // Drops the cached manager as well, so the next Instance() call searches again. The list of
    // live managers stays, as those objects still exist.
    instance = {};
}

SoundManager* SoundManager::Instance() {
    if (SoundManager* cached = instance.Get()) {
        return cached;
    }
    SoundManager* found = nullptr;
    // The newest first: where two games share a process (an online duel's two sides in a
    // test), the one being made looks its manager up while the other's lives on.
    const std::vector<SoundManager*>& live = LiveManagers();
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        SoundManager* m = *it;
        engine::Object* o = m->GetObject();
        // A manager can still be in the list when its object is gone or marked as destroyed; such
        // a one does not lead to an engine worth searching.
        if (o && !o->IsDestroyed()) {
            // The listed manager only supplies the engine; the result is the first manager found
            // there, which need not be m and may be null. The search ends here in each case,
            // without trying older games.
            found = m->GetEngine().FindFirst<SoundManager>();
            break;
        }
    }
    instance = found;
    return found;
}

std::string SoundManager::CueName(const engine::AudioSource* sound) const {
    for (const CueField& f : CueFields()) {
        // Compares pointers, so if two fields share one audio source, the one earlier in the table
        // gives the name.
        if (this->*f.member == sound) {
            return f.name;
        }
    }
    return sound ? sound->GetObject()->Name() : std::string("(none)");
}

// Tells whether a cue can be played. A missing source is logged under the name in `field`; a
// source without a clip gives false without a message.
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
    // The name is looked up in the cue table only while tracing, so normal play does not pay for
    // the search.
    if (GetEngine().Tracing()) {
        GetEngine().Trace("cue " + CueName(sound));
    }
}

void SoundManager::Play_Sound(engine::AudioSource* sound) {
    // The source is tested before the switch, so a missing one is logged even while effects are
    // off.
    if (HasCueClip(sound, "handed to Play_Sound") && soundOn == 1) {
        StartCue(sound);
    }
}

void SoundManager::Play_ButtonClick() {
    // Caught here so that the log names the field buttonClick; Play_Sound knows only that it was
    // handed a null.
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
    // With music off this does nothing, as SetMusicOn(false) and ToggleAllSound stop both music
    // cues themselves.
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
        // Returns at once while the routine lowers the music over the coming frames, so the cue is
        // still playing after this call.
        StartRoutine(FadeOut(gameplayMusic, GameplayMusicFadeStep), "FadeOut");
    }
}

// Lowers the volume by `time` each frame, then stops the cue. Despite its name, `time` is an
// amount of volume: from 1.0 with a step of 0.005 the fade takes about 200 frames, and its length
// in seconds depends on the frame rate.
engine::Routine SoundManager::FadeOut(engine::AudioSource* sound, float time) {
    // The cue may be destroyed with its own object while the fade waits for frames.
    engine::Ref<engine::AudioSource> cue(sound);
    const float startVolume = sound->volume;
    while (engine::AudioSource* s = cue.Get()) {
        // The exact comparison works because the step below clamps to 0.0f. The stop comes a frame
        // after the volume reaches zero, and the starting volume is put back so that the next play
        // is not silent.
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

// Sets the mute flags directly and leaves the switches alone, so the next ApplySwitches()
// overwrites what was set here.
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

namespace {

// A stored switch. Only 0 and 1 are written; any other value plays nothing (the switches
// test for exactly 1) and shows as off, and the next press of a switch writes 0 or 1 again.
int ReadSwitch(engine::SettingsStore& store, const char* key) {
    auto saved = store.Entries().find(key);
    if (saved != store.Entries().end() && std::holds_alternative<std::string>(saved->second)) {
        engine::Log(std::string("SoundManager: the saved \"") + key +
                    "\" is text, not 0 or 1; it counts as 0 (off)");
        return 0;
    }
    // A missing key reads as 0, so a save that has "SoundOn" but no "MusicOn" starts with the
    // music off.
    const int value = store.GetInt(key, 0);
    if (value != 0 && value != 1) {
        engine::Log(std::string("SoundManager: the saved \"") + key + "\" is " +
                    std::to_string(value) + ", not 0 or 1; it counts as off");
    }
    return value;
}

// A stored volume, limited to 0..100: 140 gives 100 and -5 gives 0. A missing key or text gives
// full volume, unlike a switch, which then counts as off.
int ReadVolume(engine::SettingsStore& store, const char* key) {
    if (!store.HasKey(key)) {
        return FullVolume;
    }
    auto saved = store.Entries().find(key);
    if (saved != store.Entries().end() && std::holds_alternative<std::string>(saved->second)) {
        engine::Log(std::string("SoundManager: the saved \"") + key +
                    "\" is text, not a volume; it counts as 100");
        return FullVolume;
    }
    const int value = store.GetInt(key, FullVolume);
    if (value < 0 || value > FullVolume) {
        engine::Log(std::string("SoundManager: the saved \"") + key + "\" is " +
                    std::to_string(value) + ", outside 0..100; it counts as " +
                    (value < 0 ? "0" : "100"));
    }
    return std::clamp(value, 0, FullVolume);
}

} // namespace

void SoundManager::Start() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (!store) {
        engine::Log("SoundManager: the engine has no settings store; sound and music stay on");
    } else if (store->HasKey(SoundOnKey)) {
        // "SoundOn" marks a save that already has switches; its presence alone decides between
        // loading them and the first-run branch below.
        musicOn = ReadSwitch(*store, MusicOnKey);
        soundOn = ReadSwitch(*store, SoundOnKey);
        if (soundOn == 0 && musicOn == 1 && !store->HasKey(SwitchesApartKey)) {
            // Saved by a version whose "sound off" also silenced the music after a restart:
            // the player is not surprised by music they had switched off.
            musicOn = 0;
        }
        LoadVolumes(*store);
    } else {
        soundOn = 1;
        musicOn = 1;
        store->SetInt(SoundOnKey, 1);
        store->SetInt(MusicOnKey, 1);
        store->SetInt(SwitchesApartKey, 1);
        store->Save();
        // Volumes are not written at the first run; keys that are absent simply read as 100.
        LoadVolumes(*store);
    }
    // Must follow the loading above, as it copies the statics to the children. It also runs
    // without a store, with the values the statics hold already.
    ApplySwitches();
    if (GetEngine().keepScreenOn) {
        GetEngine().keepScreenOn(true);
    }
    GetEngine().DontDestroyOnLoad(GetObject());
}

void SoundManager::LoadVolumes(engine::SettingsStore& store) {
    masterVolume = ReadVolume(store, MasterVolumeKey);
    musicVolume = ReadVolume(store, MusicVolumeKey);
    effectsVolume = ReadVolume(store, EffectsVolumeKey);
}

bool SoundManager::IsMusic(const engine::AudioSource* sound) const {
    // The null test comes first because an unset music field is null too and would otherwise match
    // a null source.
    return sound && (sound == menuMusic || sound == gameplayMusic);
}

void SoundManager::ApplySwitches() {
    engine::Object* self = GetObject();
    // The cast keeps this from being an integer division, which would turn each volume below 100
    // into 0.
    const float master = static_cast<float>(masterVolume) / FullVolume;
    for (int i = 0; i < self->ChildCount(); ++i) {
        auto* source = self->Child(i)->GetComponent<engine::AudioSource>();
        if (!source) {
            continue;
        }
        const bool music = IsMusic(source);
        source->SetMute(music ? !MusicOn() : !EffectsOn());
        const int own = music ? musicVolume : effectsVolume;
        // Master and own volume multiply: master 50 and music 80 give 0.5 * 80 / 100 = 0.4. The
        // gain is separate from the source's volume, which FadeOut changes, so applying volumes
        // during a fade does not undo it.
        source->SetGain(master * static_cast<float>(own) / FullVolume);
    }
}

void SoundManager::SaveSwitches() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (!store) {
        engine::Log("SoundManager: the engine has no settings store; the switches are not saved");
        return;
    }
    store->SetInt(SoundOnKey, soundOn);
    store->SetInt(MusicOnKey, musicOn);
    store->SetInt(SwitchesApartKey, 1);
    store->Save();
}

void SoundManager::SaveVolumes() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (!store) {
        engine::Log("SoundManager: the engine has no settings store; the volumes are not saved");
        return;
    }
    store->SetInt(MasterVolumeKey, masterVolume);
    store->SetInt(MusicVolumeKey, musicVolume);
    store->SetInt(EffectsVolumeKey, effectsVolume);
    store->Save();
}

// Starts music only in the three scenes named here; in another scene it does nothing. A cue that
// is already playing is left alone, so that it does not start over.
void SoundManager::PlaySceneMusic() {
    const std::string& scene = GetEngine().ActiveSceneName();
    if (scene == "Level") {
        if (gameplayMusic && !gameplayMusic->IsPlaying()) {
            Play_GameplayMusic();
        }
    } else if (scene == "MainScene" || scene == "HandSelectionScene") {
        if (menuMusic && !menuMusic->IsPlaying()) {
            Play_MenuMusic();
        }
    }
}

void SoundManager::SetEffectsOn(bool on) {
    soundOn = on ? 1 : 0;
    ApplySwitches();
    SaveSwitches();
}

void SoundManager::SetMusicOn(bool on) {
    musicOn = on ? 1 : 0;
    if (!on) {
        for (engine::AudioSource* music : {menuMusic, gameplayMusic}) {
            if (music) {
                // Stopped directly, as Stop_MenuMusic() and Stop_GameplayMusic() do nothing once
                // musicOn is 0.
                music->Stop();
            }
        }
    }
    ApplySwitches();
    if (on) {
        // Comes after the switch is set and the mute flags are renewed: the Play methods refuse
        // while musicOn is not 1, and a muted source would start unheard.
        PlaySceneMusic();
    }
    SaveSwitches();
}

void SoundManager::ToggleAllSound() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (!AllOff()) {
        // One bit for each switch: effects alone give 1, music alone 2, both 3. AllOff() was
        // false, so at least one bit is set here. SaveSwitches() at the end saves this value along
        // with the switches.
        const int before = (soundOn == 1 ? 1 : 0) | (musicOn == 1 ? 2 : 0);
        if (store) {
            store->SetInt(BeforeMuteKey, before);
        }
        soundOn = 0;
        musicOn = 0;
        for (engine::AudioSource* music : {menuMusic, gameplayMusic}) {
            if (music) {
                music->Stop();
            }
        }
        ApplySwitches();
    } else {
        int before = store ? store->GetInt(BeforeMuteKey, 3) : 3;
        if (before < 1 || before > 3) {
            before = 3; // nothing to go back to: everything on
        }
        // Takes the bits apart again: 1 brings back effects only, 2 music only, 3 both.
        soundOn = (before & 1) ? 1 : 0;
        musicOn = (before & 2) ? 1 : 0;
        ApplySwitches();
        if (musicOn == 1) {
            PlaySceneMusic();
        }
    }
    SaveSwitches();
}

void SoundManager::SetVolumes(int master, int music, int effects) {
    // Callers may pass values beyond the range: 95 plus a step of 10 arrives as 105 and is kept as
    // 100.
    masterVolume = std::clamp(master, 0, FullVolume);
    musicVolume = std::clamp(music, 0, FullVolume);
    effectsVolume = std::clamp(effects, 0, FullVolume);
    ApplySwitches();
    SaveVolumes();
}

} // namespace game
