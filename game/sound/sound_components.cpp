/*
 * Tells the engine's registry the three sound component types, with the names under which their
 * fields and operations can be reached. SoundManager's cue fields come from its own table, while
 * the operations are listed by hand, so a new operation needs its own line here.
 */
#include "game/sound/sound_components.hpp"

#include "engine/scene/registry.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/sound/sound_settings.hpp"
#include "game/sound/sound_start_hint.hpp"

namespace game {

void RegisterSoundComponents(engine::Registry& registry) {
    auto manager = registry.Register<SoundManager>("SoundManager");
    // One scene field for each row of the cue table: a cue added to CueFields() is registered
    // under its name with no change here, for example "slap" for the member slap.
    for (const SoundManager::CueField& cue : SoundManager::CueFields()) {
        manager.Field(cue.name, cue.member);
    }
    manager.Op("Play_ButtonClick", &SoundManager::Play_ButtonClick)
        .Op("Play_MenuMusic", &SoundManager::Play_MenuMusic)
        .Op("Stop_MenuMusic", &SoundManager::Stop_MenuMusic)
        .Op("Play_GameplayMusic", &SoundManager::Play_GameplayMusic)
        .Op("Stop_GameplayMusic", &SoundManager::Stop_GameplayMusic)
        .Op("MuteAllSounds", &SoundManager::MuteAllSounds)
        .Op("UnmuteAllSounds", &SoundManager::UnmuteAllSounds)
        .Op("ToggleAllSound", &SoundManager::ToggleAllSound);

    registry.Register<SoundSettings>("SoundSettings")
        .Op("InitialiseSoundSettings", &SoundSettings::InitialiseSoundSettings)
        .Op("SoundOnOff", &SoundSettings::SoundOnOff)
        .Op("MusicOnOff", &SoundSettings::MusicOnOff)
        .Op("MasterVolumeStep", &SoundSettings::MasterVolumeStep)
        .Op("MusicVolumeStep", &SoundSettings::MusicVolumeStep)
        .Op("EffectsVolumeStep", &SoundSettings::EffectsVolumeStep);

    registry.Register<SoundStartHint>("SoundStartHint").Field("hint", &SoundStartHint::hint);
}

} // namespace game
