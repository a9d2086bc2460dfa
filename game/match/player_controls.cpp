#include "game/match/player_controls.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/fx/particle_system.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/match_lookups.hpp"
#include "game/match/player_ai.hpp"
#include "game/match/power_up_counter.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"
#include "game/state/vibration.hpp"
#include "game/ui/custom_button.hpp"

namespace game {

using match::AnimatorOn;
using match::ComponentOn;
using match::FindBelow;
using match::FindInScene;
using match::PlayCue;
using match::PlayState;

namespace {

GameplayManager* Manager() {
    GameplayManager* m = GameplayManager::gameplayManager.Get();
    if (!m) {
        engine::Log("PlayerControls: there is no match controller (GameplayManager) in the "
                    "loaded scenes");
    }
    return m;
}

// True once the winning slap has settled: from then on no press changes the match.
bool MatchDecided() {
    GameplayManager* m = GameplayManager::gameplayManager.Get();
    return m && m->MatchDecided();
}

void AskForChangeOfSides() {
    if (GameplayManager* m = Manager()) {
        m->ChangeSides();
    }
}

// The hand's holder is "Player1" or "Player2": the parent of the hand's "AnimationHolder".
engine::Object* HolderOf(const engine::Object* hand) {
    engine::Object* parent = hand->Parent();
    return parent ? parent->Parent() : nullptr;
}

} // namespace

// Start-up ---------------------------------------------------------------------------------

void PlayerControls::Start() {
    engine::Object* hand = GetObject();
    engine::Engine& engine = GetEngine();

    playerControlesAnimator = AnimatorOn(hand->Parent());

    playerScore = 0;
    wasHit = false;
    madeMove = false;
    chickenCounter = 0;
    if (playerScoreText) {
        playerScoreText->SetText("0");
    }

    minusOnePoint = true;
    doubleSlap = true;
    trap = true;
    nextHitDoubleSlap = false;
    trapped = false;

    shieldGameObject = FindBelow(hand, "ShieldHolder");

    engine::Object* holder = HolderOf(hand);
    playerName = holder ? holder->Name() : std::string();

    auto enemyAt = [&](const char* path) -> PlayerControls* {
        return ComponentOn<PlayerControls>(FindInScene(engine, path), "PlayerControls");
    };
    if (playerName == "Player1") {
        enemy = enemyAt("Player2/AnimationHolder/Hand");
        AddPressListener(FindInScene(engine, "ClickableAreaPlayer1"), &PlayerControls::MakeMove);
    } else {
        enemy = enemyAt("Player1/AnimationHolder/Hand");
        if (GlobalVariables::aiMatch) {
            hand->AddComponent<PlayerAI>();
            DisablePowerUpsForAI();
        } else {
            AddPressListener(FindInScene(engine, "ClickableAreaPlayer2"),
                             &PlayerControls::MakeMove);
        }
    }

    auto buttonBelow = [](engine::Object* powerUpHolder) {
        return FindBelow(powerUpHolder, "AnimationHolder/ButtonHolder");
    };
    AddPressListener(buttonBelow(doubleSlapHolder), &PlayerControls::DoubleSlap);
    AddPressListener(buttonBelow(trapHolder), &PlayerControls::Trap);
    AddPressListener(buttonBelow(minusOnePointHolder), &PlayerControls::MinusOnePoint);
    AddPressListener(buttonBelow(shieldHolder), &PlayerControls::Shield);

    timerProgressBar = ComponentOn<engine::Image>(FindBelow(timerHolder, "BarImage"), "Image");

    // The attacker's hand is drawn over the defender's whatever the hierarchy says. A hand
    // template may bring its own canvas (listed first, so that it covers the template's own
    // drawing); otherwise the hand gets one.
    drawingCanvas = hand->GetComponent<engine::Canvas>();
    if (!drawingCanvas) {
        drawingCanvas = hand->AddComponent<engine::Canvas>();
    }
    drawingCanvas->overrideSorting = true;
    drawingCanvas->sortingOrder = isAttacking ? 2 : 0;
    if (isAttacking) {
        ResetTimer();
    }
}

void PlayerControls::AddPressListener(engine::Object* buttonObject, void (PlayerControls::*op)()) {
    CustomButton* button = ComponentOn<CustomButton>(buttonObject, "CustomButton");
    if (!button) {
        return;
    }
    // The button may outlive the hand (it belongs to the scene, the hand to the match).
    button->onDown().AddListener([self = engine::Ref<PlayerControls>(this), op] {
        if (PlayerControls* p = self.Get()) {
            (p->*op)();
        }
    });
}

// Moves ------------------------------------------------------------------------------------

namespace {

// A press that the change of sides under way does not take: the player is told to wait.
// True when the press was refused that way.
bool RefusedWhileSidesChange(const PlayerControls& player) {
    GameplayManager* m = GameplayManager::gameplayManager.Get();
    if (!m || !m->ChangingSides() || m->MatchDecided()) {
        return false;
    }
    m->FeelRefused(player, GameplayManager::WaitForSidesText);
    return true;
}

} // namespace

void PlayerControls::MakeMove() {
    if (MatchDecided() || RefusedWhileSidesChange(*this)) {
        return;
    }
    if (isAttacking) {
        if (!canAttackOrDefend || madeMove) {
            return;
        }
        PlayState(playerControlesAnimator, "PlayerAttack");
        StartRoutine("AttackCoroutine");
        if (isAttacking) {
            return;
        }
    }
    // A chained hand never pulls away, whatever gave it back its move.
    if (canAttackOrDefend && !madeMove && !trapped) {
        PlayState(playerControlesAnimator, "PlayerRetreat");
        StartRoutine("RetreatCoroutine");
        if (isAttacking) {
            return;
        }
    }
    if (trapped) {
        PlayState(playerControlesAnimator, "PlayerTrapped");
    }
}

engine::Routine PlayerControls::AttackCoroutine() {
    madeMove = true;
    canAttackOrDefend = false;
    // The computer opponent hears of player 1's slap at once, so that it may pull away in
    // this very frame.
    if (GlobalVariables::aiMatch && playerName == "Player1" && enemy) {
        if (PlayerAI* ai = enemy->GetObject()->GetComponent<PlayerAI>()) {
            ai->Retreat();
        }
    }
    co_await engine::Wait(0.2f);

    if (!enemy) {
        co_return;
    }
    enemy->canAttackOrDefend = false;
    if (!enemy->madeMove) {
        wasHit = true;
        StartRoutine("PlayerHit");
    } else if (nextHitDoubleSlap) {
        // An armed double slap is lost on a miss, and the attacker is shown that it was.
        nextHitDoubleSlap = false;
        StopDoublePointsParticle();
        if (GameplayManager* m = Manager()) {
            m->FeelRefused(*this, GameplayManager::DoubleSlapLostText);
        }
    }
    co_await engine::Wait(0.75f);

    if (isAttacking && !wasHit) {
        AskForChangeOfSides();
    }
}

engine::Routine PlayerControls::RetreatCoroutine() {
    madeMove = true;
    canAttackOrDefend = false;
    PlayCue(&SoundManager::dodge);
    co_await engine::Wait(0.2f);

    if (!enemy) {
        co_return;
    }
    enemy->canAttackOrDefend = false;
    if (!enemy->wasHit && enemy->madeMove) {
        // A slap was coming and missed: both are free again once the dodge has played.
        co_await engine::Wait(0.75f);
        enemy->canAttackOrDefend = true;
        madeMove = false;
        canAttackOrDefend = !trapped;
        co_return;
    }
    if (enemy->wasHit || enemy->madeMove) {
        co_return;
    }
    if (chickenCounter > 2) {
        // A hand chained by three chickens that was given back its move (a resume after a
        // pause does that) flinched again. It earns no fourth chicken and stays chained, but
        // the attacker must not be left waiting: it may slap again, and the exchange is open.
        enemy->canAttackOrDefend = true;
        madeMove = false;
        co_return;
    }
    co_await engine::Wait(0.2f);

    chickenCounter += 1;
    // The hand that flinched feels its chicken.
    vibration::Felt(GetEngine(), playerName == "Player2" ? 2 : 1, 0.4f, 0.1f);
    if (chickenCounter - 1 < static_cast<int>(chickenAnimators.size())) {
        PlayState(chickenAnimators[static_cast<size_t>(chickenCounter - 1)], "IsChicken");
    }
    PlayState(playerControlesAnimator, "PlayerRetreatToIdle");
    enemy->canAttackOrDefend = true;
    if (chickenCounter < 3) {
        canAttackOrDefend = !trapped;
        PlayCue(&SoundManager::chickeeen);
    } else {
        PlayCue(&SoundManager::chickeeen);
        PlayOnChains(playerName == "Player1" ? "Player1Chained" : "Player2Chained");
        trapped = true;
    }
    madeMove = false;
    // The computer attacked into a flinch: whatever slap it had planned is dropped and it
    // plans a new one.
    if (GlobalVariables::aiMatch) {
        if (PlayerAI* ai = enemy->GetObject()->GetComponent<PlayerAI>()) {
            ai->StopAllRoutines();
            ai->Attack();
        }
    }
}

// Hits -------------------------------------------------------------------------------------

engine::Routine PlayerControls::PlayerHit() {
    if (!enemy) {
        co_return;
    }
    PlayerControls& defender = *enemy;
    GameplayManager* manager = Manager();

    if (defender.shieldActive) {
        PlayCue(&SoundManager::shieldPop);
        defender.shieldActive = false;
        if (defender.shieldGameObject) {
            PlayState(AnimatorOn(defender.shieldGameObject->Child(0)), "ShieldPop");
        }
        if (nextHitDoubleSlap) {
            nextHitDoubleSlap = false;
            StopDoublePointsParticle();
        }
    } else {
        int worth = 1;
        if (nextHitDoubleSlap) {
            PlayCue(&SoundManager::slapDouble);
            nextHitDoubleSlap = false;
            StopDoublePointsParticle();
            worth = 2;
        } else {
            PlayCue(&SoundManager::slap);
        }
        // The slapped hand feels it; a double slap harder.
        vibration::Felt(GetEngine(), defender.playerName == "Player2" ? 2 : 1,
                        worth == 2 ? 1.0f : 0.75f, worth == 2 ? 0.25f : 0.15f);
        playerScore += worth;
        if (playerScoreText) {
            playerScoreText->SetText(std::to_string(playerScore));
        }
        // The winning slap has settled: from here to the game-over pop-up nothing may change
        // the match (a Minus One Point now would take the win away under "YOU WIN").
        if (playerScore > 9 && manager) {
            manager->DecideMatch();
        }
        if (manager) {
            PlayState(manager->changeSidesAnimator, "HandsShakeAnimation");
        }
        auto* hitParticle = ComponentOn<engine::ParticleSystem>(
            FindBelow(HolderOf(GetObject()), "HitParticle"), "ParticleSystem");
        if (hitParticle) {
            hitParticle->Play(true);
        }
    }
    ShowInjury(defender);
    co_await engine::Wait(0.2f);

    PlayState(playerControlesAnimator, "PlayerHit");
    co_await engine::Wait(0.55f);

    if (playerScore > 9) {
        defender.canAttackOrDefend = false;
        canAttackOrDefend = false;
        // One total per device, and it is the person's: against the computer the person's
        // win adds 20 and a loss takes 20; in a match between two people one's win is the
        // other's loss on the same total, so it stays as it was.
        if (GlobalVariables::aiMatch) {
            SetMMPoints(playerName == "Player1" ? MatchPointsForAResult : -MatchPointsForAResult);
        }
        if (manager) {
            manager->GameFinished(playerName);
        }
        co_return;
    }

    if (defender.chickenCounter > 0) {
        for (int i = 0;
             i < defender.chickenCounter && i < static_cast<int>(defender.chickenAnimators.size());
             ++i) {
            PlayState(defender.chickenAnimators[static_cast<size_t>(i)], "ChickenReset");
        }
        defender.chickenCounter = 0;
    }
    if (defender.trapped) {
        PlayOnChains(playerName == "Player1" ? "Player2Unchained" : "Player1Unchained");
        defender.trapped = false;
    }
    defender.canAttackOrDefend = true;
    wasHit = false;
    canAttackOrDefend = true;
    defender.madeMove = false;
    madeMove = false;
    // The computer keeps the attack after its landed slap and plans the next one.
    if (GlobalVariables::aiMatch) {
        if (PlayerAI* ai = GetObject()->GetComponent<PlayerAI>()) {
            ai->Attack();
        }
    }
    ResetTimer();
}

void PlayerControls::ShowInjury(PlayerControls& defender) const {
    if (playerScore < 1) {
        return;
    }
    if (!defender.injuryImage) {
        defender.injuryImage = ComponentOn<engine::Image>(
            FindBelow(defender.GetObject(), "AnimationHolder/HandInjury"), "Image");
    }
    engine::Image* overlay = defender.injuryImage;
    if (!overlay || playerScore == 1) {
        return;
    }
    float opacity = 0.25f;
    if (playerScore >= 8) {
        opacity = 1;
    } else if (playerScore >= 6) {
        opacity = 0.75f;
    } else if (playerScore >= 4) {
        opacity = 0.5f;
    }
    overlay->color.a = opacity;
}

void PlayerControls::SetMMPoints(int amount) {
    // A stored total next to the end of the 32-bit range (a damaged save) stops at the end
    // rather than wrapping round to the other sign.
    const int64_t sum = static_cast<int64_t>(GlobalVariables::matchMakingPoints) + amount;
    const int64_t lowest = std::numeric_limits<int>::min();
    const int64_t highest = std::numeric_limits<int>::max();
    if (sum > highest || sum < lowest) {
        engine::Log("SetMMPoints: " + std::to_string(GlobalVariables::matchMakingPoints) + " + " +
                    std::to_string(amount) + " does not fit in 32 bits; the total stays at " +
                    std::to_string(sum > highest ? highest : lowest));
    }
    GlobalVariables::matchMakingPoints = static_cast<int>(std::clamp(sum, lowest, highest));
    engine::SettingsStore* store = GetEngine().Settings();
    if (!store) {
        engine::Log("SetMMPoints: no settings store; \"MMP\" is not saved");
        return;
    }
    store->SetInt("MMP", GlobalVariables::matchMakingPoints);
    store->Save();
}

void PlayerControls::StopDoublePointsParticle() {
    auto* effect = ComponentOn<engine::ParticleSystem>(
        FindBelow(GetObject()->Parent(), "DoublePointsParticle"), "ParticleSystem");
    if (effect) {
        effect->Stop(true);
    }
}

void PlayerControls::PlayOnChains(const char* state) const {
    GameplayManager* manager = Manager();
    if (!manager) {
        return;
    }
    if (!manager->chainsHolder || manager->chainsHolder->ChildCount() == 0) {
        engine::Log("GameplayManager: chainsHolder is not set or has no child with the chains");
        return;
    }
    PlayState(AnimatorOn(manager->chainsHolder->Child(0)), state);
}

// Attack timer -----------------------------------------------------------------------------

void PlayerControls::Update() {
    if (!isAttacking || !canAttackOrDefend || !timerProgressBar) {
        return;
    }
    float now = GetEngine().Now();
    timerProgressBar->SetFillAmount((timerStartTime + timerRemainigTime - now) /
                                    GameplayManager::attackTimer);
    if (timerProgressBar->FillAmount() <= 0) {
        AskForChangeOfSides();
    }
}

void PlayerControls::ResetTimer() {
    timerStartTime = GetEngine().Now();
    timerRemainigTime = GameplayManager::attackTimer;
    if (timerProgressBar) {
        timerProgressBar->SetFillAmount(1);
    }
}

void PlayerControls::SetTimerOnPaused() {
    if (isAttacking) {
        timerRemainigTime = timerRemainigTime - (GetEngine().Now() - timerStartTime);
    }
}

void PlayerControls::SetTimerAfterPause() {
    if (isAttacking) {
        timerStartTime = GetEngine().Now();
    }
}

// Power-ups --------------------------------------------------------------------------------

void PlayerControls::DisablePowerUpsForAI() {
    // The counters stay ready and never start: only the buttons show that the computer has
    // no power-ups.
    for (engine::Object* holder :
         {doubleSlapHolder, trapHolder, minusOnePointHolder, shieldHolder}) {
        PowerUpCounter::SetButtonReady(holder, false);
    }
}

void PlayerControls::Spend(engine::Object* powerUpHolder) {
    PowerUpCounter::SetButtonReady(powerUpHolder, false);
    if (PowerUpCounter* counter = PowerUpCounter::CounterOf(powerUpHolder)) {
        counter->ResetPowerUp();
    }
}

void PlayerControls::DoubleSlap() {
    if (RefusedWhileSidesChange(*this)) {
        return;
    }
    GameplayManager* manager = Manager();
    if (!isAttacking || !manager || !manager->canPause || manager->MatchDecided()) {
        return;
    }
    PlayCue(&SoundManager::doubleSlapActivate);
    nextHitDoubleSlap = true;
    doubleSlap = false;
    PowerUpCounter::SetButtonReady(doubleSlapHolder, false);
    if (engine::Object* effect = FindBelow(GetObject()->Parent(), "DoublePointsParticle")) {
        effect->SetActive(true);
    }
    if (PowerUpCounter* counter = PowerUpCounter::CounterOf(doubleSlapHolder)) {
        counter->ResetPowerUp();
    }
}

void PlayerControls::Trap() {
    if (RefusedWhileSidesChange(*this)) {
        return;
    }
    GameplayManager* manager = Manager();
    if (!enemy || enemy->trapped || !isAttacking || !canAttackOrDefend || !manager ||
        !manager->canPause || manager->MatchDecided()) {
        return;
    }
    PlayCue(&SoundManager::trapActivate);
    enemy->canAttackOrDefend = false;
    enemy->trapped = true;
    // A pull-away that began just before the chains (still before its look at the attacker;
    // after the look the attacker could not trap) is undone: a chained hand cannot pull away,
    // so it must not make the next slap miss or earn a chicken.
    if (enemy->madeMove) {
        enemy->StopRoutine("RetreatCoroutine");
        enemy->madeMove = false;
        PlayState(enemy->playerControlesAnimator, "PlayerTrapped");
    }
    Spend(trapHolder);
    PlayOnChains(playerName == "Player1" ? "Player2Chained" : "Player1Chained");
}

void PlayerControls::MinusOnePoint() {
    if (RefusedWhileSidesChange(*this)) {
        return;
    }
    GameplayManager* manager = Manager();
    if (!enemy || !manager || !manager->canPause || manager->MatchDecided()) {
        return;
    }
    PlayCue(&SoundManager::minusPoint);
    enemy->playerScore -= 1;
    if (enemy->playerScoreText) {
        enemy->playerScoreText->SetText(std::to_string(enemy->playerScore));
    }
    Spend(minusOnePointHolder);
    if (enemy->playerScoreText) {
        PlayState(AnimatorOn(enemy->playerScoreText->GetObject()->Parent()), "MinusPoint");
    }
}

void PlayerControls::Shield() {
    if (RefusedWhileSidesChange(*this)) {
        return;
    }
    GameplayManager* manager = Manager();
    if (!manager || !manager->canPause || manager->MatchDecided()) {
        return;
    }
    PlayCue(&SoundManager::shieldActivate);
    shieldActive = true;
    if (shieldGameObject) {
        shieldGameObject->SetActive(true);
    }
    Spend(shieldHolder);
}

void RegisterPlayerControls(engine::Registry& registry) {
    registry.Register<PlayerControls>("PlayerControls")
        .Op("MakeMove", &PlayerControls::MakeMove)
        .Op("ResetTimer", &PlayerControls::ResetTimer)
        .Op("SetTimerOnPaused", &PlayerControls::SetTimerOnPaused)
        .Op("SetTimerAfterPause", &PlayerControls::SetTimerAfterPause)
        .Op("SetMMPoints", &PlayerControls::SetMMPoints)
        .Op("DisablePowerUpsForAI", &PlayerControls::DisablePowerUpsForAI)
        .Op("DoubleSlap", &PlayerControls::DoubleSlap)
        .Op("Trap", &PlayerControls::Trap)
        .Op("MinusOnePoint", &PlayerControls::MinusOnePoint)
        .Op("Shield", &PlayerControls::Shield)
        .Routine("AttackCoroutine", &PlayerControls::AttackCoroutine)
        .Routine("RetreatCoroutine", &PlayerControls::RetreatCoroutine)
        .Routine("PlayerHit", &PlayerControls::PlayerHit);
}

} // namespace game
