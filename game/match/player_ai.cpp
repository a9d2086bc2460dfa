#include "game/match/player_ai.hpp"

#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/image.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"

namespace game {

namespace {

// Slap wait, threshold, escape roll and escape cap of each difficulty. Difficulty 2 escapes
// six times in eight and lets a slap through only after four escapes in a row.
constexpr PlayerAI::Difficulty Difficulties[PlayerAI::DifficultyCount] = {
    {1.0f, 2.0f, 2.0f, 2, 2},
    {1.0f, 3.0f, 3.0f, 2, 3},
    {1.0f, 4.0f, 3.0f, 7, 4},
};

} // namespace

const PlayerAI::Difficulty* PlayerAI::DifficultyFor(int d) {
    if (d < 0 || d >= DifficultyCount) {
        return nullptr;
    }
    return &Difficulties[d];
}

void PlayerAI::Awake() {
    difficulty = GetEngine().GetRandom().Range(0, DifficultyCount);
    escapes = 0;
}

PlayerControls* PlayerAI::Hand() const {
    PlayerControls* hand = GetObject()->GetComponent<PlayerControls>();
    if (!hand) {
        engine::Log("PlayerAI at '" + GetObject()->Path() +
                    "' has no PlayerControls on its hand to play with");
    }
    return hand;
}

void PlayerAI::Attack() {
    StopRoutine("AttackCoroutine");
    StartRoutine("AttackCoroutine");
}

engine::Routine PlayerAI::AttackCoroutine() {
    PlayerControls* hand = Hand();
    const Difficulty* d = DifficultyFor(difficulty);
    if (!hand || !d) {
        co_return;
    }
    // The bar as last drawn: it still shows the time left at a pause, and it is not yet
    // refilled when a change of sides or a landed slap plans the next slap.
    const float fill = hand->timerProgressBar ? hand->timerProgressBar->FillAmount() : 1.0f;
    const float timeLeft = fill * GameplayManager::attackTimer;
    engine::Random& random = GetEngine().GetRandom();
    const float wait = timeLeft > d->threshold ? random.Range(d->slapWaitMin, d->slapWaitMax)
                                               : random.Range(0.0f, timeLeft);
    co_await engine::Wait(wait);
    // Dropped when the hand may not slap now (still locked after a continue); the turn then
    // ends with the attack timer.
    hand->MakeMove();
}

void PlayerAI::Retreat() {
    const Difficulty* d = DifficultyFor(difficulty);
    if (!d) {
        return;
    }
    if (escapes >= d->escapeCap) {
        escapes = 0;
        return;
    }
    const int roll = GetEngine().GetRandom().Range(0, d->rollMax + 1);
    if (roll == 1 || roll == 2) {
        return;
    }
    escapes += 1;
    if (PlayerControls* hand = Hand()) {
        hand->MakeMove();
    }
}

void RegisterPlayerAI(engine::Registry& registry) {
    registry.Register<PlayerAI>("PlayerAI")
        .Op("Attack", &PlayerAI::Attack)
        .Op("Retreat", &PlayerAI::Retreat)
        .Routine("AttackCoroutine", &PlayerAI::AttackCoroutine);
}

} // namespace game
