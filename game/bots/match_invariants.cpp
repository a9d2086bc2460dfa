/*
 * Watches a running match frame by frame and records the first broken rule as text. Each check
 * compares the hands, the manager and the frame's trace lines with what the previous call stored:
 * the attacker, the scores, the armed double slaps, and the times of the last side change,
 * continue and live moment. The trace tells it that a side change began, a slap landed or a point
 * was taken away; the objects tell it the result. The stored values move forward as the checks
 * pass, so calls must come in frame order, and after a failure nothing more is checked.
 */
#include "game/bots/match_invariants.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"
#include "game/match/power_up_counter.hpp"
#include "game/state/global_variables.hpp"

namespace game::bots {

namespace {

constexpr float ChangeOfSidesLength = 1.1f; // the three steps: 0.6 s and 0.5 s
constexpr float ContinueLock = 0.7f;        // hands locked after a continue
constexpr float PopUpClosing = 1.2f;        // a closing pop-up stays on screen this long
// Well above the 1.1 s of a change of sides and the 0.7 s after a continue, so ordinary locks do
// not count as a stall.
constexpr float StallLimit = 10.0f;
// The limit leaves 0.25 s of margin over the routine's 0.75 s.
constexpr float EndAfterWinningSlap = 1.0f; // the winning slap's routine ends 0.75 s after it

std::string Fixed(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v));
    return buf;
}

// Lines that start with `prefix` and contain `part`.
int CountContaining(const std::vector<std::string>& lines, std::string_view prefix,
                    std::string_view part) {
    int n = 0;
    for (const std::string& l : lines) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test
        // that does not search the rest.
        n += l.rfind(prefix, 0) == 0 && l.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

// Compares whole lines, so a line that merely begins with the wanted text is not counted, and a
// repeated line counts each time.
int Count(const std::vector<std::string>& lines, const std::string& line) {
    int n = 0;
    for (const std::string& l : lines) {
        n += l == line ? 1 : 0;
    }
    return n;
}

// A missing object counts as not shown, and so does one whose parent is inactive.
bool Shown(const engine::Object* o) {
    return o && o->ActiveInHierarchy();
}

} // namespace

// The slack is in seconds and is added to time limits, because an event can only be seen at a
// frame and so a little after its exact time.
MatchInvariants::MatchInvariants(std::string c, float s) : context(std::move(c)), slack(s) {}

void MatchInvariants::Fail(long frame, float now, const std::string& what) {
    // Later failures are dropped, since they may only follow from the first one.
    if (failure.empty()) {
        failure =
            context + ": frame " + std::to_string(frame) + ", t=" + Fixed(now) + " s: " + what;
    }
}

// Expects one call per frame with that frame's lines alone: a ChangeSides line passed twice would
// read as a second change of sides, and a repeated slap line as a second slap.
void MatchInvariants::Check(engine::Engine& engine, const GameplayManager& manager, long frame,
                            const std::vector<std::string>& frameTrace, bool gameOver) {
    if (Failed()) {
        return;
    }
    const float now = engine.Now();
    auto fail = [&](const std::string& what) { Fail(frame, now, what); };

    PlayerControls* hands[2] = {manager.player1, manager.player2};
    if (!hands[0] || !hands[1]) {
        fail("the match has no hand for player " + std::string(hands[0] ? "2" : "1"));
        return;
    }
    // Built once, when the animator is first there, and kept. While it is empty no side changes or
    // slaps are counted, so a swap of roles or a gained point would then fail.
    if (handsHolderLine.empty() && manager.changeSidesAnimator) {
        handsHolderLine = "anim " + manager.changeSidesAnimator->GetObject()->Path() + " ";
    }
    // The Minus One Point animation is looked for on the parent of the score text. Without a
    // parent the line stays empty and no lost points are counted.
    for (int i = 0; i < 2; ++i) {
        if (scoreLine[i].empty() && hands[i]->playerScoreText) {
            const engine::Object* parent = hands[i]->playerScoreText->GetObject()->Parent();
            if (parent) {
                scoreLine[i] = "anim " + parent->Path() + " MinusPoint";
            }
        }
    }

    // Roles.
    const int attackers = (hands[0]->isAttacking ? 1 : 0) + (hands[1]->isAttacking ? 1 : 0);
    if (attackers != 1) {
        fail(std::to_string(attackers) + " hands attack; exactly one must");
        return;
    }
    const int nowAttacker = hands[0]->isAttacking ? 1 : 2;

    // Change of sides.
    const int changes =
        handsHolderLine.empty() ? 0 : Count(frameTrace, handsHolderLine + "ChangeSides");
    if (changes > 1 || (changes == 1 && sidesChanging)) {
        fail("a second change of sides started while one was under way (the first began at " +
             Fixed(sidesStart) + " s)");
        return;
    }
    // Recorded before the swap is checked, so roles that swap in the frame the change starts give
    // a duration of 0 and fail.
    if (changes == 1) {
        sidesChanging = true;
        sidesStart = now;
    }
    if (!first && nowAttacker != attacker) {
        if (!sidesChanging) {
            fail("the roles swapped without a change of sides");
            return;
        }
        // Example: with a slack of 0.02 s, a swap 1.13 s after the start passes (limit 1.14 s) and
        // one after 1.15 s fails.
        const float took = now - sidesStart;
        // Each of the two waits ends in the first frame at or after its time.
        if (took < ChangeOfSidesLength - 1e-3f || took > ChangeOfSidesLength + 2 * slack) {
            fail("the change of sides took " + Fixed(took) + " s instead of 1.1 s");
            return;
        }
        PlayerControls& fresh = *hands[nowAttacker - 1];
        // Exact comparison is meant: the timer has to be started in the frame of the swap, with
        // that frame's time, and hold the full attack time.
        if (fresh.timerStartTime != now ||
            fresh.timerRemainigTime != GameplayManager::attackTimer) {
            fail("the new attacker (player " + std::to_string(nowAttacker) +
                 ") did not start with a full attack timer (start " + Fixed(fresh.timerStartTime) +
                 ", remaining " + Fixed(fresh.timerRemainigTime) + ")");
            return;
        }
        // Cleared before the block below, so in the frame of the swap the new attacker may already
        // move.
        sidesChanging = false;
    }
    if (sidesChanging) {
        if (now - sidesStart > ChangeOfSidesLength + 2 * slack) {
            fail("the change of sides that began at " + Fixed(sidesStart) +
                 " s has not swapped the roles after 1.1 s");
            return;
        }
        if (hands[0]->canAttackOrDefend || hands[1]->canAttackOrDefend) {
            fail("player " + std::string(hands[0]->canAttackOrDefend ? "1" : "2") +
                 " may move during a change of sides");
            return;
        }
        if (manager.canPause) {
            fail("a pause is allowed during a change of sides");
            return;
        }
    }

    // Chickens.
    for (int i = 0; i < 2; ++i) {
        if (hands[i]->chickenCounter < 0 || hands[i]->chickenCounter > 3) {
            fail("player " + std::to_string(i + 1) + " has " +
                 std::to_string(hands[i]->chickenCounter) + " chickens (0 to 3)");
            return;
        }
    }

    // Scores.
    const int shakes =
        handsHolderLine.empty() ? 0 : Count(frameTrace, handsHolderLine + "HandsShakeAnimation");
    for (int i = 0; i < 2; ++i) {
        // Before the first call both scores count as 0, so a match that starts with points fails.
        const int was = first ? 0 : score[i];
        const int is = hands[i]->playerScore;
        const int minus = scoreLine[i].empty() ? 0 : Count(frameTrace, scoreLine[i]);
        // The attacker of the slap is the attacker before this frame: roles never swap in the
        // frame a slap lands.
        const bool scored = shakes > 0 && (first ? nowAttacker : attacker) == i + 1;
        int worth = 0;
        if (scored) {
            if (shakes > 1) {
                fail("two slaps landed in one frame");
                return;
            }
            // The armed flag is the one stored at the end of the previous call, not its state
            // after this frame's slap.
            worth = armed[i] ? 2 : 1;
        }
        // A Double Slap armed in the very frame the slap lands counts too.
        const bool armedInFrame = CountContaining(frameTrace, "press ", doubleSlapButton[i]) > 0;
        // Lost points are added back to leave what the slap gave. From 4, a slap worth 1 and one
        // Minus One Point end at 4: 4 - 4 + 1 = 1, which passes.
        const int rise = is - was + minus;
        const bool ok = scored ? (rise == worth || (rise == 2 && armedInFrame)) : rise == 0;
        if (!ok) {
            std::string why = "player " + std::to_string(i + 1) + "'s score went from " +
                              std::to_string(was) + " to " + std::to_string(is);
            why += scored ? " on a slap worth " + std::to_string(worth)
                          : " with no slap of theirs landing";
            if (minus > 0) {
                why += " and " + std::to_string(minus) + " Minus One Point";
            }
            fail(why);
            return;
        }
        score[i] = is;
        if (scored && is > 9) {
            scorePassedNine = now;
        }
        // Tested after each player's score is stored. If player 2 drops from 10 to 9, the first
        // pass still sees 10 and the second clears the mark.
        if (scorePassedNine >= 0 && score[0] <= 9 && score[1] <= 9) {
            // Minus One Point during the winning slap's routine: the match goes on.
            scorePassedNine = -1;
        }
    }

    // Timers.
    PlayerControls& att = *hands[nowAttacker - 1];
    const float full = GameplayManager::attackTimer;
    // Float seconds lose precision as the match time grows (a few ulps of `now` once sums
    // like start + remaining are rounded), so the bounds allow for it.
    const float tol = 1e-4f + std::fabs(now) * 1e-6f;
    // 5 is exact in a float, so no tolerance is needed.
    if (full != 5) {
        fail("the attack time is " + Fixed(full) + " s, not 5 s");
        return;
    }
    if (att.timerStartTime > now + tol) {
        fail("player " + std::to_string(nowAttacker) + "'s attack timer starts in the future (" +
             Fixed(att.timerStartTime) + ")");
        return;
    }
    // Below 0 only when the time ran out while a pull-away held the attacker and a pause
    // came in the frame that freed it: the hand then loses the attack the moment it may move
    // again, which the running check below holds it to.
    if (att.timerRemainigTime > full + tol) {
        fail("player " + std::to_string(nowAttacker) + "'s attack timer holds " +
             Fixed(att.timerRemainigTime) + " s (at most 5)");
        return;
    }
    const bool attackerMoves = att.canAttackOrDefend && !manager.Paused() && !gameOver;
    if (attackerMoves) {
        // Started at 20 s with 5 s remaining, the timer has 2 s left at 23 s.
        const float left = att.timerStartTime + att.timerRemainigTime - now;
        // The clock runs on while a pull-away holds the attacker; freed after the time is
        // up, it loses the attack in the next frame.
        const bool justFreed = !attackerMovedBefore || nowAttacker != attacker;
        if (left > full + tol || (left < -slack && !justFreed)) {
            fail("player " + std::to_string(nowAttacker) + "'s running attack timer has " +
                 Fixed(left) + " s left (0 to 5)");
            return;
        }
    }
    // Counters that are ready are skipped, as their cool-down is over and its times no longer
    // matter.
    for (const PowerUpCounter* c : manager.powerUpControlers) {
        if (!c || c->powerUpReady) {
            continue;
        }
        const std::string name = "the power-up cool-down at '" + c->GetObject()->Path() + "'";
        if (c->StartFillTime() > now + tol) {
            fail(name + " starts in the future (" + Fixed(c->StartFillTime()) + ")");
            return;
        }
        if (c->RemainingTime() < -slack || c->RemainingTime() > c->powerUpTime + tol) {
            fail(name + " holds " + Fixed(c->RemainingTime()) + " s (0 to " +
                 Fixed(c->powerUpTime) + ")");
            return;
        }
    }

    // Pause gate.
    if (engine.GetTime().timeScale != 1) {
        fail("the time scale is " + Fixed(engine.GetTime().timeScale) + "; the game keeps it at 1");
        return;
    }
    const bool aiMatch = GlobalVariables::aiMatch;
    const engine::Object* popUp = aiMatch ? manager.pausePopup : manager.pausePopup2Players;
    const engine::Object* otherPopUp = aiMatch ? manager.pausePopup2Players : manager.pausePopup;
    const bool nowPaused = manager.Paused();
    // Has to come before the stored pause state is overwritten, since the continue is seen only as
    // a change from paused to not paused.
    if (paused && !nowPaused) {
        lastContinue = now;
    }
    paused = nowPaused;
    if (Shown(otherPopUp)) {
        fail("the pause pop-up of the other mode shows");
        return;
    }
    if (nowPaused) {
        if (!Shown(popUp)) {
            fail("the match is paused but its pause pop-up is not shown");
            return;
        }
        if (manager.canPause) {
            fail("a second pause is allowed while paused");
            return;
        }
        if (hands[0]->canAttackOrDefend || hands[1]->canAttackOrDefend) {
            fail("player " + std::string(hands[0]->canAttackOrDefend ? "1" : "2") +
                 " may move while the match is paused");
            return;
        }
    } else if (Shown(popUp) && now - lastContinue > PopUpClosing + slack) {
        // Within 1.2 s plus slack after a continue, a pop-up still on screen is taken to be
        // closing and passes.
        fail("the pause pop-up shows but the match is not paused");
        return;
    }
    // For this long after a continue, canPause may be false without counting as a fault.
    const bool continuing = now - lastContinue < ContinueLock + slack;
    // From the winning slap on the match is decided and every gate stays shut.
    if (!manager.canPause && !nowPaused && !sidesChanging && !continuing && !gameOver &&
        !manager.MatchDecided()) {
        fail("canPause is false outside a pause, a change of sides, a continue and a decided "
             "match");
        return;
    }
    if (manager.canPause && nowPaused) {
        fail("canPause is true while paused");
        return;
    }

    // No stall.
    if (hands[0]->canAttackOrDefend || hands[1]->canAttackOrDefend || nowPaused || gameOver) {
        // A pause or the game-over pop-up also counts as live, so waiting there for any length of
        // time is no stall.
        lastLive = now;
    } else if (now - lastLive > StallLimit) {
        fail("neither hand has been able to move for " + Fixed(now - lastLive) + " s");
        return;
    }

    // The end.
    if (scorePassedNine >= 0 && !gameOver && now - scorePassedNine > EndAfterWinningSlap) {
        fail("a score passed 9 at " + Fixed(scorePassedNine) +
             " s but the game-over pop-up did not come");
        return;
    }
    if (gameOver && hands[0]->playerScore <= 9 && hands[1]->playerScore <= 9) {
        fail("the game-over pop-up shows with scores " + std::to_string(hands[0]->playerScore) +
             " and " + std::to_string(hands[1]->playerScore));
        return;
    }

    // Stored last, because the checks above need the previous frame's values: the slap is credited
    // to the old attacker and valued by the old armed flag.
    attacker = nowAttacker;
    attackerMovedBefore = attackerMoves;
    armed[0] = hands[0]->nextHitDoubleSlap;
    armed[1] = hands[1]->nextHitDoubleSlap;
    first = false;
}

} // namespace game::bots
