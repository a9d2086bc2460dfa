#pragma once
// The one owner of every sound of the game: the menu and match music and the short cues that
// every other subsystem plays through it. Each direct child of its object carries one audio
// source, and the cue fields point at them.
//
// Two switches, each with one meaning: `soundOn` governs the effects, `musicOn` the two
// music cues. The menu's sound button switches both at once (and back to what they were).
// The manager keeps the children's mute flags in step with the switches, so a cue is heard
// exactly when its switch is on, and applies the player's three volumes (master, music,
// effects) to every child as its gain, on top of the scene's own levels.
#include <array>
#include <string>

#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class SettingsStore;
}

namespace game {

class SoundManager : public engine::Component {
    FLINCH_COMPONENT(SoundManager, engine::Component)
  public:
    static int musicOn;
    static int soundOn;
    static bool forceTurnOff;
    // The player's volumes in per cent, 0..100: all sound, then music and effects under it.
    static int masterVolume;
    static int musicVolume;
    static int effectsVolume;

    static bool EffectsOn() { return soundOn == 1; }
    static bool MusicOn() { return musicOn == 1; }
    // What the menu's sound button shows as "off": nothing is allowed to sound.
    static bool AllOff() { return soundOn != 1 && musicOn != 1; }

    engine::AudioSource* buttonClick = nullptr;
    engine::AudioSource* menuMusic = nullptr;
    engine::AudioSource* gameplayMusic = nullptr;
    engine::AudioSource* showPopup = nullptr;
    engine::AudioSource* hidePopup = nullptr;
    engine::AudioSource* handSelected = nullptr;
    engine::AudioSource* loadingArrive = nullptr;
    engine::AudioSource* loadingDepart = nullptr;
    engine::AudioSource* changeSides = nullptr;
    engine::AudioSource* dodge = nullptr;
    engine::AudioSource* slap = nullptr;
    engine::AudioSource* slapDouble = nullptr;
    engine::AudioSource* doubleSlapActivate = nullptr;
    engine::AudioSource* minusPoint = nullptr;
    engine::AudioSource* shieldActivate = nullptr;
    engine::AudioSource* shieldPop = nullptr;
    engine::AudioSource* trapActivate = nullptr;
    engine::AudioSource* chickeeen = nullptr;
    engine::AudioSource* winnerSound = nullptr;
    engine::AudioSource* loserSound = nullptr;
    engine::AudioSource* refused = nullptr; // an action the match does not take just now

    // A cue field by its name, in declaration order (scene fields, clip names, trace lines).
    struct CueField {
        const char* name;
        engine::AudioSource* SoundManager::*member;
    };
    static constexpr int CueCount = 21;
    static const std::array<CueField, CueCount>& CueFields();

    SoundManager();
    ~SoundManager() override;

    // The manager of the loaded scenes: the cached one while its object lives, else the one
    // of the newest game's scenes (and cached); nullptr when there is none.
    static SoundManager* Instance();

    void Play_Sound(engine::AudioSource* sound);
    void Play_ButtonClick();
    void Play_MenuMusic();
    void Stop_MenuMusic();
    void Play_GameplayMusic();
    void Stop_GameplayMusic();
    void MuteAllSounds();
    void UnmuteAllSounds();

    // The switches, applied at once (a switched-off cue falls silent, switched-on music starts
    // where the active scene plays music) and saved.
    void SetEffectsOn(bool on);
    void SetMusicOn(bool on);
    // The menu's sound button: everything off, or back to the switches as they were before.
    void ToggleAllSound();
    // Per cent, clamped to 0..100; applied to playing cues at once and saved.
    void SetVolumes(int master, int music, int effects);
    // The music of the active scene: the match music in "Level", the menu music elsewhere.
    void PlaySceneMusic();
    // Mute flags and gains of every child from the switches and volumes.
    void ApplySwitches();
    bool IsMusic(const engine::AudioSource* sound) const;

    // Fires once before the first frame: loads the switches (first run: saves them on),
    // keeps the screen awake and keeps the manager across scene changes.
    void Start() override;

    // The cue's field name ("slap"), or its object's name for an audio source that is no cue.
    std::string CueName(const engine::AudioSource* sound) const;

    // Back to the values the process starts with (tests).
    static void ResetStatics();

  private:
    friend class GameStatics; // keeps a game's manager while another game runs beside it
    static engine::Ref<SoundManager> instance;

    engine::Routine FadeOut(engine::AudioSource* sound, float time);
    void SetAllMuted(bool muted);
    void SaveSwitches();
    void SaveVolumes();
    void LoadVolumes(engine::SettingsStore& store);
    void StartCue(engine::AudioSource* sound);
    bool HasCueClip(const engine::AudioSource* sound, const char* field) const;
};

} // namespace game
