/*
 * Checks on enabling and again in each frame whether sound still waits for a gesture, and shows or
 * hides the hint to match.
 */
#include "game/sound/sound_start_hint.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "game/sound/sound_manager.hpp"

namespace game {

void SoundStartHint::OnEnable() {
    if (!hint) {
        engine::Log("SoundStartHint at '" + GetObject()->Path() +
                    "': hint is not set; set it to the \"tap for sound\" object");
    }
    Show();
}

void SoundStartHint::Update() {
    Show();
}

void SoundStartHint::Show() {
    if (!hint) {
        return;
    }
    // May be unset; it is tested before the call, and without it the hint stays hidden.
    const auto& waits = GetEngine().audioWaitsForGesture;
    const bool shown = waits && waits() && !SoundManager::AllOff();
    if (hint->ActiveSelf() != shown) {
        hint->SetActive(shown);
    }
}

} // namespace game
