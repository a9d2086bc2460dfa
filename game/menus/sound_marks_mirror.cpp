/*
 * Copies the sound manager's switches onto three off marks, once on enable and again on each
 * update. State flows one way: nothing here changes the sound.
 */
#include "game/menus/sound_marks_mirror.hpp"

#include "engine/core/object.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/image.hpp"
#include "game/sound/sound_manager.hpp"

namespace game {

void SoundMarksMirror::OnEnable() {
    Mirror();
}

void SoundMarksMirror::Update() {
    Mirror();
}

void SoundMarksMirror::Mirror() {
    const bool soundOff = SoundManager::AllOff();
    // Each mark is optional and written only when it differs. With effects off and music on,
    // soundSwitchMark is enabled, while musicSwitchMark is disabled and menuSoundOffImage
    // inactive.
    if (menuSoundOffImage && menuSoundOffImage->ActiveSelf() != soundOff) {
        menuSoundOffImage->SetActive(soundOff);
    }
    if (soundSwitchMark && soundSwitchMark->Enabled() != !SoundManager::EffectsOn()) {
        soundSwitchMark->SetEnabled(!SoundManager::EffectsOn());
    }
    if (musicSwitchMark && musicSwitchMark->Enabled() != !SoundManager::MusicOn()) {
        musicSwitchMark->SetEnabled(!SoundManager::MusicOn());
    }
}

void RegisterSoundMarksMirror(engine::Registry& registry) {
    registry.Register<SoundMarksMirror>("SoundMarksMirror")
        .Field("menuSoundOffImage", &SoundMarksMirror::menuSoundOffImage)
        .Field("soundSwitchMark", &SoundMarksMirror::soundSwitchMark)
        .Field("musicSwitchMark", &SoundMarksMirror::musicSwitchMark);
}

} // namespace game
