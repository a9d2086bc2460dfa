// The desktop's link to the relay: relay addresses read or refused in words, and two sessions
// on real sockets through a relay served in this process on 127.0.0.1, to the end of a match.
#include "engine/net/duel_socket.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/duel_relay.hpp"
#include "engine/net/duel_session.hpp"

using namespace engine::net;

// Reads relay addresses from a table of accepted and refused forms, then runs real sockets against
// a relay that serves on its own thread. One loop on the test thread ticks both sessions and
// services both links in turn. The host's session must reach its waiting phase first, because the
// guest joins with the code found there. Each player records the input pairs it was run with, and
// the match holds when the two records are equal. The last test connects to a port where no relay
// is expected and services the link until it closes.
TEST(DuelSocket, RelayAddressesAreReadOrRefusedInWords) {
    struct Case {
        std::string url;
        std::string host; // empty: refused
        int port;
        std::string pathOrWords;
    };
    const Case cases[] = {
        {"ws://127.0.0.1:8765", "127.0.0.1", 8765, "/"},
        {"ws://duels.example.org:443/flinch", "duels.example.org", 443, "/flinch"},
        {"ws://[::1]:9000", "::1", 9000, "/"},
        {"wss://duels.example.org:443", "", 0, "wss:// is not built in"},
        {"http://127.0.0.1:8765", "", 0, "looks like ws://"},
        {"ws://127.0.0.1", "", 0, "needs a host and a port"},
        {"ws://127.0.0.1:0", "", 0, "from 1 to 65535"},
        {"ws://127.0.0.1:99999", "", 0, "from 1 to 65535"},
        {"ws://127.0.0.1:80x", "", 0, "from 1 to 65535"},
        {"ws://evil host;rm:80", "", 0, "is not a host name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host, path, error;
        int port = 0;
        const bool ok = ParseRelayAddress(c.url, host, port, path, error);
        EXPECT_EQ(ok, !c.host.empty()) << error;
        if (ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
            EXPECT_EQ(path, c.pathOrWords);
        } else {
            // For a refused address the last column is a fragment of the message, so the rest of
            // the wording may change freely.
            EXPECT_NE(error.find(c.pathOrWords), std::string::npos) << error;
        }
    }
}

namespace {

// A match of `frames` frames whose state is the inputs it saw.
class CountingPlayer : public DuelPlayer {
  public:
    explicit CountingPlayer(char name) : name(name) {}
    void Start(const DuelSetup&) override {}
    // Inputs are numbered, h0, h1, h2 from the host and g0, g1, g2 from the guest, so a lost,
    // repeated or swapped one shows in the record.
    std::string TakeLocalInput() override { return std::string(1, name) + std::to_string(n++); }
    bool RunFrame(uint32_t, const std::string& a, const std::string& b) override {
        seen.push_back(a + "|" + b);
        // Chains over all frames so far, and so depends on their order. std::hash is only sure to
        // agree within one run of a program, which is enough because both players live in this
        // process.
        hash = hash * 31 + std::hash<std::string>{}(seen.back());
        return true;
    }
    uint64_t StateHash() override { return hash; }
    bool MatchOver() override { return seen.size() >= 240; }
    char name;
    int n = 0;
    uint64_t hash = 7;
    std::vector<std::string> seen;
};

} // namespace

TEST(DuelSocket, TwoSessionsPlayAMatchThroughARealRelay) {
    RelayOptions options;
    // Port 0 lets the system pick a free port; Port() is read for the address once Start has
    // succeeded.
    options.port = 0;
    options.messagesPerSecond = 10000;
    DuelRelay relay(options);
    std::string error;
    ASSERT_TRUE(relay.Start(error)) << error;
    std::thread serving([&] { relay.Run(); });
    const std::string url = "ws://127.0.0.1:" + std::to_string(relay.Port());

    DuelSocket hostLink, guestLink;
    CountingPlayer host('h'), guest('g');
    ASSERT_TRUE(hostLink.Connect(url, error)) << error;
    DuelSessionOptions o;
    o.create = true;
    DuelSession a(hostLink, host, o);
    // One deadline for both loops, so a stalled link ends in a failed check instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (a.Phase() != DuelPhase::WaitingForFriend && a.Phase() != DuelPhase::Over &&
           std::chrono::steady_clock::now() < deadline) {
        a.Tick();
        hostLink.Service(2);
    }
    ASSERT_EQ(a.Phase(), DuelPhase::WaitingForFriend) << a.Status();
    ASSERT_TRUE(IsValidDuelCode(a.Code()));

    ASSERT_TRUE(guestLink.Connect(url, error)) << error;
    o.create = false;
    o.code = a.Code();
    DuelSession b(guestLink, guest, o);
    // The side that finishes first is still ticked and serviced until the other is over too.
    while ((a.Phase() != DuelPhase::Over || b.Phase() != DuelPhase::Over) &&
           std::chrono::steady_clock::now() < deadline) {
        a.Tick();
        b.Tick();
        hostLink.Service(1);
        guestLink.Service(1);
    }
    EXPECT_EQ(a.End(), DuelEnd::Finished) << a.Status();
    EXPECT_EQ(b.End(), DuelEnd::Finished) << b.Status();
    EXPECT_EQ(host.seen.size(), 240u);
    EXPECT_EQ(host.seen, guest.seen);
    EXPECT_GE(a.InputDelay(), 2);
    // Stop has to come before join, which waits for Run to return on the serving thread.
    relay.Stop();
    serving.join();
}

TEST(DuelSocket, NoRelayAtTheAddressIsAClosedLinkWithAReason) {
    DuelSocket link;
    std::string error;
    // Connect succeeds although nobody answers; the failure shows only while the link is serviced.
    ASSERT_TRUE(link.Connect("ws://127.0.0.1:1", error)) << error;
    for (int i = 0; i < 200 && link.GetState() != DuelLink::State::Closed; ++i) {
        link.Service(10);
    }
    EXPECT_EQ(link.GetState(), DuelLink::State::Closed);
    EXPECT_FALSE(link.CloseReason().empty());
    EXPECT_FALSE(link.Send("x"));
}
