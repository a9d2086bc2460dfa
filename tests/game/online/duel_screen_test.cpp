// One device's online duel as the frame loop sees it (online::DuelScreen), on the real match
// with the clock stepped by hand: what the screen says while the duel waits, a person's tap
// on seat 1's screen played as player 2's move, the ends (the opponent leaving, this device
// quitting), and a loop that fell behind. The other side is a duel session of its own that
// plays no match: the relay in memory hands each side its own state hash back.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/net/duel_session.hpp"
#include "engine/platform/host.hpp"
#include "game/online/duel_screen.hpp"
#include "game/online/duel_side.hpp"
#include "tests/engine/net/memory_relay.hpp"
#include "tests/game/online/screen_words.hpp"

namespace game::testing {

namespace {

using engine::PlatformEvent;
using engine::net::DuelEnd;
using engine::net::DuelPhase;
using engine::net::duel_test::MemoryRelay;
using engine::net::duel_test::RoomCode;
using Type = engine::PlatformEvent::Type;

constexpr int64_t Step = 16667;

// The other device: a session whose match is nothing but frames run; its match ends when
// this device's does.
class OtherSide : public engine::net::DuelPlayer {
  public:
    void Start(const engine::net::DuelSetup&) override {}
    std::string TakeLocalInput() override { return {}; }
    bool RunFrame(uint32_t, const std::string&, const std::string&) override { return true; }
    uint64_t StateHash() override { return 0; }
    bool MatchOver() override { return over && *over; }
    const bool* over = nullptr;
};

struct Duel {
    MemoryRelay relay;
    OtherSide other;
    std::unique_ptr<engine::net::DuelSession> otherSession;
    online::DuelScreen screen;
    std::vector<std::string> trace;
    std::vector<PlatformEvent> events;
    int64_t now = 1000000;
    bool matchOver = false;

    // This device makes the room (seat 0) or joins it (seat 1); the other side comes when
    // OtherComes is called.
    explicit Duel(bool create) {
        relay.echoHashes = true;
        relay.latency = 2;
        createAsOther = !create;
        if (createAsOther) {
            // The friend's room is there before this device joins it.
            OtherComes();
        }
        online::DuelScreenOptions o;
        o.create = create;
        o.code = create ? "" : RoomCode;
        o.hand = 0;
        o.seed = 11;
        o.trace = true;
        o.line = [this](std::string_view l) { trace.emplace_back(l); };
        screen.Start(o, relay.links[create ? 0 : 1]);
        other.over = &matchOver;
    }

    void OtherComes() {
        if (otherSession) {
            return;
        }
        for (int i = 0; i < 3 && !createAsOther; ++i) {
            Frame(); // this device's room is made before the friend joins it
        }
        engine::net::DuelSessionOptions o;
        o.create = createAsOther;
        o.code = RoomCode;
        o.hand = 1;
        o.seed = 11;
        o.clock = [this] { return now; };
        otherSession = std::make_unique<engine::net::DuelSession>(
            relay.links[createAsOther ? 0 : 1], other, o);
        other.over = &matchOver;
        for (int i = 0; i < 3; ++i) {
            otherSession->Tick();
            relay.Advance();
        }
    }

    // One frame of both devices.
    const engine::DrawList& Frame() {
        now += Step;
        relay.Advance();
        for (int i = 0; otherSession && i < otherTicks; ++i) {
            otherSession->Tick();
        }
        const engine::DrawList& shown = screen.Step(events, now);
        events.clear();
        matchOver = screen.Side() && screen.Result().winner != 0;
        return shown;
    }

    void PlayUntil(float matchSeconds) {
        for (int i = 0; i < 20000 && screen.MatchSeconds() < matchSeconds && !screen.Over(); ++i) {
            Frame();
        }
        std::string said;
        for (const std::string& l : trace) {
            said += l + "\n";
        }
        ASSERT_GE(screen.MatchSeconds(), matchSeconds)
            << screen.Result().status << "\n"
            << said << "other: " << (otherSession ? otherSession->Status() : "none");
        ASSERT_EQ(screen.Phase(), DuelPhase::Playing);
    }

    bool Traced(const std::string& part) const {
        for (const std::string& l : trace) {
            if (l.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    bool createAsOther = false;
    int otherTicks = 1; // the other side's loop passes a frame
};

} // namespace

TEST(DuelScreen, SaysWhatTheDuelWaitsForThenPlaysTheMatch) {
    struct Case {
        bool create;
        std::string waiting; // what the screen says before the other side comes
    };
    const Case cases[] = {
        {true, "Waiting for your friend\nCode: " + RoomCode + "|"},
        {false, "Connecting to your friend\u2026|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create ? "making the room" : "joining it");
        Duel duel(c.create);
        for (int i = 0; i < 3; ++i) {
            duel.Frame();
        }
        EXPECT_FALSE(duel.screen.HasMatch());
        EXPECT_EQ(ScreenWords(duel.Frame()), c.waiting);
        duel.OtherComes();
        ASSERT_NO_FATAL_FAILURE(duel.PlayUntil(1.0f));
        EXPECT_TRUE(duel.screen.HasMatch());
        EXPECT_EQ(duel.screen.Result().seat, c.create ? 0 : 1);
        // The match is on the screen with nothing over it.
        const std::string shown = ScreenWords(duel.Frame());
        EXPECT_EQ(shown.find("friend"), std::string::npos) << shown;
        EXPECT_TRUE(duel.Traced("scene Level"));
        EXPECT_FALSE(duel.screen.Over());
    }
}

TEST(DuelScreen, ATapOnSeatOnesScreenIsPlayerTwosMoveWhereItLanded) {
    Duel duel(false);
    duel.OtherComes();
    ASSERT_NO_FATAL_FAILURE(duel.PlayUntil(2.0f));
    // The bottom of this device's screen is player 2's half: the match has it at the top.
    duel.events.push_back(
        PlatformEvent::Pointer(Type::PointerDown, engine::FirstFingerId, {540, 1500}));
    duel.Frame();
    duel.events.push_back(
        PlatformEvent::Pointer(Type::PointerUp, engine::FirstFingerId, {540, 1500}));
    for (int i = 0; i < 10; ++i) {
        duel.Frame();
    }
    EXPECT_TRUE(duel.Traced("input Player2 down 540,420"));
    EXPECT_TRUE(duel.Traced("input Player2 up 540,420"));
    EXPECT_FALSE(duel.Traced("input Player1"));
}

TEST(DuelScreen, TheOpponentLeavingWinsTheMatchAndTheEndStaysAWhile) {
    Duel duel(true);
    duel.OtherComes();
    ASSERT_NO_FATAL_FAILURE(duel.PlayUntil(1.5f));
    duel.otherSession->Leave();
    for (int i = 0; i < 30 && duel.screen.Phase() != DuelPhase::Over; ++i) {
        duel.Frame();
    }
    ASSERT_EQ(duel.screen.Phase(), DuelPhase::Over);
    const online::DuelResult r = duel.screen.Result();
    EXPECT_EQ(r.end, DuelEnd::OpponentLeft);
    EXPECT_EQ(r.winner, 1);
    EXPECT_TRUE(r.Played());
    EXPECT_NE(ScreenWords(duel.Frame()).find("The opponent left: you win"), std::string::npos);
    // The end is shown for a few seconds before the caller goes on, the match drawn on (the
    // game-over pop-up comes up rather than standing still at its first frame) with nothing
    // more traced.
    const float endedAt = duel.screen.MatchSeconds();
    const size_t traced = duel.trace.size();
    for (int i = 0; i < 60; ++i) {
        duel.Frame();
    }
    EXPECT_FALSE(duel.screen.Over());
    EXPECT_GT(duel.screen.MatchSeconds(), endedAt + 0.9f);
    EXPECT_EQ(duel.trace.size(), traced);
    // The result offers the way back to the menu and no Rematch: a rematch is a new room.
    engine::Engine& match = duel.screen.Side()->GetHost()->GetEngine();
    const engine::Object* result = match.Find("Canvas/Popups/GameFinishedPopup/AnimationHolder");
    ASSERT_NE(result, nullptr) << "the result is up";
    ASSERT_NE(result->Find("MenuButton"), nullptr);
    EXPECT_TRUE(result->Find("MenuButton")->ActiveInHierarchy());
    for (const char* rematch : {"RematchButton", "Player2Result/RematchButton"}) {
        ASSERT_NE(result->Find(rematch), nullptr) << rematch;
        EXPECT_FALSE(result->Find(rematch)->ActiveInHierarchy()) << rematch;
    }
    for (int i = 0; i < 300 && !duel.screen.Over(); ++i) {
        duel.Frame();
    }
    EXPECT_TRUE(duel.screen.Over());
}

TEST(DuelScreen, ADeviceThatQuitsLeavesAndTheOtherSideWins) {
    Duel duel(false);
    duel.OtherComes();
    ASSERT_NO_FATAL_FAILURE(duel.PlayUntil(1.0f));
    duel.events.push_back(PlatformEvent::Simple(Type::Quit));
    duel.Frame();
    EXPECT_TRUE(duel.screen.Over());
    EXPECT_EQ(duel.screen.Result().end, DuelEnd::Left);
    EXPECT_FALSE(duel.screen.Result().Played());
    for (int i = 0; i < 5; ++i) {
        duel.Frame();
    }
    EXPECT_EQ(duel.otherSession->End(), DuelEnd::OpponentLeft);
}

TEST(DuelScreen, ATallScreensBarsShowTheMatchsBackgroundOnEitherSeat) {
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "seat 0" : "seat 1");
        Duel duel(create);
        duel.OtherComes();
        ASSERT_NO_FATAL_FAILURE(duel.PlayUntil(1.0f));
        // A phone taller than the reference screen: bars of 200 units above and below.
        const engine::ScreenArea tall{0, -200, engine::ReferenceWidth,
                                      engine::ReferenceHeight + 200};
        duel.screen.SetScreenArea(tall);
        const engine::DrawList& shown = duel.Frame();
        EXPECT_EQ(shown.area.top, tall.top);
        EXPECT_EQ(shown.area.bottom, tall.bottom);
        // Each half's background goes on into the bar beside it.
        bool top = false, bottom = false;
        for (const engine::DrawCmd& c : shown.cmds) {
            if (c.kind != engine::DrawCmd::Kind::Shape || c.shape != engine::Shape::Rect) {
                continue;
            }
            const engine::Vec2 a = c.transform.Apply({0, 0});
            const engine::Vec2 b = c.transform.Apply(c.size);
            const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
            top = top || (y0 <= tall.top + 0.5f && y1 >= engine::ReferenceHeight / 2 - 1);
            bottom = bottom || (y1 >= tall.bottom - 0.5f && y0 <= engine::ReferenceHeight / 2 + 1);
        }
        EXPECT_TRUE(top);
        EXPECT_TRUE(bottom);
    }
}

TEST(DuelScreen, ALoopThatFellBehindGoesOnFromNowInsteadOfRacing) {
    Duel duel(true);
    duel.OtherComes();
    ASSERT_NO_FATAL_FAILURE(duel.PlayUntil(1.0f));
    // The other side runs as far ahead as the inputs let it.
    duel.otherTicks = 4;
    for (int i = 0; i < 10; ++i) {
        duel.Frame();
    }
    const uint32_t before = duel.screen.Frame();
    // Half a second without a frame (a hidden page, a busy machine).
    duel.now += 30 * Step;
    duel.Frame();
    EXPECT_LE(duel.screen.Frame() - before, 4u);
    const uint32_t after = duel.screen.Frame();
    duel.Frame();
    duel.Frame();
    EXPECT_LE(duel.screen.Frame() - after, 2u);
}

} // namespace game::testing
