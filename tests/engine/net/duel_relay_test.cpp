// The duel relay served in this process on 127.0.0.1 and played by a small WebSocket client
// written here on a plain socket, so that a test can send what no well-behaved client would:
// broken frames, oversized messages, garbage, a socket closed mid-room. Every wait is bounded
// by a generous timeout; nothing is asserted about how long anything takes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/duel_message.hpp"
#include "engine/net/duel_relay.hpp"

using namespace engine::net;

namespace {

constexpr int WaitMs = 10000;

class Client {
  public:
    // Connects and, unless told otherwise, completes the WebSocket handshake.
    explicit Client(int port, bool handshake = true) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            Close();
            return;
        }
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (handshake && !Handshake(port)) {
            Close();
        }
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    bool SendRaw(const std::string& bytes) {
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return sent == bytes.size();
    }

    // One masked frame, as a browser sends it; opcode 2 is binary, 1 text.
    static std::string WsFrame(const std::string& payload, int opcode = 2, bool fin = true) {
        std::string f;
        f += static_cast<char>((fin ? 0x80 : 0) | opcode);
        const size_t n = payload.size();
        if (n < 126) {
            f += static_cast<char>(0x80 | n);
        } else if (n < 65536) {
            f += static_cast<char>(0x80 | 126);
            f += static_cast<char>(n >> 8);
            f += static_cast<char>(n & 0xff);
        } else {
            f += static_cast<char>(0x80 | 127);
            for (int i = 7; i >= 0; --i) {
                f += static_cast<char>((static_cast<uint64_t>(n) >> (8 * i)) & 0xff);
            }
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        f.append(mask, 4);
        for (size_t i = 0; i < n; ++i) {
            f += static_cast<char>(payload[i] ^ mask[i % 4]);
        }
        return f;
    }

    bool Send(const std::string& message) { return SendRaw(WsFrame(message)); }
    bool Send(DuelType type, const std::string& code = "", uint32_t frame = 0,
              const std::string& payload = "") {
        DuelMessage m;
        m.type = type;
        m.code = code;
        m.frame = frame;
        m.payload = payload;
        const std::string bytes = EncodeDuelMessage(m);
        return !bytes.empty() && Send(bytes);
    }

    // The next binary message from the relay; nothing when the relay closed the connection or
    // nothing came within the timeout. The relay's WebSocket pings are answered, as every
    // browser and lws do, unless this client plays one that is frozen.
    std::optional<DuelMessage> Receive(int waitMs = WaitMs) {
        waitMs_ = waitMs;
        for (;;) {
            uint8_t head[2];
            if (!ReadExactly(head, 2)) {
                return std::nullopt;
            }
            const int opcode = head[0] & 0x0f;
            uint64_t n = head[1] & 0x7f;
            if (n == 126) {
                uint8_t e[2];
                if (!ReadExactly(e, 2)) {
                    return std::nullopt;
                }
                n = (e[0] << 8) | e[1];
            } else if (n == 127) {
                uint8_t e[8];
                if (!ReadExactly(e, 8)) {
                    return std::nullopt;
                }
                n = 0;
                for (uint8_t b : e) {
                    n = n << 8 | b;
                }
            }
            if (n > 65536) {
                return std::nullopt;
            }
            std::string payload(n, '\0');
            if (n > 0 && !ReadExactly(reinterpret_cast<uint8_t*>(payload.data()), n)) {
                return std::nullopt;
            }
            if (opcode == 8) {
                closed_ = true;
                return std::nullopt;
            }
            if (opcode == 9) {
                pingsSeen_ += 1;
                if (answerPings) {
                    SendRaw(WsFrame(payload, 0x0a));
                }
                continue;
            }
            if (opcode != 2) {
                continue; // pings and the like
            }
            DuelMessage m;
            const DuelParseResult r = ParseDuelMessage(payload, m);
            EXPECT_EQ(r.status, DuelParse::Ok) << "the relay sent a bad message: " << r.reason;
            if (r.status != DuelParse::Ok) {
                return std::nullopt;
            }
            return m;
        }
    }

    // Expects an Error of this kind and returns its words.
    std::string ExpectError(DuelError kind) {
        std::optional<DuelMessage> m = Receive();
        if (!m) {
            ADD_FAILURE() << "no message; an error was expected";
            return "";
        }
        DuelError e{};
        std::string words;
        EXPECT_TRUE(ReadDuelError(*m, e, words)) << "a " << DuelTypeName(m->type) << " came";
        EXPECT_EQ(e, kind) << words;
        EXPECT_FALSE(words.empty());
        return words;
    }

    bool answerPings = true;
    int PingsSeen() const { return pingsSeen_; }

    // True once the relay has closed the connection (a close frame or the end of the stream).
    bool ClosedByRelay() {
        while (Receive()) {
        }
        return closed_ || eof_;
    }

  private:
    bool Handshake(int port) {
        const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Protocol: flinch-duel\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n";
        if (!SendRaw(request)) {
            return false;
        }
        std::string reply;
        while (reply.find("\r\n\r\n") == std::string::npos && reply.size() < 4096) {
            uint8_t c;
            if (!ReadExactly(&c, 1)) {
                return false;
            }
            reply += static_cast<char>(c);
        }
        return reply.rfind("HTTP/1.1 101", 0) == 0 &&
               reply.find("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=") != std::string::npos;
    }

    bool ReadExactly(uint8_t* out, size_t n) {
        size_t got = 0;
        while (fd_ >= 0 && got < n) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, waitMs_) <= 0) {
                return false;
            }
            const ssize_t r = recv(fd_, out + got, n - got, 0);
            if (r <= 0) {
                eof_ = true;
                return false;
            }
            got += static_cast<size_t>(r);
        }
        return got == n;
    }

    int fd_ = -1;
    int waitMs_ = WaitMs;
    int pingsSeen_ = 0;
    bool closed_ = false;
    bool eof_ = false;
};

class DuelRelayTest : public ::testing::Test {
  protected:
    void StartRelay(RelayOptions options = RelayOptions()) {
        options.port = 0;
        relay_ = std::make_unique<DuelRelay>(options);
        std::string error;
        ASSERT_TRUE(relay_->Start(error)) << error;
        port_ = relay_->Port();
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { relay_->Run(); });
    }
    void TearDown() override {
        if (thread_.joinable()) {
            relay_->Stop();
            thread_.join();
        }
    }

    // A room with both players in it; returns its code.
    std::string Pair(Client& a, Client& b) {
        EXPECT_TRUE(a.Send(DuelType::Create));
        std::optional<DuelMessage> created = a.Receive();
        if (!created || created->type != DuelType::Created) {
            ADD_FAILURE() << "no room was created";
            return "";
        }
        EXPECT_TRUE(IsValidDuelCode(created->code));
        EXPECT_TRUE(b.Send(DuelType::Join, created->code));
        for (Client* c : {&a, &b}) {
            std::optional<DuelMessage> paired = c->Receive();
            EXPECT_TRUE(paired && paired->type == DuelType::Paired);
            if (paired) {
                EXPECT_EQ(paired->code, created->code);
                EXPECT_EQ(paired->payload, std::string(1, c == &a ? '\0' : '\1'));
            }
        }
        return created->code;
    }

    // The relay still pairs two new players and passes a message between them.
    void ExpectStillServing() {
        Client a(port_), b(port_);
        ASSERT_TRUE(a.Connected() && b.Connected());
        const std::string code = Pair(a, b);
        ASSERT_TRUE(a.Send(DuelType::Input, code, 1, "hi"));
        std::optional<DuelMessage> m = b.Receive();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->payload, "hi");
    }

    // Bounded: the relay's own count reaches the value, or the test fails.
    void WaitForRooms(int rooms) {
        for (int i = 0; i < 1000 && relay_->RoomCount() != rooms; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(relay_->RoomCount(), rooms);
    }

    std::unique_ptr<DuelRelay> relay_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace

TEST_F(DuelRelayTest, TwoPlayersPairByCodeAndMessagesFlowBothWaysInOrder) {
    StartRelay();
    Client a(port_), b(port_);
    ASSERT_TRUE(a.Connected() && b.Connected());
    const std::string code = Pair(a, b);
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(relay_->RoomCount(), 1);
    constexpr uint32_t Frames = 200;
    for (uint32_t f = 0; f < Frames; ++f) {
        ASSERT_TRUE(a.Send(DuelType::Input, code, f, "a" + std::to_string(f)));
        ASSERT_TRUE(b.Send(DuelType::Input, code, f, "b" + std::to_string(f)));
        if (f % 60 == 0) {
            ASSERT_TRUE(a.Send(DuelType::StateHash, code, f, "01234567"));
        }
    }
    for (uint32_t f = 0; f < Frames; ++f) {
        std::optional<DuelMessage> atB = b.Receive();
        ASSERT_TRUE(atB);
        EXPECT_EQ(atB->type, DuelType::Input);
        EXPECT_EQ(atB->frame, f);
        EXPECT_EQ(atB->payload, "a" + std::to_string(f));
        if (f % 60 == 0) {
            std::optional<DuelMessage> hash = b.Receive();
            ASSERT_TRUE(hash);
            EXPECT_EQ(hash->type, DuelType::StateHash);
            EXPECT_EQ(hash->frame, f);
        }
        std::optional<DuelMessage> atA = a.Receive();
        ASSERT_TRUE(atA);
        EXPECT_EQ(atA->frame, f);
        EXPECT_EQ(atA->payload, "b" + std::to_string(f));
    }
    // A ping comes back as the other player's pong.
    ASSERT_TRUE(a.Send(DuelType::Ping, code, 9, "t0"));
    std::optional<DuelMessage> ping = b.Receive();
    ASSERT_TRUE(ping && ping->type == DuelType::Ping);
    ASSERT_TRUE(b.Send(DuelType::Pong, code, ping->frame, ping->payload));
    std::optional<DuelMessage> pong = a.Receive();
    ASSERT_TRUE(pong && pong->type == DuelType::Pong);
    EXPECT_EQ(pong->frame, 9u);
    // Leaving closes the room for both.
    ASSERT_TRUE(a.Send(DuelType::Leave, code));
    std::optional<DuelMessage> left = b.Receive();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->type, DuelType::PeerLeft);
    WaitForRooms(0);
}

TEST_F(DuelRelayTest, AWaitingPlayerIsAnsweredByTheRelay) {
    StartRelay();
    Client a(port_);
    ASSERT_TRUE(a.Send(DuelType::Create));
    std::optional<DuelMessage> created = a.Receive();
    ASSERT_TRUE(created && created->type == DuelType::Created);
    ASSERT_TRUE(a.Send(DuelType::Ping, created->code, 4, "x"));
    std::optional<DuelMessage> pong = a.Receive();
    ASSERT_TRUE(pong && pong->type == DuelType::Pong);
    EXPECT_EQ(pong->frame, 4u);
    ASSERT_TRUE(a.Send(DuelType::Input, created->code, 1, "x"));
    a.ExpectError(DuelError::NotInRoom);
    ASSERT_TRUE(a.Send(DuelType::Create));
    a.ExpectError(DuelError::AlreadyInRoom);
}

TEST_F(DuelRelayTest, WrongExpiredAndFullRoomsAreRefusedInWords) {
    StartRelay();
    Client a(port_), b(port_), c(port_);
    const std::string code = Pair(a, b);
    ASSERT_FALSE(code.empty());
    // A third player.
    ASSERT_TRUE(c.Send(DuelType::Join, code));
    EXPECT_NE(c.ExpectError(DuelError::RoomFull).find(code), std::string::npos);
    // A code no room has had (the relay could make any code: this one is not the live room's,
    // and no other room was ever opened).
    const std::string wrong = code == "222222" ? "333333" : "222222";
    ASSERT_TRUE(c.Send(DuelType::Join, wrong));
    EXPECT_NE(c.ExpectError(DuelError::UnknownCode).find(wrong), std::string::npos);
    // The room ends; its code is then known as expired.
    ASSERT_TRUE(a.Send(DuelType::Leave, code));
    std::optional<DuelMessage> left = b.Receive();
    ASSERT_TRUE(left && left->type == DuelType::PeerLeft);
    ASSERT_TRUE(c.Send(DuelType::Join, code));
    EXPECT_NE(c.ExpectError(DuelError::ExpiredCode).find("ended"), std::string::npos);
    // Guessing codes is cut short: the fifth wrong code (two so far) is the last.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.Send(DuelType::Join, wrong));
        c.ExpectError(DuelError::UnknownCode);
    }
    EXPECT_TRUE(c.ClosedByRelay());
    ExpectStillServing();
}

TEST_F(DuelRelayTest, BadMessagesGetTheirReasonAndTheSenderIsLetGo) {
    struct Case {
        const char* what;
        std::string raw; // sent on the socket as it is, after the handshake
        DuelError error;
    };
    auto frame = [](const std::string& payload, int opcode = 2) {
        return Client::WsFrame(payload, opcode);
    };
    std::string otherVersion =
        EncodeDuelMessage(DuelMessage{DuelProtocolVersion, DuelType::Create, "", 0, ""});
    otherVersion[2] = 9;
    const std::vector<Case> cases = {
        {"text", frame("hello", 1), DuelError::Malformed},
        {"json", frame("{\"type\":\"create\"}", 1), DuelError::Malformed},
        {"binary garbage", frame(std::string("\xff\x00\x13\x37", 4)), DuelError::Malformed},
        {"another version", frame(otherVersion), DuelError::Version},
        {"an oversized message", frame(std::string(70000, 'F')), DuelError::Oversized},
        {"an oversized message in fragments",
         Client::WsFrame(std::string(200, 'F'), 2, false) +
             Client::WsFrame(std::string(200, 'x'), 0),
         DuelError::Oversized},
        {"a relay's message", frame(EncodeDuelError(DuelError::Idle, "me too")),
         DuelError::Malformed},
    };
    StartRelay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client a(port_), b(port_);
        ASSERT_TRUE(a.Connected() && b.Connected());
        const std::string code = Pair(a, b);
        ASSERT_TRUE(a.SendRaw(c.raw));
        a.ExpectError(c.error);
        EXPECT_TRUE(a.ClosedByRelay());
        // The other player hears that the room is over.
        std::optional<DuelMessage> left = b.Receive();
        ASSERT_TRUE(left);
        EXPECT_EQ(left->type, DuelType::PeerLeft);
        EXPECT_EQ(left->code, code);
    }
    WaitForRooms(0);
    ExpectStillServing();
}

TEST_F(DuelRelayTest, APlayerWhoVanishesClosesTheRoomForTheOther) {
    StartRelay();
    {
        Client a(port_), b(port_);
        const std::string code = Pair(a, b);
        a.Close();
        std::optional<DuelMessage> left = b.Receive();
        ASSERT_TRUE(left);
        EXPECT_EQ(left->type, DuelType::PeerLeft);
    }
    {
        // Mid-handshake, mid-frame and raw bytes that are no WebSocket at all.
        Client half(port_, false);
        ASSERT_TRUE(half.SendRaw("GET / HTTP/1.1\r\nUpgrade: webs"));
        Client cut(port_);
        ASSERT_TRUE(cut.SendRaw(Client::WsFrame(std::string(100, 'x')).substr(0, 20)));
        Client noise(port_, false);
        ASSERT_TRUE(noise.SendRaw(std::string(3000, '\x07') + "\r\n\r\n"));
        EXPECT_TRUE(noise.ClosedByRelay());
    }
    WaitForRooms(0);
    ExpectStillServing();
}

TEST_F(DuelRelayTest, TooManyMessagesASecondAreRefused) {
    RelayOptions options;
    options.messagesPerSecond = 5;
    StartRelay(options);
    Client a(port_), b(port_);
    const std::string code = Pair(a, b);
    // Ten messages is the burst; far more than that at once is too fast, however slow the
    // machine (what refills in the time these take to send is far below the extra).
    std::string burst;
    for (uint32_t f = 0; f < 200; ++f) {
        DuelMessage m{DuelProtocolVersion, DuelType::Input, code, f, "x"};
        burst += Client::WsFrame(EncodeDuelMessage(m));
    }
    ASSERT_TRUE(a.SendRaw(burst));
    EXPECT_TRUE(b.Receive()); // the burst's start went through
    bool refused = false;
    for (int i = 0; i < 300; ++i) {
        std::optional<DuelMessage> m = a.Receive();
        if (!m) {
            break;
        }
        DuelError e{};
        std::string words;
        if (ReadDuelError(*m, e, words)) {
            EXPECT_EQ(e, DuelError::TooFast) << words;
            refused = true;
            break;
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(a.ClosedByRelay());
}

TEST_F(DuelRelayTest, FloodsAndGarbageFromOthersLeaveARoomPlaying) {
    RelayOptions options;
    options.messagesPerSecond = 100;
    StartRelay(options);
    Client a(port_), b(port_);
    const std::string code = Pair(a, b);
    ASSERT_FALSE(code.empty());
    // Beside that room: a player flooding its own room, one sending a message far too long,
    // one sending bytes that are no WebSocket, and a crowd stuck in their handshakes.
    Client flooder(port_), victim(port_), longWinded(port_), noise(port_, false);
    const std::string floodRoom = Pair(flooder, victim);
    std::string flood;
    for (uint32_t f = 0; f < 1000; ++f) {
        flood += Client::WsFrame(EncodeDuelMessage(
            DuelMessage{DuelProtocolVersion, DuelType::Input, floodRoom, f, "x"}));
    }
    std::vector<std::unique_ptr<Client>> stuck;
    for (int i = 0; i < 40; ++i) {
        stuck.push_back(std::make_unique<Client>(port_, false));
        stuck.back()->SendRaw("GET / HTTP/1.1\r\nHost: x\r\n");
    }
    std::thread attack([&] {
        flooder.SendRaw(flood);
        longWinded.SendRaw(Client::WsFrame(std::string(100000, 'F')));
        noise.SendRaw(std::string(65536, '\x16'));
    });
    // Meanwhile the room plays on: every input arrives, in order, both ways.
    for (uint32_t f = 0; f < 100; ++f) {
        ASSERT_TRUE(a.Send(DuelType::Input, code, f, "a"));
        ASSERT_TRUE(b.Send(DuelType::Input, code, f, "b"));
        std::optional<DuelMessage> atB = b.Receive();
        std::optional<DuelMessage> atA = a.Receive();
        ASSERT_TRUE(atA && atB) << "frame " << f;
        EXPECT_EQ(atB->frame, f);
        EXPECT_EQ(atA->frame, f);
    }
    attack.join();
    // The flooder was cut off and its room closed; the long message was refused in words.
    bool tooFast = false;
    for (int i = 0; i < 6000 && !tooFast; ++i) {
        std::optional<DuelMessage> m = flooder.Receive();
        if (!m) {
            break;
        }

        DuelError e{};
        std::string words;
        tooFast = ReadDuelError(*m, e, words) && e == DuelError::TooFast;
    }
    EXPECT_TRUE(tooFast);
    bool peerLeft = false;
    for (int i = 0; i < 6000 && !peerLeft; ++i) {
        std::optional<DuelMessage> m = victim.Receive();
        if (!m) {
            break;
        }
        peerLeft = m->type == DuelType::PeerLeft;
    }
    EXPECT_TRUE(peerLeft);
    longWinded.ExpectError(DuelError::Oversized);
    EXPECT_TRUE(noise.ClosedByRelay());
    ASSERT_TRUE(a.Send(DuelType::Input, code, 100, "still here"));
    std::optional<DuelMessage> last = b.Receive();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->payload, "still here");
    EXPECT_EQ(relay_->RoomCount(), 1);
}

TEST_F(DuelRelayTest, AnIdleRoomIsClosedAndItsPlayersAreTold) {
    RelayOptions options;
    options.idleSeconds = 1;
    StartRelay(options);
    Client a(port_), b(port_);
    const std::string code = Pair(a, b);
    ASSERT_FALSE(code.empty());
    // Nothing is sent: within the relay's sweep after a second, both are told (Receive waits
    // up to ten seconds).
    for (Client* c : {&a, &b}) {
        EXPECT_NE(c->ExpectError(DuelError::Idle).find("without a message"), std::string::npos);
        EXPECT_TRUE(c->ClosedByRelay());
    }
    WaitForRooms(0);
    Client late(port_);
    ASSERT_TRUE(late.Send(DuelType::Join, code));
    late.ExpectError(DuelError::ExpiredCode);
}

TEST_F(DuelRelayTest, APlayerThatNoLongerAnswersIsLetGoAndItsRoomWithIt) {
    // A frozen program or a phone gone from the network sends no close: the relay pings a
    // silent player and hangs up on one that does not answer, long before the idle time.
    struct Case {
        const char* what;
        bool answers;
    };
    const Case cases[] = {{"a player that answers the relay's pings stays", true},
                          {"a player that answers nothing is let go", false}};
    RelayOptions options;
    options.silentSeconds = 3;
    options.idleSeconds = 60;
    StartRelay(options);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client a(port_), b(port_);
        const std::string code = Pair(a, b);
        a.answerPings = c.answers;
        // b plays on (inputs every 100 ms, the relay passes them to a); a sends nothing.
        std::optional<DuelMessage> heard;
        for (int i = 0; i < 60 && !heard; ++i) {
            ASSERT_TRUE(b.Send(DuelType::Input, code, static_cast<uint32_t>(i), "b"));
            heard = b.Receive(0);
            while (a.Receive(0)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_GE(a.PingsSeen(), 1);
        if (c.answers) {
            EXPECT_FALSE(heard) << "after 6 s b heard " << DuelTypeName(heard->type);
            ASSERT_TRUE(a.Send(DuelType::Input, code, 1, "a"));
            std::optional<DuelMessage> m = b.Receive();
            ASSERT_TRUE(m);
            EXPECT_EQ(m->payload, "a");
        } else {
            ASSERT_TRUE(heard);
            EXPECT_EQ(heard->type, DuelType::PeerLeft);
            EXPECT_TRUE(a.ClosedByRelay());
        }
    }
    ExpectStillServing();
}

TEST_F(DuelRelayTest, RoomsAreBounded) {
    RelayOptions options;
    options.maxRooms = 2;
    StartRelay(options);
    Client a(port_), b(port_), c(port_);
    std::string codeA;
    for (Client* p : {&a, &b}) {
        ASSERT_TRUE(p->Send(DuelType::Create));
        std::optional<DuelMessage> m = p->Receive();
        ASSERT_TRUE(m && m->type == DuelType::Created);
        codeA = p == &a ? m->code : codeA;
    }
    ASSERT_TRUE(c.Send(DuelType::Create));
    c.ExpectError(DuelError::RelayFull);
    EXPECT_TRUE(c.ClosedByRelay());
    // Players are bounded too (twice the rooms, and a few more waiting to create or join):
    // past that a new one is told at once, before it sends anything.
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 40; ++i) {
        crowd.push_back(std::make_unique<Client>(port_));
        ASSERT_TRUE(crowd.back()->Connected());
    }
    int refused = 0;
    for (auto& p : crowd) {
        std::optional<DuelMessage> m = p->Receive(200);
        DuelError e{};
        std::string words;
        if (m && ReadDuelError(*m, e, words) && e == DuelError::RelayFull) {
            refused += 1;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 40);
    // The rooms there are go on: the one waiting for its friend is still answered.
    ASSERT_TRUE(a.Send(DuelType::Ping, codeA, 1, "x"));
    std::optional<DuelMessage> pong = a.Receive();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->type, DuelType::Pong);
}

TEST(DuelRelayOptions, TheCommandLineIsReadOrRefusedInWords) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        const char* errorHas;
    };
    const std::vector<Case> cases = {
        {{"--serve-duels", "--port", "8030"}, true, ""},
        {{"--serve-duels", "--port", "0", "--host", "0.0.0.0", "--max-rooms", "10"}, true, ""},
        {{"--serve-duels"}, false, "needs --port"},
        {{"--serve-duels", "--port"}, false, "--port needs"},
        {{"--serve-duels", "--port", "70000"}, false, "--port needs"},
        {{"--serve-duels", "--port", "80x"}, false, "--port needs"},
        {{"--serve-duels", "--port", "1", "--idle-seconds", "0"}, false, "--idle-seconds needs"},
        {{"--serve-duels", "--port", "1", "--silent-seconds", "2"},
         false,
         "--silent-seconds needs a whole number from 3"},
        {{"--serve-duels", "--port", "1", "--silent-seconds", "30"}, true, ""},
        {{"--serve-duels", "--port", "1", "--host"}, false, "--host needs"},
        {{"--serve-duels", "--port", "1", "--headless"}, false, "does not take --headless"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("flinch")};
        for (const char* a : c.args) {
            argv.push_back(const_cast<char*>(a));
        }
        RelayOptions options;
        std::string error;
        EXPECT_EQ(ParseRelayOptions(static_cast<int>(argv.size()), argv.data(), options, error),
                  c.ok)
            << error;
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
    }
}
