#include "game/sound/sound_settings.hpp"

#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/image.hpp"
#include "game/sound/sound_manager.hpp"

namespace game {

namespace {

constexpr const char* SoundOnKey = "SoundOn";
constexpr const char* MusicOnKey = "MusicOn";
constexpr const char* SoundOffMark = "SoundOnOff";
constexpr const char* MusicOffMark = "MusicOnOff";

SoundManager* Manager(const char* what) {
    SoundManager* m = SoundManager::Instance();
    if (!m) {
        engine::Log(std::string("SoundSettings: ") + what +
                    " needs a SoundManager in the loaded scenes; there is none");
    }
    return m;
}

} // namespace

void SoundSettings::Start() {
    InitialiseSoundSettings();
}

void SoundSettings::InitialiseSoundSettings() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (store && store->HasKey(SoundOnKey)) {
        SoundManager::musicOn = store->GetInt(MusicOnKey, 0);
        SoundManager::soundOn = store->GetInt(SoundOnKey);
    }
    if (SoundManager::soundOn == 0) {
        ShowOffMark(SoundOffMark, true);
    }
    if (SoundManager::musicOn == 0) {
        ShowOffMark(MusicOffMark, true);
    }
}

void SoundSettings::SoundOnOff() {
    if (SoundManager::soundOn == 1) {
        SoundManager::soundOn = 0;
        ShowOffMark(SoundOffMark, true);
    } else {
        SoundManager::soundOn = 1;
        if (SoundManager* m = Manager("the click of the sound switch")) {
            m->Play_ButtonClick();
        }
        ShowOffMark(SoundOffMark, false);
    }
    SaveSwitches();
}

void SoundSettings::MusicOnOff() {
    if (SoundManager::musicOn == 1) {
        // Stopped while the switch still allows it, so the menu music ends at once.
        if (SoundManager* m = Manager("switching the music off")) {
            m->Stop_MenuMusic();
        }
        SoundManager::musicOn = 0;
        ShowOffMark(MusicOffMark, true);
    } else {
        SoundManager::musicOn = 1;
        if (SoundManager* m = Manager("switching the music on")) {
            m->Play_MenuMusic();
        }
        ShowOffMark(MusicOffMark, false);
    }
    SaveSwitches();
}

void SoundSettings::ShowOffMark(const char* path, bool shown) {
    engine::Object* mark = GetEngine().Find(path);
    engine::Image* image = mark ? mark->GetComponent<engine::Image>() : nullptr;
    if (!image) {
        engine::Log(std::string("SoundSettings: the scene has no ") +
                    (mark ? "Image on the object at '" : "active object at '") + path +
                    "' to show the switch's off mark with");
        return;
    }
    image->SetEnabled(shown);
}

void SoundSettings::SaveSwitches() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (!store) {
        engine::Log("SoundSettings: the engine has no settings store; the switches are not saved");
        return;
    }
    store->SetInt(SoundOnKey, SoundManager::soundOn);
    store->SetInt(MusicOnKey, SoundManager::musicOn);
    store->Save();
}

} // namespace game
