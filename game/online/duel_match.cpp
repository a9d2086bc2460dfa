/*
 * Reads a running match into one number and ends a match early. The hash feeds clock, random
 * source, match flags, both hands and the power-up counters through one Hasher in a fixed order,
 * changing nothing in the match. The forfeit does change it: it stops the routines first and only
 * then announces the winner.
 */
#include "game/online/duel_match.hpp"

#include <cstring>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"
#include "game/match/power_up_counter.hpp"
#include "game/menus/menu_manager.hpp"

namespace game::online {

namespace {

// FNV-1a, 64-bit: small, and the same on every build.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    void Byte(uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    }
    // Bytes are taken by shifting, lowest first, so the machine's own byte order does not affect
    // the hash.
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            Byte(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void I(int64_t v) { U64(static_cast<uint64_t>(v)); }
    void B(bool v) { Byte(v ? 1 : 0); }
    // Compares bits, not values: 0.0 and -0.0 hash differently though they are equal as floats.
    void F(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        U64(bits);
    }
    void V(const engine::Vec3& v) {
        F(v.x);
        F(v.y);
        F(v.z);
    }
};

// The order of the fields is part of the result, so both devices must run the same list. A missing
// hand leaves a marker byte instead of nothing.
void HashPlayer(Hasher& h, const PlayerControls* p) {
    if (!p) {
        h.Byte(0xee);
        return;
    }
    h.I(p->playerScore);
    h.I(p->chickenCounter);
    h.B(p->isAttacking);
    h.B(p->canAttackOrDefend);
    h.B(p->wasHit);
    h.B(p->madeMove);
    h.B(p->trapped);
    h.B(p->doubleSlap);
    h.B(p->trap);
    h.B(p->minusOnePoint);
    h.B(p->shieldActive);
    h.B(p->nextHitDoubleSlap);
    h.F(p->timerStartTime);
    h.F(p->timerRemainigTime);
    // Where the hand is drawn: its own place and the animated holder's around it.
    const engine::Object* hand = p->GetObject();
    h.V(hand->localPosition);
    h.V(hand->localRotation);
    if (const engine::Object* holder = hand->Parent()) {
        h.V(holder->localPosition);
        h.V(holder->localRotation);
        h.V(holder->localScale);
    }
}

} // namespace

uint64_t MatchStateHash(engine::Engine& engine, const GameplayManager* manager) {
    Hasher h;
    const engine::Time& t = engine.GetTime();
    h.I(t.ticks);
    h.I(t.frameCount);
    // The random source's position, read from a copy so that the match's draws are untouched.
    engine::Random copy = engine.GetRandom();
    h.U64(copy.NextU32());
    h.U64(copy.NextU32());
    if (!manager) {
        return h.h;
    }
    h.B(manager->canPause);
    h.B(manager->Paused());
    h.B(manager->MatchDecided());
    h.B(manager->ChangingSides());
    h.B(manager->Leaving());
    HashPlayer(h, manager->player1);
    HashPlayer(h, manager->player2);
    for (const PowerUpCounter* c : manager->powerUpControlers) {
        // An empty slot is marked too, so the same counters in other slots give other bytes.
        if (!c) {
            h.Byte(0xee);
            continue;
        }
        h.B(c->powerUpReady);
        h.F(c->RemainingTime());
        h.F(c->StartFillTime());
    }
    return h.h;
}

void ForfeitMatch(GameplayManager& manager, int winner) {
    // A match already decided or being left keeps its outcome, so a late forfeit cannot replace
    // the winner.
    if (manager.MatchDecided() || manager.Leaving()) {
        return;
    }
    for (PlayerControls* p : {manager.player1, manager.player2}) {
        if (p) {
            // Routines stop before the flag is cleared; one still running could set it again.
            p->StopAllRoutines();
            p->canAttackOrDefend = false;
        }
    }
    // A change of sides or a continue under way would hand the hands their moves back.
    manager.StopAllRoutines();
    manager.DecideMatch();
    // A paused match has its pause pop-up closed before the game-over call.
    if (manager.Paused() && manager.menuManager && manager.pausePopup2Players) {
        manager.menuManager->ClosePopUpMenu(manager.pausePopup2Players);
    }
    // Any `winner` other than 2 counts as player 1.
    manager.GameFinished(winner == 2 ? "Player2" : "Player1");
}
} // namespace game::online
