#pragma once
// The one owner of every sound of the game: the menu and match music and the short cues that
// every other subsystem plays through it. Each direct child of its object carries one audio
// source, and the cue fields point at them. The two switches say whether effects and music
// may play; the mute flags of the children are the only thing that silences a playing cue.
#include <array>
#include <string>

#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"

namespace game {

class SoundManager : public engine::Component {
    FLINCH_COMPONENT(SoundManager, engine::Component)
  public:
    static int musicOn;
    static int soundOn;
    static bool forceTurnOff;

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

    // A cue field by its name, in declaration order (scene fields, clip names, trace lines).
    struct CueField {
        const char* name;
        engine::AudioSource* SoundManager::*member;
    };
    static constexpr int CueCount = 20;
    static const std::array<CueField, CueCount>& CueFields();

    SoundManager();
    ~SoundManager() override;

    // The manager of the loaded scenes: the cached one while its object lives, else the first
    // one found (and cached); nullptr when there is none.
    static SoundManager* Instance();

    void Play_Sound(engine::AudioSource* sound);
    void Play_ButtonClick();
    void Play_MenuMusic();
    void Stop_MenuMusic();
    void Play_GameplayMusic();
    void Stop_GameplayMusic();
    void MuteAllSounds();
    void UnmuteAllSounds();

    // Fires once before the first frame: loads the switches (first run: saves them on),
    // keeps the screen awake and keeps the manager across scene changes.
    void Start() override;

    // The cue's field name ("slap"), or its object's name for an audio source that is no cue.
    std::string CueName(const engine::AudioSource* sound) const;

    // Back to the values the process starts with (tests).
    static void ResetStatics();

  private:
    static engine::Ref<SoundManager> instance;

    engine::Routine FadeOut(engine::AudioSource* sound, float time);
    void SetAllMuted(bool muted);
    void StartCue(engine::AudioSource* sound);
    bool HasCueClip(const engine::AudioSource* sound, const char* field) const;
};

} // namespace game
