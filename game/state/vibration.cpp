/*
 * Keeps the vibration switch in the settings store and passes buzzes to the engine while it is on.
 * The store is read at each question rather than cached, so the switch component and Felt follow
 * the same saved value.
 */
#include "game/state/vibration.hpp"

#include <cstdio>
#include <string>
#include <variant>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/image.hpp"

namespace game {

namespace vibration {

bool On(engine::Engine& engine) {
    engine::SettingsStore* store = engine.Settings();
    if (!store) {
        return true;
    }
    auto saved = store->Entries().find(SavedKey);
    if (saved == store->Entries().end()) {
        return true;
    }
    // Text where the switch belongs reads as off, as the sound switches do; CheckSavedValues
    // has already brought a number outside 0..1 back into it.
    const int* value = std::get_if<int>(&saved->second);
    return value != nullptr && *value != 0;
}

void Set(engine::Engine& engine, bool on) {
    engine::SettingsStore* store = engine.Settings();
    if (!store) {
        engine::Log("Vibration: the engine has no settings store; the switch is not saved");
        return;
    }
    store->SetInt(SavedKey, on ? 1 : 0);
    store->Save();
}

// The switch is tested before tracing, so a buzz that is switched off leaves no trace line either.
void Felt(engine::Engine& engine, int player, float strength, float seconds) {
    if (!On(engine)) {
        return;
    }
    if (engine.Tracing()) {
        char line[64];
        std::snprintf(line, sizeof line, "buzz Player%d %.2g %.2g", player, strength, seconds);
        engine.Trace(line);
    }
    // The callback may be unset; the buzz is then traced at most.
    if (engine.buzz) {
        engine.buzz(player, strength, seconds);
    }
}

} // namespace vibration

// The new state is stored before the mark and the buzz, since both read it back through On.
// Without a store On stays true, so a tap only logs and the mark stays hidden.
void VibrationSwitch::Toggle() {
    const bool on = !vibration::On(GetEngine());
    vibration::Set(GetEngine(), on);
    ShowMark();
    if (on) {
        // Felt at once, so the player knows what it does.
        vibration::Felt(GetEngine(), 1, 0.5f, 0.1f);
    }
}

void VibrationSwitch::OnEnable() {
    ShowMark();
}

void VibrationSwitch::ShowMark() {
    const bool off = !vibration::On(GetEngine());
    // The mark is optional, and is touched only when its state differs.
    if (offMark && offMark->Enabled() != off) {
        offMark->SetEnabled(off);
    }
}

void RegisterVibration(engine::Registry& registry) {
    registry.Register<VibrationSwitch>("VibrationSwitch")
        .Field("offMark", &VibrationSwitch::offMark)
        .Op("Toggle", &VibrationSwitch::Toggle);
}

} // namespace game
