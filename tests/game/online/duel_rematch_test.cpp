// Both devices of an online duel in one process, on the real match with the clock stepped by
// hand: two DuelScreens over a relay kept in memory, each with a bot at its seat, play a match
// to its result; then the result's Rematch button, tapped on each device's own screen, asks
// for the next match, the friend is told, and once both asked the next match starts on both
// with the same hands and seats and a seed both derived; Menu on one device leaves, and the
// other is told so. Both devices trace the same match, line for line, across the rematches.
// A pause on either device pauses both, and its pop-up is answered on either player's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/net/duel_session.hpp"
#include "game/bots/bot_match.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"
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

// Two devices, seat 0 (made the room) and seat 1 (joined it), each a DuelScreen played by a
// bot that looks at its match after each frame, as the headless duel's bots do.
struct TwoDevices {
    MemoryRelay relay;
    online::DuelScreen screens[2];
    std::vector<std::string> lines[2];
    std::vector<PlatformEvent> events[2];
    const engine::DrawList* shown[2] = {nullptr, nullptr};
    bots::HeadlessGame* games[2] = {nullptr, nullptr};
    std::unique_ptr<bots::SeatBot> seatBots[2];
    int botFor[2] = {0, 0}; // the match each bot was made for
    bool botsPlay = true;
    int64_t now = 1000000;

    TwoDevices() {
        relay.latency = 2;
        for (int s = 0; s < 2; ++s) {
            online::DuelScreenOptions o;
            o.create = s == 0;
            o.code = s == 0 ? "" : RoomCode;
            o.hand = s == 0 ? 0 : 2;
            o.seed = 11;
            o.trace = true;
            o.line = [this, s](std::string_view l) { lines[s].emplace_back(l); };
            screens[s].Start(o, relay.links[s]);
            online::DuelSide* side = screens[s].Side();
            side->makeHost = [this, s](uint32_t seed, const std::string& dir) {
                auto made = std::make_unique<bots::HeadlessGame>(seed, dir);
                games[s] = made.get();
                return std::unique_ptr<engine::Host>(std::move(made));
            };
            side->afterFrame = [this, s](engine::Host&, GameplayManager& manager) {
                online::DuelSide* me = screens[s].Side();
                if (botFor[s] != me->MatchesStarted()) {
                    botFor[s] = me->MatchesStarted();
                    bots::BotMatchOptions b;
                    // Players of their own, playing each match a little differently.
                    b.seed = static_cast<uint32_t>(5 + s + 10 * botFor[s]);
                    b.players = 2;
                    b.reactionMin = 0.25f; // quick players: a short match
                    b.reactionMax = 0.45f;
                    bots::BotOutput out;
                    out.tap = [me](engine::Vec2 at) { me->QueueMatchTap(at); };
                    out.event = [me](const PlatformEvent& e) { me->QueueMatchEvent(e); };
                    seatBots[s] = std::make_unique<bots::SeatBot>(me->Seat() + 1, b, out);
                }
                if (botsPlay) {
                    seatBots[s]->Think(*games[s], manager);
                }
            };
            if (s == 0) {
                for (int i = 0; i < 3; ++i) {
                    Frame(); // the room is made before the friend joins it
                }
            }
        }
    }

    void Frame() {
        now += Step;
        relay.Advance();
        for (int s = 0; s < 2; ++s) {
            if (!screens[s].Over()) {
                shown[s] = &screens[s].Step(events[s], now);
            }
            events[s].clear();
        }
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            Frame();
        }
    }

    online::DuelSide& Side(int s) { return *screens[s].Side(); }
    // A button of the game-over pop-up on device `s`, shown or not.
    engine::Object* Button(int s, const std::string& path) {
        const GameplayManager* m = Side(s).Manager();
        engine::Object* o = m && m->gameFinishedPopup
                                ? m->gameFinishedPopup->Find("AnimationHolder/" + path)
                                : nullptr;
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    bool Shows(int s, const std::string& path) {
        engine::Object* o = Button(s, path);
        return o && o->ActiveInHierarchy();
    }
    const engine::net::DuelSession& Session(int s) { return *screens[s].Session(); }
    std::string Shown(int s) { return shown[s] ? ScreenWords(*shown[s]) : ""; }

    // Both devices show the match's result.
    void PlayToTheResult() {
        for (int i = 0; i < 60 * 600 && !(Side(0).Over() && Side(1).Over()); ++i) {
            Frame();
        }
        ASSERT_TRUE(Side(0).Over() && Side(1).Over())
            << Session(0).Status() << " / " << Session(1).Status();
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(Session(s).End(), DuelEnd::Finished) << Session(s).Status();
            EXPECT_EQ(Side(s).Winner(), Side(1 - s).Winner());
        }
        Frames(90); // the pop-up comes up, as a person waits for it
    }

    // A finger on device `s`'s own screen where its picture shows the result card's `button`
    // (the match's point turned half a turn on seat 1's device).
    void Tap(int s, const std::string& button) {
        engine::Object* o = Button(s, button);
        ASSERT_NE(o, nullptr) << button;
        ASSERT_TRUE(o->ActiveInHierarchy()) << button << " is not shown on device " << s;
        engine::Vec2 at = o->BoxTransform().Apply(o->RectSize() * 0.5f);
        if (s == 1) {
            at = {engine::ReferenceWidth - at.x, engine::ReferenceHeight - at.y};
        }
        events[s].push_back(PlatformEvent::Pointer(Type::PointerDown, engine::FirstFingerId, at));
        Frame();
        events[s].push_back(PlatformEvent::Pointer(Type::PointerUp, engine::FirstFingerId, at));
    }
    // This device's own card: player 1's is the pop-up's own, player 2's the turned one.
    static std::string Own(int s, const std::string& button) {
        return s == 0 ? button : "Player2Result/" + button;
    }

    // The match's own lines (not the duel's: what each side did and saw).
    std::vector<std::string> MatchLines(int s) const {
        std::vector<std::string> match;
        for (const std::string& l : lines[s]) {
            if (l.find(" duel ") == std::string::npos) {
                match.push_back(l);
            }
        }
        return match;
    }
    void ExpectSameMatchLines() {
        const std::vector<std::string> a = MatchLines(0), b = MatchLines(1);
        ASSERT_GT(a.size(), 100u);
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            ASSERT_EQ(a[i], b[i]) << "line " << i + 1;
        }
        ASSERT_EQ(a.size(), b.size()) << (a.size() > b.size() ? a[b.size()] : b[a.size()]);
    }
    bool Traced(int s, const std::string& part) const {
        for (const std::string& l : lines[s]) {
            if (l.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

TEST(DuelRematch, BothDevicesPressRematchAndTheNextMatchStartsOnBothAlike) {
    TwoDevices duel;
    ASSERT_NO_FATAL_FAILURE(duel.PlayToTheResult());
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE("device " + std::to_string(s));
        // Each device's own card offers Rematch and Menu; the friend's, turned at the top,
        // offers nothing (its player presses theirs on their own screen).
        EXPECT_TRUE(duel.Shows(s, TwoDevices::Own(s, "RematchButton")));
        EXPECT_TRUE(duel.Shows(s, TwoDevices::Own(s, "MenuButton")));
        EXPECT_FALSE(duel.Shows(s, TwoDevices::Own(1 - s, "RematchButton")));
        EXPECT_FALSE(duel.Shows(s, TwoDevices::Own(1 - s, "MenuButton")));
        EXPECT_EQ(duel.Shown(s).find("friend"), std::string::npos) << duel.Shown(s);
    }
    const uint32_t firstSeed = duel.Session(0).Setup().seed;
    // The player who made the room asks first: the friend is told.
    duel.Tap(0, TwoDevices::Own(0, "RematchButton"));
    duel.Frames(10);
    EXPECT_NE(duel.Shown(0).find("Rematch: waiting for your friend"), std::string::npos)
        << duel.Shown(0);
    EXPECT_NE(duel.Shown(1).find("Your friend wants a rematch"), std::string::npos)
        << duel.Shown(1);
    EXPECT_EQ(duel.Session(1).MatchNumber(), 1);
    // A second later the friend asks too: the next match starts on both devices.
    duel.Frames(50);
    duel.Tap(1, TwoDevices::Own(1, "RematchButton"));
    duel.Frames(10);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE("device " + std::to_string(s));
        EXPECT_EQ(duel.screens[s].Phase(), DuelPhase::Playing) << duel.Session(s).Status();
        EXPECT_EQ(duel.Session(s).MatchNumber(), 2);
        EXPECT_EQ(duel.Side(s).MatchesStarted(), 2);
        EXPECT_FALSE(duel.Side(s).Over());
        EXPECT_EQ(duel.Shown(s).find("friend"), std::string::npos) << duel.Shown(s);
        // The same hands in the same seats, a seed of the finished match's.
        EXPECT_EQ(duel.Session(s).Setup().hands[0], 0);
        EXPECT_EQ(duel.Session(s).Setup().hands[1], 2);
        EXPECT_EQ(duel.Session(s).Seat(), s);
        EXPECT_NE(duel.Session(s).Setup().seed, firstSeed);
        EXPECT_TRUE(duel.Traced(s, "rematch: match 2"));
    }
    EXPECT_EQ(duel.Session(0).Setup().seed, duel.Session(1).Setup().seed);
    // Player 1 starts again, as after a rematch on one screen.
    for (int s = 0; s < 2; ++s) {
        const GameplayManager* m = duel.Side(s).Manager();
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->player1->isAttacking);
    }
    // Some seconds of the second match, played on both alike, the hashes compared as before.
    duel.Frames(400);
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(duel.screens[s].Phase(), DuelPhase::Playing) << duel.Session(s).Status();
        EXPECT_GT(duel.screens[s].MatchSeconds(), 5.0f);
    }
    ASSERT_NO_FATAL_FAILURE(duel.ExpectSameMatchLines());
}

TEST(DuelRematch, BothPressInTheSameFrameThenOneAsksAndTheOtherLeavesByMenu) {
    TwoDevices duel;
    ASSERT_NO_FATAL_FAILURE(duel.PlayToTheResult());
    // Both press Rematch in the same frame: the next match starts on both.
    for (int s = 0; s < 2; ++s) {
        engine::Object* o = duel.Button(s, TwoDevices::Own(s, "RematchButton"));
        ASSERT_NE(o, nullptr);
        engine::Vec2 at = o->BoxTransform().Apply(o->RectSize() * 0.5f);
        if (s == 1) {
            at = {engine::ReferenceWidth - at.x, engine::ReferenceHeight - at.y};
        }
        duel.events[s].push_back(
            PlatformEvent::Pointer(Type::PointerDown, engine::FirstFingerId, at));
    }
    duel.Frames(10);
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(duel.Session(s).MatchNumber(), 2) << duel.Session(s).Status();
        EXPECT_EQ(duel.screens[s].Phase(), DuelPhase::Playing);
    }
    // The second match to its result; then one asks, and the other leaves by Menu.
    ASSERT_NO_FATAL_FAILURE(duel.PlayToTheResult());
    ASSERT_NO_FATAL_FAILURE(duel.ExpectSameMatchLines());
    duel.Tap(1, TwoDevices::Own(1, "RematchButton"));
    duel.Frames(10);
    EXPECT_NE(duel.Shown(0).find("Your friend wants a rematch"), std::string::npos)
        << duel.Shown(0);
    duel.Tap(0, TwoDevices::Own(0, "MenuButton"));
    duel.Frames(10);
    // The one who left is done with the duel at once, by their choice; the match stays a
    // played one.
    EXPECT_TRUE(duel.screens[0].Over());
    EXPECT_TRUE(duel.screens[0].LeftByChoice());
    EXPECT_EQ(duel.screens[0].Result().end, DuelEnd::Finished);
    EXPECT_TRUE(duel.screens[0].Result().Played());
    // The one who stayed is told, with the way back to the menu and no Rematch any more.
    EXPECT_NE(duel.Shown(1).find("Your friend left"), std::string::npos) << duel.Shown(1);
    EXPECT_FALSE(duel.Session(1).RematchOpen());
    EXPECT_FALSE(duel.Shows(1, TwoDevices::Own(1, "RematchButton")));
    EXPECT_TRUE(duel.Shows(1, TwoDevices::Own(1, "MenuButton")));
    EXPECT_EQ(duel.screens[1].Result().end, DuelEnd::Finished);
    EXPECT_TRUE(duel.screens[1].Result().Played());
    EXPECT_EQ(duel.Session(1).MatchNumber(), 2);
    EXPECT_FALSE(duel.screens[1].Over());
    duel.Frames(5 * 60);
    EXPECT_TRUE(duel.screens[1].Over()) << "the end stays a few seconds once nothing can follow";
}

// A pause on either device pauses the match on both; either player's Continue, tapped on their
// own screen, goes on for both, and the pop-up's Menu (a tap or its key) leaves the duel, the
// friend winning, instead of taking both devices' matches to the main menu. Restart is put
// away: a duel starts again only by the Rematch both ask for.
TEST(DuelPause, APauseOnEitherDevicePausesBothAndEitherPlayerGoesOnOrLeaves) {
    struct Case {
        const char* what;
        int pauser;  // the device whose player pressed Escape
        int chooser; // the device whose player answers the pop-up
        bool leave;  // Menu rather than Continue
        bool byKey;  // Menu's key rather than a tap
    };
    const Case cases[] = {
        {"the friend pauses, the room's maker goes on", 1, 0, false, false},
        {"the maker pauses, the friend goes on by the button on their screen", 0, 1, false, false},
        {"the friend pauses and leaves by the pop-up's Menu", 1, 1, true, false},
        {"the friend pauses, the maker leaves by the pop-up's Menu", 1, 0, true, false},
        {"the maker pauses and leaves by Menu's key", 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoDevices duel;
        duel.Frames(60 * 6);
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(duel.screens[s].Phase(), DuelPhase::Playing) << duel.Session(s).Status();
        }
        duel.botsPlay = false;
        duel.Frames(60); // the last moves land: a pause is refused during one
        for (int tries = 0; tries < 10 && !duel.Side(c.pauser).Manager()->Paused(); ++tries) {
            duel.events[c.pauser].push_back(PlatformEvent::Key(Type::KeyDown, "Escape"));
            duel.Frame();
            duel.events[c.pauser].push_back(PlatformEvent::Key(Type::KeyUp, "Escape"));
            duel.Frames(30);
        }
        duel.Frames(30); // the pop-up comes up on both
        for (int s = 0; s < 2; ++s) {
            SCOPED_TRACE("device " + std::to_string(s));
            const GameplayManager* m = duel.Side(s).Manager();
            ASSERT_NE(m, nullptr);
            ASSERT_TRUE(m->Paused());
            EXPECT_NE(duel.Shown(s).find("PAUSED"), std::string::npos) << duel.Shown(s);
            EXPECT_EQ(duel.Shown(s).find("Restart"), std::string::npos) << duel.Shown(s);
            EXPECT_EQ(duel.screens[s].Phase(), DuelPhase::Playing);
        }
        const int other = 1 - c.chooser;
        engine::Object* button = duel.Side(c.chooser).Manager()->pausePopup2Players->Find(
            c.leave ? "AnimationHolder/MenuButton" : "AnimationHolder/ContinueButton");
        ASSERT_NE(button, nullptr);
        if (c.byKey) {
            duel.events[c.chooser].push_back(PlatformEvent::Key(Type::KeyDown, "KeyB"));
            duel.Frame();
            duel.events[c.chooser].push_back(PlatformEvent::Key(Type::KeyUp, "KeyB"));
        } else {
            // Where this player's own screen shows the button (turned on seat 1's).
            engine::Vec2 at = button->BoxTransform().Apply(button->RectSize() * 0.5f);
            if (c.chooser == 1) {
                at = {engine::ReferenceWidth - at.x, engine::ReferenceHeight - at.y};
            }
            duel.events[c.chooser].push_back(
                PlatformEvent::Pointer(Type::PointerDown, engine::FirstFingerId, at));
            duel.Frame();
            duel.events[c.chooser].push_back(
                PlatformEvent::Pointer(Type::PointerUp, engine::FirstFingerId, at));
        }
        duel.Frames(120);
        if (!c.leave) {
            for (int s = 0; s < 2; ++s) {
                SCOPED_TRACE("device " + std::to_string(s));
                ASSERT_NE(duel.Side(s).Manager(), nullptr) << duel.Session(s).Status();
                EXPECT_FALSE(duel.Side(s).Manager()->Paused());
                EXPECT_EQ(duel.Shown(s).find("PAUSED"), std::string::npos);
            }
            // The match plays on, the same on both devices.
            duel.botsPlay = true;
            duel.Frames(300);
            for (int s = 0; s < 2; ++s) {
                EXPECT_EQ(duel.screens[s].Phase(), DuelPhase::Playing) << duel.Session(s).Status();
            }
            EXPECT_EQ(duel.MatchLines(0), duel.MatchLines(1));
            continue;
        }
        // The one who left is done with the duel by their choice and has lost it; the friend
        // wins, is told so, and their match never left its scene.
        EXPECT_TRUE(duel.screens[c.chooser].LeftByChoice());
        EXPECT_NE(duel.screens[c.chooser].Result().end, DuelEnd::Finished);
        EXPECT_EQ(duel.Session(other).End(), DuelEnd::OpponentLeft) << duel.Session(other).Status();
        EXPECT_NE(duel.Shown(other).find("The opponent left: you win"), std::string::npos)
            << duel.Shown(other);
        ASSERT_NE(duel.Side(other).Manager(), nullptr) << duel.Side(other).Failure();
        EXPECT_TRUE(duel.Side(other).Over());
        EXPECT_EQ(duel.Side(other).Winner(), other + 1);
        EXPECT_EQ(duel.Side(other).Failure(), "");
        duel.Frames(6 * 60);
        EXPECT_TRUE(duel.screens[c.chooser].Over());
    }
}

} // namespace game::testing
