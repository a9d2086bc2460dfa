#include "game/match/player_ai.hpp"

#include <algorithm>
#include <string>

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/text.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"
#include "game/state/computer_strength.hpp"

namespace game {

namespace {

// Measured with `flinch --headless --bots N --reaction LO-HI --difficulty NAME`; the figures
// and the commands are in docs/balance.md. A person pulls away in time when the press comes
// less than 0.2 s after the slap starts, so the wind-up is the head start a person gets: Easy
// gives most people enough of one, Normal and Hard give it to quick people only. Against quick
// people the stronger levels win with feints (three flinches chain the hand) and short gaps
// that fit several of them into one attack. Easy makes up for its slow slaps with escapes. The
// wind-ups are whole frames at 60 Hz (7, 6 and 5), a little under, so that a wait lands on the
// frame meant.
constexpr PlayerAI::Difficulty Difficulties[PlayerAI::DifficultyCount] = {
    // gap min, max  wind-up  feint  escape  cap
    {1.0f, 2.5f, 0.115f, 0.00f, 0.70f, 4}, // Easy
    {0.5f, 1.0f, 0.098f, 0.85f, 0.47f, 5}, // Normal
    {0.5f, 1.0f, 0.082f, 0.90f, 0.52f, 6}, // Hard
};

constexpr const char* WindUpState = "PlayerWindUp";
constexpr const char* WindDownState = "PlayerWindDown";

// The hand may start a slap now, and the match is neither paused nor changing sides.
bool MaySlap(const PlayerControls& hand) {
    const GameplayManager* m = GameplayManager::gameplayManager.Get();
    return hand.isAttacking && hand.canAttackOrDefend && !hand.madeMove && m && m->canPause;
}

float TimeLeft(const PlayerControls& hand, float now) {
    return hand.timerStartTime + hand.timerRemainigTime - now;
}

bool WoundUp(const PlayerControls& hand) {
    return hand.playerControlesAnimator &&
           hand.playerControlesAnimator->CurrentStateName() == WindUpState;
}

void Play(const PlayerControls& hand, const char* state) {
    if (hand.playerControlesAnimator) {
        hand.playerControlesAnimator->Play(state);
    }
}

} // namespace

const PlayerAI::Difficulty* PlayerAI::DifficultyFor(int d) {
    if (d < 0 || d >= DifficultyCount) {
        return nullptr;
    }
    return &Difficulties[d];
}

void PlayerAI::Awake() {
    const ComputerStrength chosen = ChosenComputerStrength(GetEngine());
    drawnAtRandom = chosen == ComputerStrength::Random;
    difficulty = drawnAtRandom ? GetEngine().GetRandom().Range(0, DifficultyCount)
                               : static_cast<int>(chosen) - 1;
    escapes = 0;
    LabelItsHalf();
}

void PlayerAI::LabelItsHalf() {
    // The computer's half says who plays there, at which level, and shows no keys: nobody
    // presses anything for the computer.
    // Nobody sits at the top in a one-player match: its labels turn to face the person at the
    // bottom.
    engine::Engine& engine = GetEngine();
    auto faceTheBottom = [](engine::Object* o) { o->localRotation.z += 180; };
    if (engine::Object* scoreHolder = engine.Find("ScoreHolderPlayer2")) {
        engine::Object* tag = scoreHolder->Find("Tag");
        if (auto* text = tag ? tag->GetComponent<engine::Text>() : nullptr) {
            text->SetText("COMPUTER");
            faceTheBottom(tag);
        }
        engine::Object* level = scoreHolder->Find("Level");
        engine::Object* levelText = level ? level->Find("Text") : nullptr;
        if (auto* text = levelText ? levelText->GetComponent<engine::Text>() : nullptr) {
            const std::string name = DifficultyName(difficulty);
            text->SetText(drawnAtRandom ? "RANDOM: " + name : name);
            faceTheBottom(level);
            level->SetActive(true);
        } else {
            engine::Log("ScoreHolderPlayer2 has no Level/Text to show the computer's level on");
        }
    }
    if (engine::Object* moveHint = engine.Find("MoveHintPlayer2")) {
        moveHint->SetActive(false);
    }
    if (PlayerControls* hand = GetObject()->GetComponent<PlayerControls>()) {
        for (engine::Object* holder : {hand->doubleSlapHolder, hand->trapHolder,
                                       hand->minusOnePointHolder, hand->shieldHolder}) {
            if (engine::Object* hint = holder ? holder->Find("AnimationHolder/KeyHint") : nullptr) {
                hint->SetActive(false);
            }
        }
    }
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
    if (PlayerControls* hand = GetObject()->GetComponent<PlayerControls>();
        hand && WoundUp(*hand)) {
        Play(*hand, WindDownState);
    }
    StartRoutine("AttackCoroutine");
}

engine::Routine PlayerAI::AttackCoroutine() {
    PlayerControls* hand = Hand();
    const Difficulty* d = DifficultyFor(difficulty);
    if (!hand || !d) {
        co_return;
    }
    engine::Engine& engine = GetEngine();
    engine::Random& random = engine.GetRandom();
    // The callers (a change of sides, a landed slap) reset the attack timer right after
    // this call: the time left is read from the next frame on.
    co_await engine::NextFrame();
    while (true) {
        // Until the hand may slap: the change of sides, a continue's lock or player 1's
        // flinch may still hold it.
        while (!MaySlap(*hand)) {
            co_await engine::NextFrame();
        }
        // The wind-up and the slap fit in the time left: late in an attack (after a pause,
        // after flinches) the gap shrinks to what is left, down to LastMomentGap.
        const float room = TimeLeft(*hand, engine.Now()) - d->windUp - EndMargin;
        float gap = random.Range(d->gapMin, d->gapMax);
        if (gap > room) {
            gap = std::max(LastMomentGap, room);
        }
        co_await engine::Wait(gap);
        if (!MaySlap(*hand)) {
            continue;
        }
        // No feint at a chained hand (it cannot pull away), nor when there would be no time
        // left for the slap after it.
        const bool chained = hand->enemy && hand->enemy->trapped;
        const bool lastChance = TimeLeft(*hand, engine.Now()) - (d->windUp + FeintExtra) <
                                LastMomentGap + d->windUp + EndMargin;
        const bool feint = !chained && !lastChance && random.Value() < d->feintChance;
        Play(*hand, WindUpState);
        co_await engine::Wait(feint ? random.Range(d->windUp, d->windUp + FeintExtra) : d->windUp);
        if (feint || !MaySlap(*hand)) {
            Play(*hand, WindDownState);
            continue;
        }
        hand->MakeMove();
        co_return;
    }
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
    if (GetEngine().GetRandom().Value() >= d->escapeChance) {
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
