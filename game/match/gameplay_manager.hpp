#pragma once
// The match controller of the "Level" scene. When its object is created it opens the loading
// curtain if asked to, builds both chosen hands under "Player1/AnimationHolder" and
// "Player2/AnimationHolder", attaches a PlayerControls to each and wires it to the displays of
// its half, gives player 1 the first attack and publishes itself in `gameplayManager`.
//
// It also runs what belongs to the whole match rather than to one hand: the change of sides
// (three steps over 1.1 s), pause and continue (the attack timer and the cool-downs lose no
// time over a pause), the end of the match and the curtain scene change to the main menu or
// a rematch. `canPause` is the match-wide gate: closed during a change of sides and a pause.
#include <string>
#include <vector>

#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Registry;
}

namespace game {

class MenuManager;
class PlayerAI;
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
    // Shows and closes the pause and game-over pop-ups.
    MenuManager* menuManager = nullptr;
    engine::Object* pausePopup = nullptr;         // single-player match
    engine::Object* pausePopup2Players = nullptr; // two-player match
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
    // Fires when the application loses focus or is hidden (true) and when it is back
    // (false): the match pauses itself, at once when a pause is allowed, otherwise at the end
    // of the first frame in which it is (after the move or change of sides under way), and
    // never resumes by itself.
    void OnApplicationPause(bool paused) override;

    // Swaps attacker and defender; the first step runs inside the call, so both hands are
    // unable to move before the caller returns.
    void ChangeSides();
    engine::Routine ResetFieldCoroutine();
    // Refused during a change of sides, while paused, in the 0.7 s after a continue, while
    // either hand's move is under way, once the match is decided and once the players have
    // chosen to leave.
    void PauseGame();
    // Only ends a pause that PauseGame started; a second press while the pop-up closes does
    // nothing, and neither does any press once Restart or Menu has been chosen.
    void ContinueGame();
    engine::Routine ContinueGameCoroutine();
    void ReturnToMainMenu(); // "MainScene" through the curtain
    void RestartGame();      // "Level" again through the curtain
    // Shows the game-over pop-up with the winner and the final score.
    void GameFinished(std::string playerName);
    // "10 – 7": the reader's score first.
    static std::string FinalScoreText(int own, int other);

    engine::Object* Player1Holder() const { return player1Holder; }
    engine::Object* Player2Holder() const { return player2Holder; }
    // Between a PauseGame and the ContinueGame that ends it.
    bool Paused() const { return paused; }
    // Whether PauseGame would pause the match now.
    bool PauseAllowed() const;
    // The application asked for a pause that could not be honoured yet.
    bool PauseWanted() const { return pauseWanted; }
    // From the moment the winning slap settles (the winner's score shown) to the end of the
    // scene: no press, tap or key changes the match any more.
    bool MatchDecided() const { return matchDecided; }
    // Called by the winner's hit as its slap settles: shuts every gate of the match (moves,
    // power-ups, cool-downs, pause).
    void DecideMatch();
    // Restart, Rematch or Menu was chosen: the curtain is closing and the match never resumes.
    bool Leaving() const { return sceneChangeStarted; }
    // The three steps of a change of sides are under way.
    bool ChangingSides() const { return changingSides; }

    // Lets a player feel that the match did not take their press, or took something away: a
    // short notice on that player's half ("Canvas/Notices/NoticePlayer1" or "...2"), with the
    // cue `refused` unless `sound` is false. Only for a person's hand; the computer is not
    // told.
    void FeelRefused(const PlayerControls& player, const std::string& text, bool sound = true);
    // A pause pressed for while one is not allowed: the pause button shakes and flashes.
    void FeelPauseRefused();
    static constexpr const char* WaitForSidesText = "WAIT \u2013 SIDES CHANGE";
    static constexpr const char* DoubleSlapLostText = "DOUBLE SLAP LOST";

    // Where a counter belongs in `powerUpControlers`: the counters that run while player 1
    // attacks (player 1's Double Slap and Trap, player 2's Minus One Point and Shield) sit at
    // 0, 1, 3, 6 and their mirror images (the counters that run while player 2 attacks) at 2,
    // 4, 5, 7, so that entry k of one group is the other player's counterpart of entry k of the
    // other. -1 for a player index other than 1 or 2 or an unknown power-up type.
    static int CounterPosition(int playerIndex, int powerUpType);
    static constexpr int CounterCount = 8;
    // The positions of the counters that run while player 1 attacks, in the order the change
    // of sides freezes and resumes them, and the same for player 2.
    static constexpr int Player1AttackPositions[4] = {0, 6, 1, 3};
    static constexpr int Player2AttackPositions[4] = {2, 4, 5, 7};

    // Back to the values the process starts with (tests).
    static void ResetStatics();

  private:
    engine::Routine LoadSceneAsynchronously(std::string sceneName);
    // Waits, frame by frame, for the first moment a pause the application asked for is allowed.
    engine::Routine PauseWhenAllowed();
    // Fills the "Score" text of each result card of the game-over pop-up.
    void ShowFinalScore();

    void CollectPowerUpCounters();
    PlayerControls* BuildHand(int playerNumber, engine::Object* holder, int handIndex);
    // The counters at these positions, frozen or resumed.
    void FreezeCounters(const int (&positions)[4]);
    void ResumeCounters(const int (&positions)[4]);
    PowerUpCounter* CounterAt(int position) const;
    PlayerAI* ComputerOpponent() const; // player 2's, in a single-player match
    PlayerControls* Attacker() const;
    engine::Object* PausePopUp() const;
    void StartSceneChange(const char* sceneName);

    bool paused = false;
    bool sceneChangeStarted = false;
    bool matchDecided = false;
    bool pauseWanted = false;
    bool changingSides = false;

    friend void RegisterGameplayManager(engine::Registry& registry);
};

void RegisterGameplayManager(engine::Registry& registry);

} // namespace game
