#pragma once
// The rules of a match that must hold after every frame, whatever the players do. The bot
// driver checks them frame by frame; the first one broken is reported with the frame and the
// time, and the checker goes quiet after that (later breaks are usually consequences).
//
// What is checked (the time tolerance `slack` is one frame step and a little):
//  - Roles: exactly one hand attacks after every frame. The swap of roles happens inside one
//    step of the change of sides, so there is no frame with two attackers or none.
//  - Change of sides: it starts in the frame "ChangeSides" is played on the hands' holder and
//    ends in the frame the roles swap, 1.1 s later. While it runs neither hand may move and
//    no pause is possible; a second one never starts inside it; roles never swap without one;
//    the new attacker starts with a full attack timer.
//  - Chickens: 0 to 3 on each hand.
//  - Scores: a score rises only on a landed slap of the attacker ("HandsShakeAnimation" on the
//    hands' holder in that frame), by 2 with an armed Double Slap and 1 otherwise, and falls
//    only by 1 for each Minus One Point used against it ("MinusPoint" on its score display).
//    Minus One Point has no floor: a score may go below 0. A slap that takes a score above 9
//    ends the match, unless Minus One Point brings it back to 9 before the slap is over.
//  - Timers: the attacker's timer run has start <= now and remaining at most attackTimer;
//    while it runs, what is left is in (0, attackTimer]. The clock runs on while a pull-away
//    holds the attacker, so a hand freed after its time is up shows less than 0 for the one
//    frame before it loses the attack (and a pause in that frame keeps the negative rest
//    until the hand may move again, when it loses the attack at once). Every power-up
//    cool-down that is not ready: start <= now, remaining in [0, powerUpTime].
//  - Pause gate: the game never changes the time scale (it stays 1). While paused: the pause
//    pop-up of the match's mode is shown, canPause is false and neither hand may move. The
//    pop-up of the other mode never shows. The pop-up still shows after a continue only while
//    it closes (1.2 s). canPause is false only while paused, during a change of sides, in the
//    0.7 s after a continue, or once the match is over; it is true otherwise.
//  - No stall: outside a pause and before the end, some hand may move again within 10 s.
//  - The end: the game-over pop-up of the mode shows "Player1Win" or "Player2Win" within 1 s
//    of the slap that took a score above 9 (if it is still above 9), and only then.
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
}

namespace game {
class GameplayManager;
}

namespace game::bots {

class MatchInvariants {
  public:
    // `context` starts every failure text (the seed and options, for a replay).
    MatchInvariants(std::string context, float slack);

    // After each frame of the match: the frame's number and time, the trace lines of that
    // frame, and whether the match is over (the game-over pop-up shows a winner).
    void Check(engine::Engine& engine, const GameplayManager& manager, long frame,
               const std::vector<std::string>& frameTrace, bool gameOver);

    const std::string& Failure() const { return failure; }
    bool Failed() const { return !failure.empty(); }

    // A time-limit break noticed by the driver (the match ran too long).
    void Fail(long frame, float now, const std::string& what);

  private:
    std::string context;
    float slack;
    std::string failure;

    bool first = true;
    int attacker = 0; // 1 or 2 after the previous frame
    int score[2] = {0, 0};
    bool armed[2] = {false, false}; // nextHitDoubleSlap after the previous frame
    bool paused = false;
    float lastContinue = -1000;
    bool sidesChanging = false;
    float sidesStart = 0;
    float lastLive = 0;
    float scorePassedNine = -1;
    bool attackerMovedBefore = false;
    std::string handsHolderLine;
    std::string scoreLine[2];
    std::string doubleSlapButton[2] = {"PowerUpsPlayer1Holder/Attack/DoubleSlap/",
                                       "PowerUpsPlayer2Holder/Attack/DoubleSlap/"};
};

} // namespace game::bots
