/*
 * Runs the cool-down of a used power-up and gives its button back when the time is up.
 * ResetPowerUp opens a cool-down; later updates pass through RoleInPlay to Advance, which moves
 * the fill, and the update that finds the end passed goes on to BecomeReady, which frees the
 * button and clears what the power-up left behind. No time is summed per frame: the end is worked
 * out from a start stamp and a remainder, so a stretch in which Update is held back still counts
 * unless the pause pair brackets it.
 */
#include "game/match/power_up_counter.hpp"

#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/fx/particle_system.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/image.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/match_lookups.hpp"
#include "game/match/player_controls.hpp"
#include "game/state/global_variables.hpp"
#include "game/ui/custom_button.hpp"

namespace game {

using match::ComponentOn;
using match::FindBelow;

// The tint is replaced as a whole, so a colour given to the button image elsewhere is lost.
// Control and image are handled apart: a button that lacks one still gets the other.
void PowerUpCounter::SetButtonReady(engine::Object* powerUpHolder, bool ready) {
    engine::Object* button = FindBelow(powerUpHolder, "AnimationHolder/ButtonHolder");
    if (!button) {
        return;
    }
    if (auto* control = ComponentOn<CustomButton>(button, "CustomButton")) {
        control->SetInteractable(ready);
    }
    if (auto* image = ComponentOn<engine::Image>(button, "Image")) {
        image->color = {1, 1, 1, ready ? 1.0f : SpentAlpha};
    }
}

PowerUpCounter* PowerUpCounter::CounterOf(engine::Object* powerUpHolder) {
    return ComponentOn<PowerUpCounter>(
        FindBelow(powerUpHolder, "AnimationHolder/ButtonHolder/ButtonFillImage"), "PowerUpCounter");
}

// The owner is copied once, so the controller must have its players filled in before this runs.
void PowerUpCounter::Start() {
    powerUpReady = true;
    GameplayManager* manager = GameplayManager::gameplayManager.Get();
    if (!manager) {
        engine::Log("PowerUpCounter at '" + GetObject()->Path() +
                    "': there is no match controller (GameplayManager) to find its owner in");
        return;
    }
    if (playerIndex == 1) {
        player = manager->player1;
    } else if (playerIndex == 2 && !GlobalVariables::aiMatch) {
        player = manager->player2;
    }
}

void PowerUpCounter::ResetPowerUp() {
    powerUpRemainingTime = powerUpTime;
    powerUpStartFillTime = GetEngine().Now();
    if (auto* image = GetObject()->GetComponent<engine::Image>()) {
        image->SetFillAmount(0);
    }
    powerUpReady = false;
}

// A 10 s cool-down begun at 100 and paused at 104 keeps 10 - 104 + 100 = 6 s; resumed at 130, it
// ends at 136. The start stamp stays as it was, so a second pause without a resume would take the
// same 4 s off again.
void PowerUpCounter::SetPowerUpOnPaused() {
    if (!powerUpReady) {
        powerUpRemainingTime = powerUpRemainingTime - GetEngine().Now() + powerUpStartFillTime;
    }
}

void PowerUpCounter::SetPowerUpAfterPause() {
    if (!powerUpReady) {
        powerUpStartFillTime = GetEngine().Now();
    }
}

// Reads the owner without a null test, so Update must check it first. A type outside the four
// kinds is never in play.
bool PowerUpCounter::RoleInPlay() const {
    const bool attackPowerUp = powerUpType == DoubleSlapType || powerUpType == TrapType;
    const bool defencePowerUp = powerUpType == MinusOnePointType || powerUpType == ShieldType;
    return (attackPowerUp && player->isAttacking) || (defencePowerUp && !player->isAttacking);
}

void PowerUpCounter::Update() {
    GameplayManager* manager = GameplayManager::gameplayManager.Get();
    if (powerUpReady || !manager || !manager->canPause) {
        return;
    }
    if (!player) {
        if (!warnedNoPlayer) {
            warnedNoPlayer = true;
            engine::Log("PowerUpCounter at '" + GetObject()->Path() + "' has playerIndex " +
                        std::to_string(playerIndex) +
                        " and no owner; its cool-down never ends (give it playerIndex 1 or 2)");
        }
        return;
    }
    // Advance changes the fill and the ready flag, so the role test has to stand to its left.
    if (RoleInPlay() && Advance()) {
        BecomeReady();
    }
}

// The fill divides by the full length, not the remainder, so it goes on from where a pause left
// it: with 10 s in all and 6 s left at 130, time 133 gives 1 - 3 / 10 = 0.7.
bool PowerUpCounter::Advance() {
    const float now = GetEngine().Now();
    const float end = powerUpStartFillTime + powerUpRemainingTime;
    auto* image = GetObject()->GetComponent<engine::Image>();
    if (image) {
        // A cool-down of no length is over at once (and must not divide by zero).
        image->SetFillAmount(powerUpTime > 0 ? 1 - (end - now) / powerUpTime : 1);
    }
    if (!(now > end)) {
        return false;
    }
    if (image) {
        image->SetFillAmount(0);
    }
    powerUpReady = true;
    return true;
}

void PowerUpCounter::BecomeReady() {
    switch (powerUpType) {
    case DoubleSlapType: {
        SetButtonReady(player->doubleSlapHolder, true);
        engine::Object* effect = FindBelow(player->GetObject()->Parent(), "DoublePointsParticle");
        if (auto* particles = ComponentOn<engine::ParticleSystem>(effect, "ParticleSystem")) {
            // The effect is left set to loop but switched off.
            particles->looping = true;
        }
        if (effect) {
            effect->SetActive(false);
        }
        break;
    }
    case TrapType:
        SetButtonReady(player->trapHolder, true);
        break;
    case MinusOnePointType:
        SetButtonReady(player->minusOnePointHolder, true);
        break;
    case ShieldType:
        if (player->shieldGameObject) {
            player->shieldGameObject->SetActive(false);
        }
        // A shield that outlasted its cool-down drops with it: a hidden shield must not
        // absorb the next slap.
        player->shieldActive = false;
        SetButtonReady(player->shieldHolder, true);
        break;
    default:
        break;
    }
}

void RegisterPowerUpCounter(engine::Registry& registry) {
    // The owner is not among the fields, as Start derives it from playerIndex.
    registry.Register<PowerUpCounter>("PowerUpCounter")
        .Field("powerUpTime", &PowerUpCounter::powerUpTime)
        .Field("powerUpType", &PowerUpCounter::powerUpType)
        .Field("playerIndex", &PowerUpCounter::playerIndex)
        .Op("ResetPowerUp", &PowerUpCounter::ResetPowerUp)
        .Op("SetPowerUpOnPaused", &PowerUpCounter::SetPowerUpOnPaused)
        .Op("SetPowerUpAfterPause", &PowerUpCounter::SetPowerUpAfterPause);
}

} // namespace game
