#include "game/match/gameplay_manager.hpp"

#include <algorithm>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/text.hpp"
#include "game/match/match_lookups.hpp"
#include "game/match/player_controls.hpp"
#include "game/match/power_up_counter.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"

namespace game {

using match::AnimatorOn;
using match::ComponentOn;
using match::FindBelow;
using match::FindInScene;
using match::PlayCue;
using match::PlayState;

float GameplayManager::attackTimer = 5;
engine::Ref<GameplayManager> GameplayManager::gameplayManager;

void GameplayManager::ResetStatics() {
    attackTimer = 5;
    gameplayManager = {};
}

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

    if (GlobalVariables::playLoadingDepart) {
        PlayState(AnimatorOn(FindInScene(engine, "LoadingHolder/AnimationHolder")),
                  "LoadingDepart");
        PlayCue(&SoundManager::loadingDepart);
        GlobalVariables::playLoadingDepart = false;
    }

    attackTimer = 5;

    player1Holder = FindInScene(engine, "Player1");
    player2Holder = FindInScene(engine, "Player2");

    CollectPowerUpCounters();

    PlayerControls* built1 = BuildHand(1, player1Holder, GlobalVariables::player1HandIndex);
    PlayerControls* built2 = BuildHand(2, player2Holder, GlobalVariables::player2HandIndex);

    if (built1) {
        built1->canAttackOrDefend = true;
        built1->isAttacking = true;
    }
    if (built2) {
        built2->canAttackOrDefend = true;
        built2->isAttacking = false;
    }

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
    if (player1) {
        hide(player1->defencePowerUps);
        hide(player1->chickenHolder);
    }
    if (player2) {
        hide(player2->attackPowerUps);
        hide(player2->timerHolder);
    }

    if (player1) {
        player1->timerStartTime = engine.Now();
    }

    if (GlobalVariables::aiMatch) {
        gameFinishedPopup = gameFinishedPopupOnePlayer;
    }

    gameplayManager = this;
}

void GameplayManager::CollectPowerUpCounters() {
    powerUpControlers = GetEngine().FindAll<PowerUpCounter>();
    // The change of sides addresses the counters by position, so the list order must not
    // depend on where the scene author happened to put each counter.
    auto rank = [](const PowerUpCounter* c) {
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
    std::stable_sort(
        powerUpControlers.begin(), powerUpControlers.end(),
        [&](const PowerUpCounter* a, const PowerUpCounter* b) { return rank(a) < rank(b); });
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
        engine.Instantiate(globals->hands[static_cast<size_t>(handIndex)].desc, parent);
    if (!hand) {
        return nullptr;
    }
    hand->localScale = {1, 1, 1};
    hand->localPosition = {0, 0, 0};
    if (playerNumber == 2) {
        // Player 2's hand takes the orientation of its holder.
        hand->localRotation = {0, 0, 0};
    }
    hand->SetName("Hand");
    auto* controls = hand->AddComponent<PlayerControls>();

    const std::string player = "Player" + std::to_string(playerNumber);
    const std::string chickens = "TimeAndChickenHolder" + player + "/ChickenPlayerHolder";
    const std::string powerUps = "PowerUps" + player + "Holder";

    controls->playerScoreText =
        ComponentOn<engine::Text>(FindInScene(engine, player + "Score"), "Text");
    // Chickens are given in entry order; player 2's icons fill from the other end.
    const int order[2][3] = {{1, 2, 3}, {3, 2, 1}};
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
    controls->defencePowerUps = controls->shieldHolder ? controls->shieldHolder->Parent() : nullptr;
    controls->attackPowerUps =
        controls->doubleSlapHolder ? controls->doubleSlapHolder->Parent() : nullptr;
    controls->timerHolder = FindInScene(engine, "TimeAndChickenHolder" + player + "/TimeHolder");
    controls->chickenHolder = FindInScene(engine, chickens);
    return controls;
}

void GameplayManager::ChangeSides() {
    ++changeSidesCalls;
}

void GameplayManager::GameFinished(std::string playerName) {
    gameFinishedCalls.push_back(std::move(playerName));
}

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
        .Op("GameFinished", &GameplayManager::GameFinished);
}

} // namespace game
