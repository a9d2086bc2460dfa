#pragma once
// The saved values the game reads as numbers with a meaning: a switch is 0 or 1, a count is
// not negative, a reward level names a day of the week. A hand-edited or damaged save can hold
// anything; each value outside its range is brought back into it once, at start-up, with a
// log line, so that no reader ever uses it as it is (a "SoundOn" of 5 once left every cue
// silent while the menu showed sound on).
#include "engine/settings/settings_store.hpp"

namespace game {

// Puts every out-of-range saved value back in range in `store` (saved with the next save).
void CheckSavedValues(engine::SettingsStore& store);

} // namespace game
