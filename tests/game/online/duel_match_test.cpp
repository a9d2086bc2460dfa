// What the online duel takes from the match: one player's input packed for the network and
// read back for the right seat, the hash both devices compare, and the end of a match whose
// opponent left, on the real "Level" scene with time stepped by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/random.hpp"
#include "engine/net/duel_session.hpp"
#include "game/online/duel_input.hpp"
#include "game/online/duel_match.hpp"
#include "game/online/duel_view.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {

namespace {

using engine::PlatformEvent;
using Type = engine::PlatformEvent::Type;

std::string Describe(const PlatformEvent& e) {
    switch (e.type) {
    case Type::PointerDown:
    case Type::PointerUp:
        return std::string(e.type == Type::PointerDown ? "down " : "up ") +
               std::to_string(e.pointerId) + " " + std::to_string(static_cast<int>(e.position.x)) +
               "," + std::to_string(static_cast<int>(e.position.y));
    case Type::KeyDown:
        return std::string("key-down ") + e.key;
    case Type::KeyUp:
        return std::string("key-up ") + e.key;
    case Type::Pause:
        return "pause";
    case Type::Resume:
        return "resume";
    default:
        return "other";
    }
}

} // namespace

TEST(DuelInput, EachSeatsEventsCrossAsTheyWereInTheMatchsOwnFrame) {
    struct Case {
        int seat;
        PlatformEvent event;
        std::string read; // as the other device applies it; empty: not carried
    };
    const Case cases[] = {
        // A seat's fingers keep their own ids: seat 0's are 100..109, seat 1's 110..119; a
        // mouse button is a finger too. Positions are whole units on both devices.
        {0, PlatformEvent::Pointer(Type::PointerDown, 103, {540.4f, 1500.6f}), "down 103 540,1501"},
        {1, PlatformEvent::Pointer(Type::PointerDown, 103, {540, 420}), "down 113 540,420"},
        {1, PlatformEvent::Pointer(Type::PointerUp, 0, {-20.2f, 1990}), "up 110 -20,1990"},
        {0, PlatformEvent::Pointer(Type::PointerDown, 100, {1e9f, -1e9f}), "down 100 32767,-32768"},
        {1, PlatformEvent::Key(Type::KeyDown, "Space"), "key-down Space"},
        {0, PlatformEvent::Key(Type::KeyUp, "ArrowLeft"), "key-up ArrowLeft"},
        {0, PlatformEvent::Simple(Type::Pause), "pause"},
        {1, PlatformEvent::Simple(Type::Resume), "resume"},
        {0, PlatformEvent::Simple(Type::Quit), ""},
        {0, PlatformEvent::Wheel({10, 10}, {0, 1}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read.empty() ? "dropped" : c.read);
        std::deque<PlatformEvent> pending{c.event};
        const std::string bytes = online::EncodeSeatInput(pending);
        EXPECT_TRUE(pending.empty());
        std::vector<PlatformEvent> out;
        std::string error;
        ASSERT_TRUE(online::DecodeSeatInput(bytes, c.seat, out, error)) << error;
        if (c.read.empty()) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(Describe(out[0]), c.read);
    }
}

TEST(DuelInput, WhatDoesNotFitInOneFrameWaitsForTheNextInOrder) {
    std::deque<PlatformEvent> pending;
    for (int i = 0; i < 8; ++i) {
        pending.push_back(PlatformEvent::Pointer(Type::PointerDown, 100 + i, {10.0f * i, 5}));
    }
    std::vector<std::string> read;
    while (!pending.empty()) {
        const std::string bytes = online::EncodeSeatInput(pending);
        ASSERT_LE(bytes.size(), engine::net::DuelMaxInput);
        ASSERT_FALSE(bytes.empty());
        std::vector<PlatformEvent> out;
        std::string error;
        ASSERT_TRUE(online::DecodeSeatInput(bytes, 0, out, error)) << error;
        for (const PlatformEvent& e : out) {
            read.push_back(Describe(e));
        }
    }
    ASSERT_EQ(read.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(read[i], "down " + std::to_string(100 + i) + " " + std::to_string(10 * i) + ",5");
    }
}

TEST(DuelInput, BytesThatAreNoInputAreRefusedWithTheReasonAndAddNothing) {
    struct Case {
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {std::string("\x01\x02\x10", 3), "cut short"},
        {std::string("\x01\x0c\x00\x00\x00\x00", 6), "finger 12"},
        {std::string("\x03\x00", 2), "0 characters"},
        {std::string("\x03\x05Spa", 5), "5 characters"},
        {std::string("\x03\x04Sp;e", 6), "other than a letter or a digit"},
        {std::string("\x05\x09", 2), "unknown kind 9"},
        // A good record first: the bad one after it still refuses the whole frame.
        {std::string("\x05\x01\x0a\x00\x00\x00\x00", 7), "finger 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<PlatformEvent> out;
        std::string error;
        EXPECT_FALSE(online::DecodeSeatInput(c.bytes, 1, out, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
    }
}

class DuelMatchTest : public MatchTest {};

TEST_F(DuelMatchTest, TheHashFollowsWhatDecidesTheMatchAndDisturbsNothing) {
    ASSERT_TRUE(Begin());
    const uint64_t before = online::MatchStateHash(*engine, Manager());
    // Reading it draws nothing from the match's random source and changes nothing.
    engine::Random copy = engine->GetRandom();
    EXPECT_EQ(online::MatchStateHash(*engine, Manager()), before);
    EXPECT_EQ(engine->GetRandom().NextU32(), copy.NextU32());

    // Each thing a slap's outcome depends on moves the hash: a score, a chicken, a flag.
    // (each put back as it was before the next).
    const uint64_t base = online::MatchStateHash(*engine, Manager());
    auto moves = [&](const char* what, auto& field, auto changed) {
        const auto kept = field;
        field = changed;
        EXPECT_NE(online::MatchStateHash(*engine, Manager()), base) << what;
        field = kept;
        EXPECT_EQ(online::MatchStateHash(*engine, Manager()), base) << what;
    };
    moves("score", p2->playerScore, p2->playerScore + 1);
    moves("chicken", p1->chickenCounter, p1->chickenCounter + 1);
    moves("trapped", p1->trapped, !p1->trapped);
    moves("timer", p1->timerStartTime, p1->timerStartTime + 1.0f / 60.0f);
    moves("attacking", p2->isAttacking, !p2->isAttacking);
    // And so does a frame of the match running on.
    Step();
    EXPECT_NE(online::MatchStateHash(*engine, Manager()), base);
}

TEST_F(DuelMatchTest, AnOpponentWhoLeavesLosesEvenFromAPausedMatch) {
    ASSERT_TRUE(Begin());
    TapPlayer(1); // a slap of player 1's lands: 1 - 0
    StepTo(Now() + 1.5f);
    ASSERT_EQ(p1->playerScore, 1);
    Manager()->PauseGame();
    Step(30);
    ASSERT_TRUE(Manager()->Paused());

    online::ForfeitMatch(*Manager(), 2); // player 1's device went away
    Step(90);
    EXPECT_EQ(Winners(), std::vector<std::string>{"Player2"});
    EXPECT_TRUE(Manager()->MatchDecided());
    EXPECT_FALSE(Manager()->pausePopup2Players->ActiveInHierarchy());
    // Nothing of the stopped match runs on: taps on either half change nothing.
    const int score1 = p1->playerScore, score2 = p2->playerScore;
    for (int i = 0; i < 5; ++i) {
        TapPlayer(1);
        TapPlayer(2);
        Step(30);
    }
    EXPECT_EQ(p1->playerScore, score1);
    EXPECT_EQ(p2->playerScore, score2);
    // A second word of it is not a second end.
    online::ForfeitMatch(*Manager(), 1);
    Step(60);
    EXPECT_EQ(Winners(), std::vector<std::string>{"Player2"});
}

} // namespace game::testing

namespace game::testing {

TEST_F(DuelMatchTest, EachSeatPlaysOnTheWholeScreenWithPlayerOnesKeysAndSeesItsHandBelow) {
    ASSERT_TRUE(Begin());
    const engine::Vec2 half1 = HalfOf(1), half2 = HalfOf(2);
    online::SeatView seats[2];
    seats[0].Bind(*engine, 0);
    seats[1].Bind(*engine, 1);
    auto down = [](engine::Vec2 p) {
        return engine::PlatformEvent::Pointer(Type::PointerDown, 100, p);
    };
    struct Case {
        int seat;
        PlatformEvent in;
        bool carried;
        std::string out;
    };
    const auto at = [](engine::Vec2 p) {
        return std::to_string(static_cast<int>(std::lround(p.x))) + "," +
               std::to_string(static_cast<int>(std::lround(p.y)));
    };
    const Case cases[] = {
        // Seat 0 sees the match as it is: its own half is the lower one.
        {0, down({300, 1500}), true, "down 100 300,1500"},
        // A finger on the other player's half counts on one's own.
        {0, down({300, 500}), true, "down 100 " + at(half1)},
        // Seat 1 sees it turned: the bottom of its screen is player 2's half.
        {1, down({300, 1500}), true, "down 100 780,420"},
        {1, down({300, 500}), true, "down 100 " + at(half2)},
        // A tall phone shows the screen with bars: a finger in the bar below one's own half
        // is on one's own half's edge, in the bar above on the other's (so one's own).
        {0, down({300, 2100}), true, "down 100 300,1920"},
        {1, down({300, 2100}), true, "down 100 780,0"},
        {0, down({-40, -150}), true, "down 100 " + at(half1)},
        {1, down({1200, -150}), true, "down 100 " + at(half2)},
        // Player 1's keys on both devices; on seat 1's they act for player 2, and the other
        // player's keys do nothing on either.
        {0, PlatformEvent::Key(Type::KeyDown, "Space"), true, "key-down Space"},
        {0, PlatformEvent::Key(Type::KeyDown, "Enter"), false, ""},
        {0, PlatformEvent::Key(Type::KeyDown, "KeyQ"), true, "key-down KeyQ"},
        {1, PlatformEvent::Key(Type::KeyDown, "Space"), true, "key-down Enter"},
        {1, PlatformEvent::Key(Type::KeyDown, "KeyQ"), true, "key-down KeyU"},
        {1, PlatformEvent::Key(Type::KeyDown, "KeyU"), false, ""},
        // Keys of neither player (the pause) go through as they are.
        {1, PlatformEvent::Key(Type::KeyDown, "Escape"), true, "key-down Escape"},
        {1, PlatformEvent::Simple(Type::Pause), true, "pause"},
        {1, PlatformEvent::Simple(Type::Quit), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seat) + ": " + Describe(c.in));
        PlatformEvent out;
        ASSERT_EQ(seats[c.seat].Translate(c.in, out), c.carried);
        if (c.carried) {
            PlatformEvent rounded = out;
            rounded.position = {std::round(out.position.x), std::round(out.position.y)};
            EXPECT_EQ(Describe(rounded), c.out);
        }
    }
    // The finger that was moved to its own half lifts there too.
    PlatformEvent out;
    ASSERT_TRUE(seats[1].Translate(down({300, 500}), out));
    ASSERT_TRUE(
        seats[1].Translate(engine::PlatformEvent::Pointer(Type::PointerUp, 100, {310, 520}), out));
    EXPECT_EQ(Describe(out), "up 100 " + at(half2));

    // Seat 1's picture is the match's turned half a turn: what the match draws at the top
    // (player 2's half) is at the bottom of that screen, and seat 0's is the match's own.
    const engine::DrawList& frame = engine->Frame();
    ASSERT_FALSE(frame.cmds.empty());
    engine::DrawList turned, same;
    seats[1].Show(frame, turned);
    seats[0].Show(frame, same);
    ASSERT_EQ(turned.cmds.size(), frame.cmds.size());
    EXPECT_EQ(same.fingerprint, frame.fingerprint);
    EXPECT_NE(turned.fingerprint, frame.fingerprint);
    for (size_t i = 0; i < frame.cmds.size(); i += 7) {
        const engine::Vec2 p = frame.cmds[i].transform.Apply({0, 0});
        const engine::Vec2 q = turned.cmds[i].transform.Apply({0, 0});
        EXPECT_NEAR(q.x, engine::ReferenceWidth - p.x, 0.01f);
        EXPECT_NEAR(q.y, engine::ReferenceHeight - p.y, 0.01f);
    }
}

} // namespace game::testing
