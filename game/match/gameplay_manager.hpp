#pragma once
// The match controller of the "Level" scene. When its object is created it opens the loading
// curtain if asked to, builds both chosen hands under "Player1/AnimationHolder" and
// "Player2/AnimationHolder", attaches a PlayerControls to each and wires it to the displays of
// its half, gives player 1 the first attack and publishes itself in `gameplayManager`.
//
// ChangeSides and GameFinished are the hands' way of asking for a change of sides and for the
// end of the match. For now they only record that they were asked (see ChangeSidesCalls and
// GameFinishedCalls), silently: the match then simply waits. The change of sides, pause and
// end-of-match sequences fill them in next.
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace engine {
class Registry;
}

namespace game {

class PlayerControls;
class PowerUpCounter;

class GameplayManager : public engine::Component {
    FLINCH_COMPONENT(GameplayManager, engine::Component)
  public:
    PlayerControls* player1 = nullptr; // on "Player1/AnimationHolder/Hand"
    PlayerControls* player2 = nullptr; // on "Player2/AnimationHolder/Hand"

  private:
    engine::Object* player1Holder = nullptr; // "Player1"
    engine::Object* player2Holder = nullptr; // "Player2"

  public:
    float transitionSpeed = 0;
    float lerpSpeed = 0;
    engine::Animator* changeSidesAnimator = nullptr; // on "HandsHolder"
    // The match scene's menu manager (the object that carries it), for the pop-ups.
    engine::Object* menuManager = nullptr;
    engine::Object* pausePopup = nullptr;
    engine::Object* pausePopup2Players = nullptr;
    bool canPause = false;
    engine::Object* gameFinishedPopup = nullptr;
    engine::Object* gameFinishedPopupOnePlayer = nullptr;
    engine::Object* attackRoleHolder = nullptr;
    engine::Object* dodgeRoleHolder = nullptr;
    // Every power-up counter of the scene, in the order of CounterPosition.
    std::vector<PowerUpCounter*> powerUpControlers;
    static float attackTimer; // seconds an attacker has for a slap
    engine::Object* chainsHolder = nullptr;
    // The controller of the match created last; stays set after its scene is left, but the
    // reference turns null once the object is gone.
    static engine::Ref<GameplayManager> gameplayManager;

    // Fires when the controller's object is created: the whole match set-up.
    void Awake() override;

    void ChangeSides();
    void GameFinished(std::string playerName);

    // How often each was asked for so far, and the winners named, in call order.
    int ChangeSidesCalls() const { return changeSidesCalls; }
    const std::vector<std::string>& GameFinishedCalls() const { return gameFinishedCalls; }

    engine::Object* Player1Holder() const { return player1Holder; }
    engine::Object* Player2Holder() const { return player2Holder; }

    // Where a counter belongs in `powerUpControlers`: the counters that run while player 1
    // attacks (player 1's Double Slap and Trap, player 2's Minus One Point and Shield) sit at
    // 0, 1, 3, 6 and their mirror images (the counters that run while player 2 attacks) at 2,
    // 4, 5, 7, so that entry k of one group is the other player's counterpart of entry k of the
    // other. -1 for a player index other than 1 or 2 or an unknown power-up type.
    static int CounterPosition(int playerIndex, int powerUpType);
    static constexpr int CounterCount = 8;

    // Back to the values the process starts with (tests).
    static void ResetStatics();

  private:
    void CollectPowerUpCounters();
    PlayerControls* BuildHand(int playerNumber, engine::Object* holder, int handIndex);

    int changeSidesCalls = 0;
    std::vector<std::string> gameFinishedCalls;
};

void RegisterGameplayManager(engine::Registry& registry);

} // namespace game
