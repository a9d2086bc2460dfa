// The lockstep session on both sides of a duel, through a relay kept in memory that delivers
// each message a set number of ticks after it was sent (or holds it, or loses the link), with
// a clock stepped by hand: which frame each input lands in, waiting instead of running on, the
// hash comparison, and the ways a duel ends.
#include "engine/net/duel_session.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "memory_relay.hpp"

using namespace engine::net;

namespace {

// A tick of the test's loops: a hair under the frame step, so that a round trip of n ticks
// is never read as a whisker more than n frames.
constexpr int64_t StepMicros = 16666;
using engine::net::duel_test::MemoryRelay;
using engine::net::duel_test::RoomCode;

// A match that is only its inputs: each local input names its side and its number, each frame
// records both inputs, and the state is the hash of everything seen.
class RecordingPlayer : public DuelPlayer {
  public:
    RecordingPlayer(int frames, char name) : frames(frames), name(name) {}

    void Start(const DuelSetup& s) override {
        setup = s;
        started = true;
        starts += 1;
        // A rematch is a new match: its frames count from 0 again.
        seen.clear();
        state = 1469598103934665603ull;
    }
    std::string TakeLocalInput() override { return std::string(1, name) + std::to_string(taken++); }
    bool RunFrame(uint32_t frame, const std::string& seat0, const std::string& seat1) override {
        EXPECT_EQ(frame, seen.size());
        seen.push_back(seat0 + "|" + seat1);
        for (char c : seen.back()) {
            state = (state ^ static_cast<uint8_t>(c)) * 1099511628211ull;
        }
        return true;
    }
    uint64_t StateHash() override { return seen.size() >= divergeAt ? state + 1 : state; }
    bool MatchOver() override { return static_cast<int>(seen.size()) >= frames; }
    void MatchEnded(DuelEnd end) override { ended = end; }

    int frames;
    char name;
    DuelSetup setup;
    bool started = false;
    int starts = 0;
    int taken = 0;
    std::vector<std::string> seen;
    uint64_t state = 1469598103934665603ull;
    size_t divergeAt = SIZE_MAX; // from this many frames on, the hash differs
    DuelEnd ended = DuelEnd::None;
};

struct Duel {
    MemoryRelay relay;
    RecordingPlayer host, guest;
    int64_t clock = 0;
    std::unique_ptr<DuelSession> a, b;
    std::vector<std::string> traceA, traceB;

    explicit Duel(int frames, int latency = 0, std::string code = RoomCode,
                  bool stayForRematch = false)
        : host(frames, 'h'), guest(frames, 'g') {
        relay.latency = latency;
        DuelSessionOptions o;
        o.clock = [this] { return clock; };
        o.stayForRematch = stayForRematch;
        o.create = true;
        o.hand = 3;
        o.seed = 77;
        a = std::make_unique<DuelSession>(relay.links[0], host, o);
        o.create = false;
        o.code = std::move(code);
        o.hand = 5;
        b = std::make_unique<DuelSession>(relay.links[1], guest, o);
        a->trace = [this](std::string_view l) { traceA.emplace_back(l); };
        b->trace = [this](std::string_view l) { traceB.emplace_back(l); };
    }

    // One tick of both sides' loops, a frame's time apart.
    void Tick() {
        a->Tick();
        b->Tick();
        relay.Advance();
        clock += StepMicros;
    }
    bool Over() const { return a->Phase() == DuelPhase::Over && b->Phase() == DuelPhase::Over; }
    void RunUntilOver(int ticks = 20000) {
        for (int i = 0; i < ticks && !Over(); ++i) {
            Tick();
        }
    }
    void RunUntilPlaying(int ticks = 2000) {
        for (int i = 0;
             i < ticks && !(a->Phase() == DuelPhase::Playing && b->Phase() == DuelPhase::Playing);
             ++i) {
            Tick();
        }
        ASSERT_EQ(a->Phase(), DuelPhase::Playing);
        ASSERT_EQ(b->Phase(), DuelPhase::Playing);
    }
};

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines) {
        if (l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(DuelSession, BothSidesPlayTheSameInputsInTheFramesTheyWereSentFor) {
    struct Case {
        int latencyTicks;
        int delay; // the input delay the room's maker chooses for that round trip
    };
    // A tick is a frame: a round trip of 2 × latency frames plus the tick each message waits
    // in the receiver's loop.
    const Case cases[] = {{0, 3}, {1, 3}, {3, 5}, {10, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE("latency " + std::to_string(c.latencyTicks) + " ticks");
        Duel duel(300, c.latencyTicks);
        duel.RunUntilOver();
        EXPECT_EQ(duel.a->End(), DuelEnd::Finished) << duel.a->Status();
        EXPECT_EQ(duel.b->End(), DuelEnd::Finished) << duel.b->Status();
        EXPECT_EQ(duel.a->InputDelay(), c.delay);
        EXPECT_EQ(duel.b->InputDelay(), c.delay);
        // Both built the same match: the maker's seed, each side's own hand in its seat.
        for (const RecordingPlayer* p : {&duel.host, &duel.guest}) {
            EXPECT_EQ(p->setup.seed, 77u);
            EXPECT_EQ(p->setup.hands[0], 3);
            EXPECT_EQ(p->setup.hands[1], 5);
        }
        EXPECT_EQ(duel.host.setup.seat, 0);
        EXPECT_EQ(duel.guest.setup.seat, 1);
        ASSERT_EQ(duel.host.seen.size(), 300u);
        EXPECT_EQ(duel.host.seen, duel.guest.seen);
        // Input number k of a side was sent for frame k + delay and is played in that frame on
        // both devices; before the delay there is nothing to play.
        for (size_t f = 0; f < duel.host.seen.size(); ++f) {
            const int k = static_cast<int>(f) - c.delay;
            const std::string want =
                k < 0 ? "|" : "h" + std::to_string(k) + "|g" + std::to_string(k);
            ASSERT_EQ(duel.host.seen[f], want) << "frame " << f;
        }
    }
}

TEST(DuelSession, ARematchBothAskForStartsTheNextMatchOnBothSidesWithASeedBothDerive) {
    struct Case {
        const char* what;
        int latencyTicks;
        int hostAsksAt, guestAsksAt; // ticks after the first side's match finished
    };
    const Case cases[] = {
        {"the host first", 0, 0, 30},
        {"the guest first, far away", 6, 40, 0},
        {"both in the same frame", 2, 0, 0},
        {"both at once, one still playing its last frames", 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Duel duel(200, c.latencyTicks, RoomCode, true);
        // Until one side's match is over.
        for (int i = 0;
             i < 5000 && duel.a->Phase() != DuelPhase::Over && duel.b->Phase() != DuelPhase::Over;
             ++i) {
            duel.Tick();
        }
        // Each asks when its turn comes, with its own match over by then.
        std::vector<uint64_t> finalHashes;
        for (int t = 0; t < 400 && (duel.host.starts < 2 || duel.guest.starts < 2); ++t) {
            if (t >= c.hostAsksAt) {
                duel.a->AskRematch();
            }
            if (t >= c.guestAsksAt) {
                duel.b->AskRematch();
            }
            // Between the two asks the room stays, and the one not yet asking is told.
            if (t + 1 == c.guestAsksAt && c.guestAsksAt >= 20) {
                EXPECT_TRUE(duel.b->FriendAskedRematch());
                EXPECT_FALSE(duel.b->RematchAsked());
            }
            if (t + 1 == c.hostAsksAt && c.hostAsksAt >= 20) {
                EXPECT_TRUE(duel.a->FriendAskedRematch());
            }
            if (duel.host.starts == 1 && duel.a->Phase() == DuelPhase::Over) {
                EXPECT_TRUE(duel.a->RematchOpen()) << duel.a->Status();
                EXPECT_EQ(duel.a->End(), DuelEnd::Finished);
            }
            if (duel.host.seen.size() == 200 && finalHashes.empty()) {
                finalHashes.push_back(duel.host.state);
            }
            duel.Tick();
        }
        ASSERT_EQ(duel.host.starts, 2) << duel.a->Status();
        ASSERT_EQ(duel.guest.starts, 2) << duel.b->Status();
        EXPECT_EQ(duel.a->MatchNumber(), 2);
        EXPECT_EQ(duel.b->MatchNumber(), 2);
        // The same seed on both sides, from the finished match, and neither the first's nor 0;
        // the same hands and seats.
        EXPECT_EQ(duel.host.setup.seed, duel.guest.setup.seed);
        ASSERT_EQ(finalHashes.size(), 1u);
        EXPECT_EQ(duel.host.setup.seed, DuelSession::RematchSeed(77, finalHashes[0], 2));
        EXPECT_NE(duel.host.setup.seed, 77u);
        for (const RecordingPlayer* p : {&duel.host, &duel.guest}) {
            EXPECT_EQ(p->setup.hands[0], 3);
            EXPECT_EQ(p->setup.hands[1], 5);
        }
        EXPECT_EQ(duel.host.setup.seat, 0);
        EXPECT_EQ(duel.guest.setup.seat, 1);
        // The second match is played in lockstep like the first: the same inputs in the same
        // frames on both, hashes compared, to its end.
        duel.RunUntilOver();
        EXPECT_EQ(duel.a->End(), DuelEnd::Finished) << duel.a->Status();
        EXPECT_EQ(duel.b->End(), DuelEnd::Finished) << duel.b->Status();
        ASSERT_EQ(duel.host.seen.size(), 200u);
        EXPECT_EQ(duel.host.seen, duel.guest.seen);
        EXPECT_EQ(duel.host.seen[0], "|");
        EXPECT_TRUE(Contains(duel.traceA, "rematch: match 2"));
        EXPECT_TRUE(Contains(duel.traceB, "rematch: match 2"));
        EXPECT_TRUE(Contains(duel.traceB, "start: seed " + std::to_string(duel.guest.setup.seed)));
    }
}

TEST(DuelSession, AResultEndsWithoutARematchWhenOneLeavesOrTheMatchesEndedApart) {
    struct Case {
        const char* what;
        bool hostAsks;
        bool guestLeaves;
        bool endedApart; // the two matches' final states differ
        bool relayLost;  // the host's line is cut while the result is up
        const char* hostSays;
        DuelEnd hostEnd;
    };
    const Case cases[] = {
        {"one asks, the other leaves", true, true, false, false, "your friend left",
         DuelEnd::Finished},
        {"the other leaves before anyone asks", false, true, false, false, "your friend left",
         DuelEnd::Finished},
        {"both ask, the matches ended apart", true, false, true, false, "did not end the match",
         DuelEnd::Desync},
        {"the relay lost", true, false, false, true, "connection to the duel relay was lost",
         DuelEnd::Finished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Duel duel(130, 1, RoomCode, true);
        if (c.endedApart) {
            duel.guest.divergeAt = 125; // after the last hash compared mid-match (frame 120)
        }
        duel.RunUntilOver();
        ASSERT_TRUE(duel.a->RematchOpen());
        ASSERT_TRUE(duel.b->RematchOpen());
        if (c.hostAsks) {
            duel.a->AskRematch();
        }
        if (c.endedApart) {
            duel.b->AskRematch();
        }
        if (c.guestLeaves) {
            duel.b->Leave();
            EXPECT_EQ(duel.b->End(), DuelEnd::Finished) << "the match was played out";
            EXPECT_EQ(duel.b->Status(), "you left the duel");
        }
        if (c.relayLost) {
            duel.relay.links[0].state = DuelLink::State::Closed;
        }
        for (int i = 0; i < 20; ++i) {
            duel.Tick();
        }
        EXPECT_FALSE(duel.a->RematchOpen());
        EXPECT_EQ(duel.a->Phase(), DuelPhase::Over);
        EXPECT_EQ(duel.host.starts, 1);
        EXPECT_EQ(duel.guest.starts, 1);
        EXPECT_EQ(duel.a->End(), c.hostEnd);
        EXPECT_NE(duel.a->Status().find(c.hostSays), std::string::npos) << duel.a->Status();
        EXPECT_EQ(duel.a->FriendLeft(), c.guestLeaves);
        // Asking now changes nothing.
        duel.a->AskRematch();
        for (int i = 0; i < 10; ++i) {
            duel.Tick();
        }
        EXPECT_EQ(duel.host.starts, 1);
    }
}

TEST(DuelSession, ASessionThatDoesNotStayLeavesTheRoomAsItsMatchFinishes) {
    Duel duel(120, 1);
    duel.RunUntilOver();
    EXPECT_FALSE(duel.a->RematchOpen());
    EXPECT_FALSE(duel.b->RematchOpen());
    for (int i = 0; i < 10; ++i) {
        duel.Tick();
    }
    // The first to finish left the room: the other was told, read while it played its last
    // frames or waiting unread once its own match had ended.
    int told = 0;
    for (const auto& link : duel.relay.links) {
        bool peerLeft = (link.side == 0 ? duel.a : duel.b)->FriendLeft();
        for (const std::string& bytes : link.inbox) {
            DuelMessage m;
            peerLeft = peerLeft || (ParseDuelMessage(bytes, m).status == DuelParse::Ok &&
                                    m.type == DuelType::PeerLeft);
        }
        told += peerLeft ? 1 : 0;
    }
    EXPECT_GE(told, 1);
    EXPECT_EQ(duel.a->End(), DuelEnd::Finished);
    EXPECT_EQ(duel.b->End(), DuelEnd::Finished);
}

TEST(DuelSession, ASideWithoutTheOthersInputWaitsAndSaysSoInsteadOfRunningOn) {
    Duel duel(2000);
    duel.RunUntilPlaying();
    for (int i = 0; i < 100; ++i) {
        duel.Tick();
    }
    const uint32_t before = duel.a->Frame();
    EXPECT_FALSE(duel.a->Slow());
    duel.relay.held[1] = true; // the guest's messages stop reaching the host
    for (int i = 0; i < 120; ++i) {
        duel.Tick();
    }
    // The host ran the frames it had the guest's input for, then stood still; the guest in
    // turn ran out of the host's inputs a little later.
    const uint32_t stuck = duel.a->Frame();
    EXPECT_LE(stuck, before + static_cast<uint32_t>(duel.a->InputDelay()) + 1);
    EXPECT_LE(duel.b->Frame(), stuck + static_cast<uint32_t>(duel.b->InputDelay()) + 1);
    EXPECT_EQ(duel.a->Phase(), DuelPhase::Playing);
    EXPECT_TRUE(duel.a->Slow());
    EXPECT_NE(duel.a->Status().find("slow connection"), std::string::npos) << duel.a->Status();
    EXPECT_TRUE(Contains(duel.traceA,
                         "waiting for the opponent's input for frame " + std::to_string(stuck)));
    duel.relay.held[1] = false;
    duel.RunUntilOver();
    EXPECT_EQ(duel.a->End(), DuelEnd::Finished);
    EXPECT_EQ(duel.b->End(), DuelEnd::Finished);
    EXPECT_EQ(duel.host.seen, duel.guest.seen);
    EXPECT_FALSE(duel.a->Slow());
    EXPECT_GE(duel.a->FramesThatWaited(), 1);
    EXPECT_LT(duel.a->FramesThatWaited(), 10);
    // The wait is measured on the session's clock: the host stood still for about the 120
    // ticks the guest was held, less the few frames of input it had in hand, and says so.
    const int64_t held = 120 * StepMicros;
    EXPECT_GT(duel.a->LongestWaitMicros(), held - 8 * StepMicros);
    EXPECT_LE(duel.a->LongestWaitMicros(), held);
    EXPECT_GE(duel.a->WaitedMicros(), duel.a->LongestWaitMicros());
    EXPECT_TRUE(Contains(duel.traceA, "the opponent's input for frame " + std::to_string(stuck) +
                                          " came after"));
    EXPECT_TRUE(Contains(duel.traceA, "waits: " + std::to_string(duel.a->FramesThatWaited()) +
                                          " of " + std::to_string(duel.a->FramesRun()) +
                                          " frames, longest"));
}

TEST(DuelSession, AStateThatDiffersIsTracedAndEndsTheMatchOnBothSides) {
    Duel duel(2000);
    duel.guest.divergeAt = 180; // from the third hash on, the guest's match is another
    duel.RunUntilOver();
    EXPECT_EQ(duel.a->End(), DuelEnd::Desync);
    EXPECT_EQ(duel.b->End(), DuelEnd::Desync);
    EXPECT_TRUE(Contains(duel.traceA, "state differs at frame 180"));
    EXPECT_TRUE(Contains(duel.traceB, "state differs at frame 180"));
    EXPECT_NE(duel.a->Status().find("no longer show the same match"), std::string::npos);
    EXPECT_EQ(duel.host.ended, DuelEnd::Desync);
    EXPECT_EQ(duel.guest.ended, DuelEnd::Desync);
    // Neither ran more than the few frames it was ahead when the answer came.
    EXPECT_LE(duel.host.seen.size(), 180u + 2 * static_cast<size_t>(duel.a->InputDelay()) + 2);
    const size_t stopped = duel.host.seen.size();
    for (int i = 0; i < 50; ++i) {
        duel.Tick();
    }
    EXPECT_EQ(duel.host.seen.size(), stopped);
}

TEST(DuelSession, TheOneWhoStaysWinsWhenTheOtherLeavesMidMatch) {
    Duel duel(5000, 2);
    duel.RunUntilPlaying();
    for (int i = 0; i < 200; ++i) {
        duel.Tick();
    }
    duel.b->Leave();
    EXPECT_EQ(duel.b->End(), DuelEnd::Left);
    EXPECT_EQ(duel.guest.ended, DuelEnd::Left);
    const size_t guestFrames = duel.guest.seen.size();
    duel.RunUntilOver();
    EXPECT_EQ(duel.a->End(), DuelEnd::OpponentLeft);
    EXPECT_EQ(duel.a->Status(), "the opponent left");
    EXPECT_EQ(duel.host.ended, DuelEnd::OpponentLeft);
    // What the guest had sent before leaving was played out first, never more.
    EXPECT_GE(duel.host.seen.size(), guestFrames);
    EXPECT_LE(duel.host.seen.size(), guestFrames + static_cast<size_t>(duel.a->InputDelay()) + 1);
}

TEST(DuelSession, ALostRelayOrARefusedCodeEndsTheDuelInWords) {
    {
        Duel duel(5000);
        duel.RunUntilPlaying();
        for (int i = 0; i < 60; ++i) {
            duel.Tick();
        }
        duel.relay.links[0].state = DuelLink::State::Closed;
        duel.relay.links[1].state = DuelLink::State::Closed;
        duel.RunUntilOver();
        EXPECT_EQ(duel.a->End(), DuelEnd::ConnectionLost);
        EXPECT_EQ(duel.b->End(), DuelEnd::ConnectionLost);
        EXPECT_NE(duel.a->Status().find("connection to the duel relay was lost"), std::string::npos)
            << duel.a->Status();
        EXPECT_EQ(duel.host.ended, DuelEnd::ConnectionLost);
    }
    struct Case {
        std::string code;
        std::string words;
        bool byTheRelay; // Refusal() names what the relay refused with
    };
    const Case cases[] = {
        {"ABCDEF", "there is no duel with the code ABCDEF", true}, // the relay's answer
        {"k7rm2q", "", false},                                     // the same code typed small
        {"HELLO", "is not a duel code", false},                    // refused before it is sent
        {"OOOOOO", "is not a duel code", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Duel duel(100, 0, c.code);
        duel.RunUntilOver();
        if (c.words.empty()) {
            EXPECT_EQ(duel.b->End(), DuelEnd::Finished) << duel.b->Status();
            continue;
        }
        EXPECT_EQ(duel.b->End(), DuelEnd::Refused);
        EXPECT_NE(duel.b->Status().find(c.words), std::string::npos) << duel.b->Status();
        EXPECT_EQ(duel.b->Refusal().has_value(), c.byTheRelay);
        if (c.byTheRelay) {
            EXPECT_EQ(*duel.b->Refusal(), DuelError::UnknownCode);
        }
        EXPECT_FALSE(duel.guest.started);
        // The room's maker is still waiting for its friend, and says so.
        EXPECT_EQ(duel.a->Phase(), DuelPhase::WaitingForFriend);
        EXPECT_EQ(duel.a->Status(), "waiting for the friend: code " + RoomCode);
    }
}

TEST(DuelSession, ARelayThatFallsSilentMidMatchIsGivenUpOnInsteadOfWaitedForForEver) {
    // The links stay open (a frozen relay, a network gone without a word: nothing tells the
    // link), but nothing comes any more: both sides wait, say the connection is slow, and
    // after half a minute of silence give the duel up as lost.
    Duel duel(100000);
    duel.RunUntilPlaying();
    for (int i = 0; i < 100; ++i) {
        duel.Tick();
    }
    duel.relay.held[0] = duel.relay.held[1] = true;
    const int ticksPerSecond = 60;
    for (int i = 0; i < 29 * ticksPerSecond; ++i) {
        duel.Tick();
    }
    for (const DuelSession* side : {duel.a.get(), duel.b.get()}) {
        EXPECT_EQ(side->Phase(), DuelPhase::Playing);
        EXPECT_TRUE(side->Slow());
    }
    for (int i = 0; i < 2 * ticksPerSecond; ++i) {
        duel.Tick();
    }
    for (const DuelSession* side : {duel.a.get(), duel.b.get()}) {
        EXPECT_EQ(side->End(), DuelEnd::ConnectionLost);
        EXPECT_EQ(side->Status(),
                  "the connection to the duel relay was lost: nothing came for 30 s");
    }
    EXPECT_EQ(duel.host.ended, DuelEnd::ConnectionLost);
    EXPECT_EQ(duel.guest.ended, DuelEnd::ConnectionLost);
}

TEST(DuelSession, ARelayOfAnotherProtocolVersionIsNamedAndNothingIsPlayed) {
    // Whatever the relay of another version sends first (its refusal of this side's Create or
    // Join, in its own version), this side reads the version from the first bytes and says so.
    for (const uint8_t version : {uint8_t{0}, uint8_t{DuelProtocolVersion - 1},
                                  uint8_t{DuelProtocolVersion + 1}, uint8_t{200}}) {
        SCOPED_TRACE(static_cast<int>(version));
        Duel duel(100);
        std::string refusal =
            EncodeDuelError(DuelError::Version, "this relay speaks another protocol version");
        refusal[2] = static_cast<char>(version);
        duel.relay.links[0].inbox.push_back(refusal);
        duel.RunUntilOver(200);
        EXPECT_EQ(duel.a->End(), DuelEnd::Refused);
        EXPECT_NE(duel.a->Status().find(
                      "this is duel protocol version " + std::to_string(DuelProtocolVersion) +
                      ", the other side speaks version " + std::to_string(version)),
                  std::string::npos)
            << duel.a->Status();
        EXPECT_FALSE(duel.host.started);
    }
}

TEST(DuelSession, TheInputDelayCoversHalfTheRoundTripWithAFrameToSpare) {
    struct Case {
        int64_t rttMicros;
        int delay;
    };
    const Case cases[] = {
        {0, 2},      {1000, 3},    {16000, 3},    {40000, 4},
        {100000, 5}, {340000, 13}, {2000000, 30}, // capped at half a second
        {-5, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DuelSession::ChooseInputDelay(c.rttMicros, 1.0f / 60.0f, 2, 30), c.delay)
            << c.rttMicros << " µs";
    }
}
