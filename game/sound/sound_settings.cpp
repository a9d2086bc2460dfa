/*
 * Shows the state of SoundManager's statics on the settings panel and passes the player's changes
 * on to the manager. A switch or volume operation works out the new value from the statics, lets
 * the manager apply and save it, and then redraws the mark or rows concerned. The panel keeps no
 * copy of its own, so opening it again is enough to bring it up to date. Without a manager, a
 * switch still changes its static, unsaved, while volumes stay as they are.
 */
#include "game/sound/sound_settings.hpp"

#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/sound/sound_manager.hpp"

namespace game {

namespace {

constexpr const char* SoundOffMark = "SoundOnOff";
constexpr const char* MusicOffMark = "MusicOnOff";
// These are object names below the panel. They are spelled like the manager's settings keys, but
// renaming a row does not touch the saved values.
constexpr const char* MasterRow = "MasterVolume";
constexpr const char* MusicRow = "MusicVolume";
constexpr const char* EffectsRow = "EffectsVolume";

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

void SoundSettings::OnEnable() {
    // Enabling can come before Start, which draws the panel itself; this covers each later
    // opening.
    if (Started()) {
        InitialiseSoundSettings();
    }
}

void SoundSettings::InitialiseSoundSettings() {
    // The sound manager loaded the switches when the game started; the panel shows them.
    ShowOffMark(SoundOffMark, !SoundManager::EffectsOn());
    ShowOffMark(MusicOffMark, !SoundManager::MusicOn());
    ShowVolumes();
}

void SoundSettings::SoundOnOff() {
    SoundManager* m = Manager("the sound switch");
    // Read before the manager changes the switch, since `on` is the new state for both the call
    // and the mark.
    const bool on = !SoundManager::EffectsOn();
    if (m) {
        m->SetEffectsOn(on);
        if (on) {
            m->Play_ButtonClick(); // heard, as effects are on again
        }
    } else {
        SoundManager::soundOn = on ? 1 : 0;
    }
    ShowOffMark(SoundOffMark, !on);
}

void SoundSettings::MusicOnOff() {
    SoundManager* m = Manager("the music switch");
    const bool on = !SoundManager::MusicOn();
    if (m) {
        m->SetMusicOn(on);
    } else {
        SoundManager::musicOn = on ? 1 : 0;
    }
    ShowOffMark(MusicOffMark, !on);
}

void SoundSettings::ChangeVolumes(int master, int music, int effects) {
    if (SoundManager* m = Manager("a volume")) {
        m->SetVolumes(master, music, effects);
    }
    // Redraws from the statics, not from the arguments, so the rows show the clamped values, or
    // the old ones when there is no manager.
    ShowVolumes();
}

void SoundSettings::MasterVolumeStep(int steps) {
    // With master at 95, one step up asks for 105, which SetVolumes limits to 100.
    ChangeVolumes(SoundManager::masterVolume + steps * VolumeStep, SoundManager::musicVolume,
                  SoundManager::effectsVolume);
}

void SoundSettings::MusicVolumeStep(int steps) {
    ChangeVolumes(SoundManager::masterVolume, SoundManager::musicVolume + steps * VolumeStep,
                  SoundManager::effectsVolume);
}

void SoundSettings::EffectsVolumeStep(int steps) {
    ChangeVolumes(SoundManager::masterVolume, SoundManager::musicVolume,
                  SoundManager::effectsVolume + steps * VolumeStep);
    // The new level, heard on the cue players hear most.
    if (SoundManager* m = SoundManager::Instance()) {
        m->Play_ButtonClick();
    }
}

void SoundSettings::ShowVolumes() {
    ShowVolume(MasterRow, SoundManager::masterVolume);
    ShowVolume(MusicRow, SoundManager::musicVolume);
    ShowVolume(EffectsRow, SoundManager::effectsVolume);
}

void SoundSettings::ShowVolume(const char* row, int percent) {
    engine::Object* holder = GetObject()->Find(std::string("AnimationHolder/Body/") + row);
    if (!holder) {
        return; // a panel without volume rows
    }
    engine::Object* fill = holder->Find("Bar/Fill");
    // The conditional guards a missing fill object, so both a missing object and a missing Image
    // reach the log line below.
    if (auto* image = fill ? fill->GetComponent<engine::Image>() : nullptr) {
        image->SetFillAmount(static_cast<float>(percent) / 100.0f);
    } else {
        engine::Log(std::string("SoundSettings: the volume row '") + row +
                    "' has no Image at 'Bar/Fill'");
    }
    engine::Object* value = holder->Find("Value");
    // The text is optional: without it the row shows its bar only, and nothing is logged.
    if (auto* text = value ? value->GetComponent<engine::Text>() : nullptr) {
        text->SetText(std::to_string(percent) + "%");
    }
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
    // Switches the Image and leaves its object active, because the look-up above is, by its own
    // message, for active objects and has to find the mark again next time.
    image->SetEnabled(shown);
}

} // namespace game
