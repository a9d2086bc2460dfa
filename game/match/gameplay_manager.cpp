/*
 * Sets up one match and steers it until the scene is left. Awake comes first: it builds the hands,
 * looks them up again by path and sorts the counters, and the later methods work on those
 * pointers. Steps that take time run as routines started by name, and flags such as canPause,
 * paused and sceneChangeStarted keep them from overlapping. A change of sides freezes the counters
 * of the old roles and resumes those of the new ones. The end of a match pays the wallet first and
 * then shows the result.
 */
#include "game/match/gameplay_manager.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/text.hpp"
#include "game/match/match_lookups.hpp"
#include "game/match/player_ai.hpp"
#include "game/match/player_controls.hpp"
#include "game/match/power_up_counter.hpp"
#include "game/menus/menu_manager.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"
#include "game/state/wallet.hpp"

namespace game {

using match::AnimatorOn;
using match::ComponentOn;
using match::FindBelow;
using match::FindInScene;
using match::PlayCue;
using match::PlayState;

namespace {

// The role animations sit one level above the group a hand points to: for attackPowerUps, the
// "Attack" object, this reads the animator of "PowerUpsPlayer1Holder" or its player 2 twin. A null
// group gives null instead of a dereference.
engine::Animator* AnimatorOfParent(const engine::Object* o) {
    return o ? AnimatorOn(o->Parent()) : nullptr;
}

// The animator is taken from the holder's first child, so the chains must stay at child index 0.
void PlayOnChains(const engine::Object* chainsHolder, const char* state) {
    if (!chainsHolder || chainsHolder->ChildCount() == 0) {
        engine::Log("GameplayManager: chainsHolder is not set or has no child with the chains");
        return;
    }
    PlayState(AnimatorOn(chainsHolder->Child(0)), state);
}

} // namespace

float GameplayManager::attackTimer = 5;
engine::Ref<GameplayManager> GameplayManager::gameplayManager;

// Covers only the two statics of this class; the choices kept in GlobalVariables, such as aiMatch
// and the hand indices, stay as they are.
void GameplayManager::ResetStatics() {
    attackTimer = 5;
    gameplayManager = {};
}

// A power-up belongs to the turn in which its owner can use it. Player 2's Shield (2, 3) reads
// positions[1][3] = 6, which is in Player1AttackPositions because player 2 defends while player 1
// attacks. Player 1's own Shield (1, 3) gives 7, in the other group. A change to this table needs
// the same change in both position lists.
int GameplayManager::CounterPosition(int playerIndex, int powerUpType) {
    // [player - 1][power-up type]: Double Slap, Trap, Minus One Point, Shield.
    static constexpr int positions[2][4] = {{0, 1, 5, 7}, {2, 4, 3, 6}};
    if (playerIndex < 1 || playerIndex > 2 || powerUpType < 0 || powerUpType > 3) {
        return -1;
    }
    return positions[playerIndex - 1][powerUpType];
}

void GameplayManager::Awake() {
    engine::Engine& engine = GetEngine();

    // The flag was set by LoadSceneAsynchronously before this scene came up, with the curtain
    // closed. Clearing it makes the opening play once per scene change.
    if (GlobalVariables::playLoadingDepart) {
        PlayState(AnimatorOn(FindInScene(engine, "LoadingHolder/AnimationHolder")),
                  "LoadingDepart");
        PlayCue(&SoundManager::loadingDepart);
        GlobalVariables::playLoadingDepart = false;
    }

    // The value is static and outlives the scene, so it is set again for each match.
    attackTimer = 5;

    player1Holder = FindInScene(engine, "Player1");
    player2Holder = FindInScene(engine, "Player2");

    CollectPowerUpCounters();

    PlayerControls* built1 = BuildHand(1, player1Holder, GlobalVariables::player1HandIndex);
    PlayerControls* built2 = BuildHand(2, player2Holder, GlobalVariables::player2HandIndex);

    // Both hands may move from the start, one to slap and one to dodge. The rest of the class
    // relies on exactly one hand having isAttacking set: Attacker and the change of sides read
    // player 1's flag and derive the other role from it.
    if (built1) {
        built1->canAttackOrDefend = true;
        built1->isAttacking = true;
    }
    if (built2) {
        built2->canAttackOrDefend = true;
        built2->isAttacking = false;
    }

    // These paths work because BuildHand puts the hand below "AnimationHolder" and names it
    // "Hand"; a rename there must be repeated here.
    auto playerAt = [&](const char* path) {
        return ComponentOn<PlayerControls>(FindInScene(engine, path), "PlayerControls");
    };
    player1 = playerAt("Player1/AnimationHolder/Hand");
    player2 = playerAt("Player2/AnimationHolder/Hand");
    changeSidesAnimator = AnimatorOn(FindInScene(engine, "HandsHolder"));
    canPause = true;

    auto hide = [](engine::Object* o) {
        if (o) {
            o->SetActive(false);
        }
    };
    // Player 1 attacks first, so the displays of the opposite role are hidden: player 1's defence
    // power-ups and chickens, player 2's attack power-ups and timer.
    if (player1) {
        hide(player1->defencePowerUps);
        hide(player1->chickenHolder);
    }
    if (player2) {
        hide(player2->attackPowerUps);
        hide(player2->timerHolder);
    }

    // Only the first attacker needs a start time here; player 2 gets a ResetTimer call when the
    // sides change.
    if (player1) {
        player1->timerStartTime = engine.Now();
    }

    // After this swap GameFinished and ShowFinalScore can use one pointer for both kinds of match.
    if (GlobalVariables::aiMatch) {
        gameFinishedPopup = gameFinishedPopupOnePlayer;
    }

    // Published last, when the hands and counters are in place; until this line the reference
    // still holds what it held before.
    gameplayManager = this;
}

void GameplayManager::CollectPowerUpCounters() {
    powerUpControlers = GetEngine().FindAll<PowerUpCounter>();
    // The change of sides addresses the counters by position, so the list order must not
    // depend on where the scene author happened to put each counter.
    auto rank = [](const PowerUpCounter* c) {
        // A counter with no valid position gets rank 8, one past the last position, and so sorts
        // behind all valid ones.
        int p = CounterPosition(c->playerIndex, c->powerUpType);
        return p < 0 ? CounterCount : p;
    };
    for (const PowerUpCounter* c : powerUpControlers) {
        if (CounterPosition(c->playerIndex, c->powerUpType) < 0) {
            engine::Log("PowerUpCounter at '" + c->GetObject()->Path() + "' has playerIndex " +
                        std::to_string(c->playerIndex) + " and powerUpType " +
                        std::to_string(c->powerUpType) +
                        "; give it playerIndex 1 or 2 and powerUpType 0 to 3");
        }
    }
    // The sort is stable, so two counters with the same rank keep the order in which FindAll
    // returned them.
    std::stable_sort(
        powerUpControlers.begin(), powerUpControlers.end(),
        [&](const PowerUpCounter* a, const PowerUpCounter* b) { return rank(a) < rank(b); });
    // The right number of counters is not enough. With two counters for position 3 and none for 4
    // there are still eight, but entry 4 then has rank 3, and the scene is reported as incomplete.
    bool complete = static_cast<int>(powerUpControlers.size()) == CounterCount;
    for (int i = 0; complete && i < CounterCount; ++i) {
        complete = rank(powerUpControlers[static_cast<size_t>(i)]) == i;
    }
    if (!complete) {
        engine::Log("scene '" + GetEngine().ActiveSceneName() + "' has " +
                    std::to_string(powerUpControlers.size()) +
                    " power-up counters; the match needs one PowerUpCounter for each of the "
                    "four power-ups of each player");
    }
}

// Returns null, with nothing built, when the hand list, the holder or the instance is missing.
// playerNumber must be 1 or 2, because it indexes the chicken order and forms the object names.
PlayerControls* GameplayManager::BuildHand(int playerNumber, engine::Object* holder,
                                           int handIndex) {
    engine::Engine& engine = GetEngine();
    GlobalVariables* globals = GlobalVariables::globalVariables.Get();
    if (!globals) {
        engine::Log("GameplayManager: no GlobalVariables holder was created before the match; "
                    "the hands cannot be built");
        return nullptr;
    }
    const int count = static_cast<int>(globals->hands.size());
    if (count == 0) {
        engine::Log("GlobalVariables has no hands; the match cannot build a hand");
        return nullptr;
    }
    // The empty list was ruled out above, so falling back to 0 always names an existing entry.
    // With 4 hands, both -1 and 4 end up as hand 0.
    if (handIndex < 0 || handIndex >= count) {
        engine::Log("GameplayManager: player " + std::to_string(playerNumber) + " chose hand " +
                    std::to_string(handIndex) + " but there are " + std::to_string(count) +
                    " hands; using hand 0");
        handIndex = 0;
    }
    engine::Object* parent = FindBelow(holder, "AnimationHolder");
    if (!parent) {
        return nullptr;
    }
    engine::Object* hand =
        engine.Instantiate(globals->hands[static_cast<size_t>(handIndex)].Get(), parent);
    if (!hand) {
        return nullptr;
    }
    // Drops any scale and offset of the template, so that the hand sits exactly on its
    // AnimationHolder. Player 1's hand keeps the template's rotation.
    hand->localScale = {1, 1, 1};
    hand->localPosition = {0, 0, 0};
    if (playerNumber == 2) {
        // Player 2's hand takes the orientation of its holder.
        hand->localRotation = {0, 0, 0};
    }
    // Awake looks for the hand under exactly this name.
    hand->SetName("Hand");
    auto* controls = hand->AddComponent<PlayerControls>();

    const std::string player = "Player" + std::to_string(playerNumber);
    const std::string chickens = "TimeAndChickenHolder" + player + "/ChickenPlayerHolder";
    const std::string powerUps = "PowerUps" + player + "Holder";

    controls->playerScoreText =
        ComponentOn<engine::Text>(FindInScene(engine, player + "Score"), "Text");
    // Chickens are given in entry order; player 2's icons fill from the other end.
    const int order[2][3] = {{1, 2, 3}, {3, 2, 1}};
    // For player 2, entry 0 is "Chicken3" and entry 2 is "Chicken1". Code that walks the entries
    // from 0 upwards, as the change of sides does, therefore works for either player.
    controls->chickenAnimators.assign(3, nullptr);
    for (int i = 0; i < 3; ++i) {
        const std::string path =
            chickens + "/Chicken" + std::to_string(order[playerNumber - 1][i]) + "/AnimationHolder";
        controls->chickenAnimators[static_cast<size_t>(i)] = AnimatorOn(FindInScene(engine, path));
    }
    controls->doubleSlapHolder = FindInScene(engine, powerUps + "/Attack/DoubleSlap");
    controls->trapHolder = FindInScene(engine, powerUps + "/Attack/Trap");
    controls->minusOnePointHolder = FindInScene(engine, powerUps + "/Defence/MinusOnePoint");
    controls->shieldHolder = FindInScene(engine, powerUps + "/Defence/Shield");
    // The group objects are reached through one of their children: the parent of "Defence/Shield"
    // is "Defence", and the parent of "Attack/DoubleSlap" is "Attack". If that child is missing,
    // the group pointer is null as well.
    controls->defencePowerUps = controls->shieldHolder ? controls->shieldHolder->Parent() : nullptr;
    controls->attackPowerUps =
        controls->doubleSlapHolder ? controls->doubleSlapHolder->Parent() : nullptr;
    controls->timerHolder = FindInScene(engine, "TimeAndChickenHolder" + player + "/TimeHolder");
    controls->chickenHolder = FindInScene(engine, chickens);
    return controls;
}

// Change of sides -------------------------------------------------------------------------

void GameplayManager::ChangeSides() {
    StartRoutine("ResetFieldCoroutine");
}

// Works in three steps, at 0, 0.6 and 1.1 s: shut the gates and start the animations, put the
// hands and shields back, then swap the roles and open the gates. The locals `attacker` and
// `defender` keep the old roles to the end, so in the last step `defender` is the hand that
// attacks next.
engine::Routine GameplayManager::ResetFieldCoroutine() {
    PlayerControls* p1 = player1;
    PlayerControls* p2 = player2;
    // Tested before any gate is shut, so that giving up here does not leave the match locked.
    if (!p1 || !p2) {
        engine::Log("GameplayManager: the change of sides needs both hands; the match has " +
                    std::string(p1 ? "no player 2" : "no player 1"));
        co_return;
    }

    changingSides = true;
    canPause = false;
    p1->canAttackOrDefend = false;
    p2->canAttackOrDefend = false;
    if (GlobalVariables::aiMatch) {
        if (PlayerAI* ai = ComputerOpponent()) {
            ai->StopAllRoutines();
        }
    }
    // A move still under way would otherwise run on into the swap. This routine belongs to the
    // GameplayManager and is not stopped with those of the hands.
    p1->StopAllRoutines();
    p2->StopAllRoutines();
    PlayCue(&SoundManager::changeSides);
    // The chicken counts and trapped flags must be read now, because the last step clears them.
    if (p1->chickenCounter == 3 || p1->trapped) {
        PlayOnChains(chainsHolder, "Player1Unchained");
    } else if (p2->chickenCounter == 3 || p2->trapped) {
        PlayOnChains(chainsHolder, "Player2Unchained");
    }
    PlayState(changeSidesAnimator, "ChangeSides");

    // Kept in a local because isAttacking is flipped in the last step, while the choices of
    // holder, computer attack and counter group after it still depend on who attacked before.
    const bool player1Attacked = p1->isAttacking;
    PlayerControls* attacker = player1Attacked ? p1 : p2;
    PlayerControls* defender = player1Attacked ? p2 : p1;
    PlayState(AnimatorOfParent(attacker->attackPowerUps), "AttackToDefence");
    PlayState(AnimatorOfParent(defender->attackPowerUps), "DefenceToAttack");
    PlayState(AnimatorOfParent(attacker->chickenHolder), "AttackToDefence");
    PlayState(AnimatorOfParent(defender->chickenHolder), "DefenceToAttack");
    PlayState(AnimatorOfParent(attackRoleHolder),
              player1Attacked ? "Player2Attack" : "Player1Attack");
    // If player 1 attacked, positions 0, 6, 1 and 3 stop here and 2, 4, 5 and 7 resume in the last
    // step. Neither group is resumed in the 1.1 s between.
    FreezeCounters(player1Attacked ? Player1AttackPositions : Player2AttackPositions);
    // An armed double slap that was not used is lost; a shield that was not hit pops.
    if (attacker->nextHitDoubleSlap) {
        attacker->nextHitDoubleSlap = false;
        attacker->StopDoublePointsParticle();
        // The change of sides has its own sound; the notice says what was lost.
        FeelRefused(*attacker, DoubleSlapLostText, false);
    }
    // The shield stops counting at once, but its object stays active until the next step so that
    // the pop can be seen.
    if (defender->shieldActive) {
        defender->shieldActive = false;
        if (defender->shieldGameObject && defender->shieldGameObject->ChildCount() > 0) {
            PlayState(AnimatorOn(defender->shieldGameObject->Child(0)), "ShieldPop");
        }
    }
    co_await engine::Wait(0.6f);

    for (PlayerControls* p : {p1, p2}) {
        if (p->playerControlesAnimator) {
            p->playerControlesAnimator->Play("PlayerIdle", -1, -INFINITY);
        }
    }
    // The old attacker's bar is filled again, ready for its next turn.
    if (attacker->timerProgressBar) {
        attacker->timerProgressBar->SetFillAmount(1);
    }
    // The pop has had 0.6 s to play by now.
    for (PlayerControls* p : {p1, p2}) {
        if (p->shieldGameObject) {
            p->shieldGameObject->SetActive(false);
        }
    }
    co_await engine::Wait(0.5f);

    // From here to the end there is no further wait, so other routines never see a half-finished
    // swap of roles, timer and gates.
    attacker->isAttacking = false;
    defender->isAttacking = true;
    // Resets only the chickens that were given in this turn; with a chickenCounter of 2 these are
    // entries 0 and 1. The second condition guards against a counter larger than the list. This
    // has to come before chickenCounter is set to 0 below.
    for (int i = 0;
         i < defender->chickenCounter && i < static_cast<int>(defender->chickenAnimators.size());
         ++i) {
        PlayState(defender->chickenAnimators[static_cast<size_t>(i)], "ChickenReset");
    }
    engine::Object* newAttackerHolder = player1Attacked ? player2Holder : player1Holder;
    if (newAttackerHolder) {
        newAttackerHolder->SetAsLastSibling();
    }
    // The computer plays player 2, so it has to start an attack only when player 1 was the
    // attacker until now.
    if (player1Attacked && GlobalVariables::aiMatch) {
        if (PlayerAI* ai = ComputerOpponent()) {
            ai->Attack();
        }
    }
    ResumeCounters(player1Attacked ? Player2AttackPositions : Player1AttackPositions);
    // The roles have been swapped, so the former attacker gets the lower order, 0, and the new one
    // 2.
    if (attacker->DrawingCanvas()) {
        attacker->DrawingCanvas()->sortingOrder = 0;
    }
    if (defender->DrawingCanvas()) {
        defender->DrawingCanvas()->sortingOrder = 2;
    }
    defender->ResetTimer();
    // Taps are accepted again only after the roles, counters and timer belong to the new turn.
    for (PlayerControls* p : {p1, p2}) {
        p->wasHit = false;
        p->canAttackOrDefend = true;
        p->madeMove = false;
        p->trapped = false;
        p->chickenCounter = 0;
    }
    canPause = true;
    changingSides = false;
}

void GameplayManager::FreezeCounters(const int (&positions)[4]) {
    for (int position : positions) {
        if (PowerUpCounter* c = CounterAt(position)) {
            c->SetPowerUpOnPaused();
        }
    }
}

void GameplayManager::ResumeCounters(const int (&positions)[4]) {
    for (int position : positions) {
        if (PowerUpCounter* c = CounterAt(position)) {
            c->SetPowerUpAfterPause();
        }
    }
}

PowerUpCounter* GameplayManager::CounterAt(int position) const {
    // An incomplete list was reported when the match started; the missing counters are
    // simply skipped.
    if (position < 0 || position >= static_cast<int>(powerUpControlers.size())) {
        return nullptr;
    }
    return powerUpControlers[static_cast<size_t>(position)];
}

// The PlayerAI is looked for on the same object as player 2's PlayerControls; without one the
// result is null, which the callers test.
PlayerAI* GameplayManager::ComputerOpponent() const {
    return player2 ? player2->GetObject()->GetComponent<PlayerAI>() : nullptr;
}

// Player 2 is the answer whenever player 1 is missing or defending, so the result can be null if
// player 2 was not built.
PlayerControls* GameplayManager::Attacker() const {
    if (player1 && player1->isAttacking) {
        return player1;
    }
    return player2;
}

// Pause ------------------------------------------------------------------------------------

engine::Object* GameplayManager::PausePopUp() const {
    return GlobalVariables::aiMatch ? pausePopup : pausePopup2Players;
}

// A move under way is checked through madeMove, separately from canPause. The test for both hands
// is also what allows PauseGame to use player1, player2 and Attacker() without null checks.
bool GameplayManager::PauseAllowed() const {
    return canPause && !matchDecided && !sceneChangeStarted && player1 && player2 &&
           !player1->madeMove && !player2->madeMove;
}

void GameplayManager::PauseGame() {
    if (!PauseAllowed()) {
        // Pressed during a move, a change of sides or the moment after a continue: say so.
        // Once paused, decided or leaving there is a pop-up on the screen that answers.
        if (!paused && !matchDecided && !sceneChangeStarted) {
            FeelPauseRefused();
        }
        return;
    }
    if (!menuManager) {
        // Without the pop-up there would be no way back into the match.
        engine::Log("GameplayManager: menuManager is not set, so the match cannot show its "
                    "pause pop-up; the pause is refused");
        return;
    }
    // This pause also answers a request from the application, so a waiting PauseWhenAllowed ends
    // at its next check.
    pauseWanted = false;
    player1->canAttackOrDefend = false;
    player2->canAttackOrDefend = false;
    menuManager->ShowPopUpMenu(PausePopUp());
    canPause = false;
    paused = true;
    // Only the counters of the roles in play are running; the others were frozen by the last
    // change of sides, and freezing them again would take the time since then off twice.
    FreezeCounters(player1->isAttacking ? Player1AttackPositions : Player2AttackPositions);
    // Only the attack routine is stopped; ContinueGame starts it anew with Attack().
    if (GlobalVariables::aiMatch && player2->isAttacking && !player2->madeMove) {
        if (PlayerAI* ai = ComputerOpponent()) {
            ai->StopRoutine("AttackCoroutine");
        }
    }
    Attacker()->SetTimerOnPaused();
}

void GameplayManager::ContinueGame() {
    // Once Restart or Menu is chosen the curtain is on its way: the match stays paused.
    if (!paused || sceneChangeStarted) {
        return;
    }
    // Cleared before the routine starts, so a second press fails the test above. canPause stays
    // false for the 0.7 s that follow, which keeps a new pause out until the timers run again.
    paused = false;
    StartRoutine("ContinueGameCoroutine");
    if (GlobalVariables::aiMatch && player2 && player2->isAttacking && !player2->madeMove) {
        if (PlayerAI* ai = ComputerOpponent()) {
            ai->Attack();
        }
    }
}

// The pop-up gets 0.7 s to close; then the hands, counters and attack timer are released together,
// with no wait between them.
engine::Routine GameplayManager::ContinueGameCoroutine() {
    if (menuManager) {
        menuManager->ClosePopUpMenu(PausePopUp());
    }
    co_await engine::Wait(0.7f);

    // A chained or trapped defender stays unable to pull away: its taps only show that it is
    // trapped, and the attacker's next slap lands and frees it.
    for (PlayerControls* p : {player1, player2}) {
        if (p) {
            p->canAttackOrDefend = !p->trapped;
        }
    }
    canPause = true;
    for (PowerUpCounter* c : powerUpControlers) {
        c->SetPowerUpAfterPause();
    }
    if (PlayerControls* attacker = Attacker()) {
        attacker->SetTimerAfterPause();
    }
}

// The parameter hides the member of the same name, hence this->paused. A call with false returns
// at once and does not withdraw a waiting request, so the pause can still come after the players
// are back.
void GameplayManager::OnApplicationPause(bool paused) {
    if (!paused || this->paused || matchDecided || sceneChangeStarted) {
        return;
    }
    if (PauseAllowed()) {
        PauseGame();
        return;
    }
    // Refused for now (a move or a change of sides is under way): the players are away, so
    // the match must not run on unattended. The pause comes as soon as it may.
    if (!pauseWanted) {
        // Set before the routine starts, because its loop runs only while this is true. The test
        // above keeps repeated focus losses from starting a second routine.
        pauseWanted = true;
        StartRoutine("PauseWhenAllowed");
    }
}

engine::Routine GameplayManager::PauseWhenAllowed() {
    // Checked after every other routine of the frame has run, so that a move that ends in
    // this frame is followed by the pause before anyone can start the next one.
    while (pauseWanted) {
        co_await engine::EndOfFrame();
        // Tested again after the wait, since during the frame the match may have been decided,
        // left or paused by hand.
        if (!pauseWanted || paused || matchDecided || sceneChangeStarted) {
            break;
        }
        if (PauseAllowed()) {
            PauseGame();
            break;
        }
    }
    // Also reached when PauseGame refused for want of a menuManager; clearing the flag lets the
    // next focus loss ask again.
    pauseWanted = false;
}

void GameplayManager::FeelRefused(const PlayerControls& player, const std::string& text,
                                  bool sound) {
    // The computer's hand is recognised by its PlayerAI component.
    if (player.GetObject()->GetComponent<PlayerAI>()) {
        return;
    }
    // playerName completes the object name: "Player2" leads to "Canvas/Notices/NoticePlayer2". If
    // there is no such notice, the cue below still plays.
    const std::string path = "Canvas/Notices/Notice" + player.playerName;
    engine::Object* notice = FindInScene(GetEngine(), path);
    if (notice) {
        if (engine::Object* label = notice->Find("Badge/Text")) {
            if (auto* t = label->GetComponent<engine::Text>()) {
                t->SetText(text);
            }
        }
        PlayState(AnimatorOn(notice), "Show");
    }
    if (sound) {
        PlayCue(&SoundManager::refused);
    }
}

void GameplayManager::FeelPauseRefused() {
    PlayState(AnimatorOn(FindInScene(GetEngine(), "Canvas/MatchMenu/PauseButton")), "Refused");
    PlayCue(&SoundManager::refused);
}

// PauseAllowed tests matchDecided as well, so a routine that sets canPause to true later does not
// make pausing possible again.
void GameplayManager::DecideMatch() {
    matchDecided = true;
    pauseWanted = false;
    // The cool-downs stop where they are and every power-up refuses.
    canPause = false;
}

// End of match -----------------------------------------------------------------------------

void GameplayManager::GameFinished(std::string playerName) {
    // Every finished match pays a few coins, a win against the computer more.
    const int pay = Wallet::MatchPay(GlobalVariables::aiMatch, playerName);
    // Paid before anything is shown, so a missing pop-up does not cost the players their coins.
    // Each call pays, so it must be made once per match.
    const int balance = Wallet::Add(GetEngine().Settings(), pay, "the match");
    if (GetEngine().Tracing()) {
        GetEngine().Trace(Wallet::TraceLine(pay, balance, "the match"));
    }
    // Between two people the winner's cue fits whoever won; against the computer the cue depends
    // on the winner and is chosen at the end.
    if (!GlobalVariables::aiMatch) {
        PlayCue(&SoundManager::winnerSound);
    }
    if (!gameFinishedPopup) {
        engine::Log("GameplayManager: gameFinishedPopup is not set; the end of the match has "
                    "nothing to show");
    } else if (menuManager) {
        menuManager->ShowPopUpMenu(gameFinishedPopup);
    } else {
        engine::Log("GameplayManager: menuManager is not set; the game-over pop-up is shown "
                    "without it");
        gameFinishedPopup->SetActive(true);
    }
    // Any name other than exactly "Player1" counts as a win for player 2, both here and in the
    // choice of the cue below.
    if (gameFinishedPopup) {
        ShowFinalScore();
        PlayState(AnimatorOn(FindBelow(gameFinishedPopup, "AnimationHolder")),
                  playerName == "Player1" ? "Player1Win" : "Player2Win");
    }
    if (GlobalVariables::aiMatch) {
        PlayCue(playerName == "Player1" ? &SoundManager::winnerSound : &SoundManager::loserSound);
    }
}

std::string GameplayManager::FinalScoreText(int own, int other) {
    return std::to_string(own) + " \u2013 " + std::to_string(other);
}

// Tries the cards of both pop-up layouts and fills those it finds, so one missing card is skipped
// quietly and only a pop-up with none is logged. The caller must have checked gameFinishedPopup.
void GameplayManager::ShowFinalScore() {
    if (!player1 || !player2) {
        return;
    }
    // Each card of the pop-up is read by one player, who sees their own score first: the
    // two-player pop-up has one card per half (player 2's turned), the one-player pop-up one
    // card for the person.
    struct Card {
        const char* path;
        const PlayerControls* reader;
    };
    const Card cards[] = {{"AnimationHolder/Player1Result/Score", player1},
                          {"AnimationHolder/Player2Result/Score", player2},
                          {"AnimationHolder/Result/Score", player1}};
    int shown = 0;
    for (const Card& card : cards) {
        engine::Object* o = gameFinishedPopup->Find(card.path);
        auto* text = o ? o->GetComponent<engine::Text>() : nullptr;
        if (text) {
            // At 10 to 7 for player 1, player 1's card reads 10 first and player 2's card 7 first.
            // A reader without an enemy sees 0 for the other side.
            text->SetText(FinalScoreText(card.reader->playerScore,
                                         card.reader->enemy ? card.reader->enemy->playerScore : 0));
            ++shown;
        }
    }
    if (shown == 0) {
        engine::Log("GameplayManager: the game-over pop-up '" + gameFinishedPopup->Path() +
                    "' has no Score text below AnimationHolder/Player1Result, Player2Result or "
                    "Result; the final score is not shown");
    }
}

void GameplayManager::ReturnToMainMenu() {
    StartSceneChange("MainScene");
}

void GameplayManager::RestartGame() {
    StartSceneChange("Level");
}

void GameplayManager::StartSceneChange(const char* sceneName) {
    // One curtain at a time: a second press while the curtain closes would start a second
    // background load that nobody lets through.
    if (sceneChangeStarted) {
        return;
    }
    // Set before the routine starts, so that from this moment pausing, continuing and further
    // scene changes are refused.
    sceneChangeStarted = true;
    pauseWanted = false;
    StartRoutine("LoadSceneAsynchronously", engine::Value(sceneName));
}

// The name is taken by value because the routine still needs it after its waits, for the log line.
engine::Routine GameplayManager::LoadSceneAsynchronously(std::string sceneName) {
    engine::Engine& engine = GetEngine();
    std::shared_ptr<engine::SceneLoadOperation> load = engine.LoadSceneAsync(sceneName);
    // Loading starts at once behind the closing curtain, but the new scene may not take over until
    // the 1.5 s are up and the curtain is shut.
    load->allowSceneActivation = false;
    // Tells the Awake of the next match scene to open the curtain; a failed load takes it back
    // below.
    GlobalVariables::playLoadingDepart = true;
    engine::Animator* curtain = AnimatorOn(FindInScene(engine, "LoadingHolder/AnimationHolder"));
    PlayState(curtain, "LoadingArrive");
    PlayCue(&SoundManager::loadingArrive);
    co_await engine::Wait(1.5f);

    load->allowSceneActivation = true;
    co_await engine::WaitUntilDone(load);

    if (load->failed) {
        // The scene is still this one: open the curtain again rather than leave the players
        // in front of a closed one.
        engine::Log("GameplayManager: the scene '" + sceneName +
                    "' did not load; the match stays on screen");
        GlobalVariables::playLoadingDepart = false;
        PlayState(curtain, "LoadingDepart");
        // Lets Restart and Menu be pressed again, and ContinueGame work if the match was paused.
        sceneChangeStarted = false;
    }
}

// The routine names must match the strings given to StartRoutine in this class, and the field and
// operation names are what scene data refers to, so a rename has to be made in both places.
void RegisterGameplayManager(engine::Registry& registry) {
    registry.Register<GameplayManager>("GameplayManager")
        .Field("transitionSpeed", &GameplayManager::transitionSpeed)
        .Field("lerpSpeed", &GameplayManager::lerpSpeed)
        .Field("menuManager", &GameplayManager::menuManager)
        .Field("pausePopup", &GameplayManager::pausePopup)
        .Field("pausePopup2Players", &GameplayManager::pausePopup2Players)
        .Field("gameFinishedPopup", &GameplayManager::gameFinishedPopup)
        .Field("gameFinishedPopupOnePlayer", &GameplayManager::gameFinishedPopupOnePlayer)
        .Field("attackRoleHolder", &GameplayManager::attackRoleHolder)
        .Field("dodgeRoleHolder", &GameplayManager::dodgeRoleHolder)
        .Field("chainsHolder", &GameplayManager::chainsHolder)
        .Op("ChangeSides", &GameplayManager::ChangeSides)
        .Op("PauseGame", &GameplayManager::PauseGame)
        .Op("ContinueGame", &GameplayManager::ContinueGame)
        .Op("ReturnToMainMenu", &GameplayManager::ReturnToMainMenu)
        .Op("RestartGame", &GameplayManager::RestartGame)
        .Op("GameFinished", &GameplayManager::GameFinished)
        .Routine("ResetFieldCoroutine", &GameplayManager::ResetFieldCoroutine)
        .Routine("ContinueGameCoroutine", &GameplayManager::ContinueGameCoroutine)
        .Routine("LoadSceneAsynchronously", &GameplayManager::LoadSceneAsynchronously)
        .Routine("PauseWhenAllowed", &GameplayManager::PauseWhenAllowed);
}

} // namespace game
