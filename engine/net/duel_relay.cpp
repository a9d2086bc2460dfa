/*
 * Runs a WebSocket server on libwebsockets that puts two connections in a room under a random code
 * and hands the frames of one to the other. Socket events enter through ProtocolCallback and
 * Callback; a completed message goes to OnMessage, which answers, changes rooms or forwards it.
 * Outgoing bytes wait in a queue per connection, and the writeable event sends them one message at
 * a time. A timer closes idle rooms and connections and notices a stop request. Rooms and
 * connections are changed on the thread inside Run, so other threads have Stop and the atomic
 * counts. Start must succeed before Run.
 */
#include "engine/net/duel_relay.hpp"

#include <libwebsockets.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/net/duel_message.hpp"

namespace engine::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t MaxQueuedMessages = 256; // per player: one who does not read is let go
constexpr int MaxWrongCodes = 5;          // joins with a wrong code before the relay hangs up
// Past this many closed codes the oldest is forgotten even if expiredCodeSeconds has not passed,
// and a join with it is then answered as an unknown code instead of an expired one.
constexpr size_t MaxExpiredCodes = 4096;
constexpr lws_usec_t SweepMicroseconds = 500 * 1000;

double SecondsSince(Clock::time_point t, Clock::time_point now) {
    return std::chrono::duration<double>(now - t).count();
}

} // namespace

struct Room;

// One WebSocket connection, owned by Impl::connections from ESTABLISHED to CLOSED. While room is
// set, room->players[seat] points back here; CloseRoom clears both pointers together, so neither
// side is left with a dangling one.
struct Connection {
    lws* wsi = nullptr;
    std::string incoming; // the fragments of the message being received
    std::deque<std::string> outgoing;
    bool closing = false; // hang up once everything queued is sent
    Room* room = nullptr;
    int seat = 0;
    int wrongCodes = 0;
    // The allowance of messages, counted in fractions: TakeToken refills it by the time passed
    // since refilled and spends one per message.
    double tokens = 0;
    Clock::time_point refilled;
    // Sweep reads this only while the connection has no room; in a room, the room's own lastHeard
    // decides.
    Clock::time_point lastHeard;
};

struct Room {
    std::string code;
    // Seat 0 made the room and is set for as long as the room exists; seat 1 is null until someone
    // joins. Either one going closes the room, so a seat is not filled twice.
    Connection* players[2] = {nullptr, nullptr};
    Clock::time_point lastHeard;
};

// The relay's twice-a-second timer: lws hands back the list entry, which comes first.
struct SweepTimer {
    lws_sorted_usec_list_t sul;
    DuelRelay::Impl* owner;
};

// Everything the relay holds, at an address that does not change: lws keeps pointers to this
// object, to protocols, to keepAlive and to the sweep entry, so it must outlive the context.
struct DuelRelay::Impl {
    RelayOptions options;
    lws_context* context = nullptr;
    lws_vhost* vhost = nullptr;
    lws_protocols protocols[2] = {};
    lws_retry_bo_t keepAlive = {};
    SweepTimer sweep = {};
    std::atomic<bool> stopping{false};
    bool destroying = false; // connections closed by the relay's own end tell no one
    const std::atomic<bool>* stopFlag = nullptr;
    std::unordered_map<lws*, std::unique_ptr<Connection>> connections;
    std::map<std::string, std::unique_ptr<Room>> rooms;
    // The closed codes twice: expiredOrder has them oldest first for forgetting, expired finds one
    // by its code. CloseRoom adds to both and ForgetOldestExpired takes from both.
    std::deque<std::pair<std::string, Clock::time_point>> expiredOrder;
    std::map<std::string, Clock::time_point> expired;
    std::mt19937_64 random{std::random_device{}()};
    // Copies of the map sizes, so that RoomCount and ConnectionCount can be read from another
    // thread without touching the maps. Each change of a map's size must be followed by an update
    // here.
    std::atomic<int> roomCount{0};
    std::atomic<int> connectionCount{0};

    // Two players for each room plus a few more who are between rooms or about to be refused: 1000
    // rooms give 2016 connections.
    int MaxConnections() const { return 2 * options.maxRooms + 16; }

    // Appends a message and asks lws for a writeable event, since the sending itself happens
    // there. At 256 waiting messages the new one is discarded and the connection is killed. The
    // kill is asynchronous, so the Connection stays in the map until CLOSED and the caller's
    // reference remains valid on return.
    void Queue(Connection& c, std::string bytes) {
        if (c.outgoing.size() >= MaxQueuedMessages) {
            // A player who stops reading is dropped rather than buffered without end.
            lwsl_user("duel relay: a player stopped reading; closing\n");
            c.closing = true;
            lws_set_timeout(c.wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
            return;
        }
        c.outgoing.push_back(std::move(bytes));
        lws_callback_on_writable(c.wsi);
    }

    // With hangUp, closing is set after the error is queued: the writeable event sends what is
    // waiting, the error last, and then closes. Until that happens, RECEIVE ignores further input
    // from this connection.
    void SendError(Connection& c, DuelError error, const std::string& words, bool hangUp) {
        Queue(c, EncodeDuelError(error, words));
        if (hangUp) {
            c.closing = true;
            // Whatever happens to the socket, it is gone within a few seconds.
            lws_set_timeout(c.wsi, PENDING_TIMEOUT_USER_OK, 5);
        }
    }

    void Send(Connection& c, DuelType type, const std::string& code, uint32_t frame = 0,
              std::string payload = std::string()) {
        DuelMessage m;
        m.type = type;
        m.code = code;
        m.frame = frame;
        m.payload = std::move(payload);
        Queue(c, EncodeDuelMessage(m));
    }

    // Draws codes until one is free. Codes still remembered as expired are skipped too, so that a
    // player typing an old code is told that the duel ended and does not land in a stranger's
    // room.
    std::string NewCode() {
        std::uniform_int_distribution<size_t> pick(0, DuelCodeAlphabet.size() - 1);
        for (;;) {
            std::string code;
            for (size_t i = 0; i < DuelCodeLength; ++i) {
                code += DuelCodeAlphabet[pick(random)];
            }
            if (rooms.count(code) == 0 && expired.count(code) == 0) {
                return code;
            }
        }
    }

    // Closes a room: its code is remembered as expired, and whoever is still in it is told.
    void CloseRoom(Room* room, Connection* leaver, DuelType notice, DuelError error,
                   const std::string& words) {
        // The loop holds a reference to each seat so that it can clear it. The leaver is detached
        // like the other player but gets no notice; with a null leaver, as from Sweep, both are
        // told. The error and words are read only when the notice is Error.
        for (Connection*& p : room->players) {
            if (p == nullptr) {
                continue;
            }
            p->room = nullptr;
            if (p != leaver && !destroying) {
                if (notice == DuelType::Error) {
                    SendError(*p, error, words, true);
                } else {
                    Send(*p, notice, room->code);
                }
            }
            p = nullptr;
        }
        const Clock::time_point now = Clock::now();
        // The code is copied into both lists before the erase below, which frees the room. The
        // caller's Room pointer is dangling once this method returns.
        expired[room->code] = now;
        expiredOrder.emplace_back(room->code, now);
        while (expiredOrder.size() > MaxExpiredCodes) {
            ForgetOldestExpired();
        }
        rooms.erase(room->code);
        roomCount = static_cast<int>(rooms.size());
    }

    void ForgetOldestExpired() {
        auto& [code, when] = expiredOrder.front();
        auto it = expired.find(code);
        // The time must match as well as the code, so that an older queue entry cannot remove the
        // record of a later closing under the same code.
        if (it != expired.end() && it->second == when) {
            expired.erase(it);
        }
        expiredOrder.pop_front();
    }

    // A token bucket: it fills at messagesPerSecond and holds twice that. At 120 a second a
    // connection starts with 240 tokens, and after a burst that empties it, half a second of quiet
    // gives back 60. False means that less than one whole token is left.
    bool TakeToken(Connection& c, Clock::time_point now) {
        const double rate = options.messagesPerSecond;
        c.tokens = std::min(2 * rate, c.tokens + rate * SecondsSince(c.refilled, now));
        c.refilled = now;
        if (c.tokens < 1) {
            return false;
        }
        c.tokens -= 1;
        return true;
    }

    void OnMessage(Connection& c, const std::string& bytes) {
        const Clock::time_point now = Clock::now();
        c.lastHeard = now;
        // The token is taken before parsing, so that malformed messages use up the allowance as
        // well.
        if (!TakeToken(c, now)) {
            char words[96];
            std::snprintf(words, sizeof words, "more than %d messages a second",
                          options.messagesPerSecond);
            SendError(c, DuelError::TooFast, words, true);
            return;
        }
        DuelMessage m;
        const DuelParseResult parsed = ParseDuelMessage(bytes, m);
        switch (parsed.status) {
        case DuelParse::Ok:
            break;
        case DuelParse::OtherVersion:
            SendError(c, DuelError::Version, parsed.reason, true);
            return;
        case DuelParse::Oversized:
            SendError(c, DuelError::Oversized, parsed.reason, true);
            return;
        case DuelParse::Malformed:
            SendError(c, DuelError::Malformed, parsed.reason, true);
            return;
        }
        switch (m.type) {
        case DuelType::Create:
            OnCreate(c, now);
            return;
        case DuelType::Join:
            OnJoin(c, m.code, now);
            return;
        case DuelType::Leave:
            // The code must match the sender's current room, so a Leave meant for an earlier room
            // cannot close the present one.
            if (c.room == nullptr || c.room->code != m.code) {
                SendError(c, DuelError::NotInRoom, "not in room " + m.code, false);
                return;
            }
            // The other player gets PeerLeft. The leaver stays connected without a room and may
            // create or join again.
            CloseRoom(c.room, &c, DuelType::PeerLeft, DuelError::Malformed, std::string());
            return;
        case DuelType::Created:
        case DuelType::Paired:
        case DuelType::PeerLeft:
        case DuelType::Error:
            SendError(c, DuelError::Malformed,
                      std::string("only the relay sends ") + DuelTypeName(m.type), true);
            return;
        default:
            break;
        }
        // Everything else goes to the other player as it came.
        if (c.room == nullptr) {
            SendError(c, DuelError::NotInRoom, "create or join a room first", false);
            return;
        }
        // Both ends name the room in each forwarded frame. A mismatch ends the connection, because
        // passing the frame on would hand the other player a message of another duel.
        if (m.code != c.room->code) {
            SendError(c, DuelError::Malformed,
                      "a message for room " + m.code + " from a player in room " + c.room->code,
                      true);
            return;
        }
        c.room->lastHeard = now;
        // Seats are 0 and 1, so 1 - seat is the other one. It is null only for a maker whose
        // friend has not joined.
        Connection* other = c.room->players[1 - c.seat];
        if (other == nullptr) {
            if (m.type == DuelType::Ping) {
                // Waiting for the friend: the relay answers itself, and the room stays open.
                Send(c, DuelType::Pong, m.code, m.frame, m.payload);
            } else {
                SendError(c, DuelError::NotInRoom, "the other player has not joined yet", false);
            }
            return;
        }
        // The received bytes are forwarded unchanged, after the parse above has accepted them;
        // nothing is encoded again.
        Queue(*other, bytes);
    }

    void OnCreate(Connection& c, Clock::time_point now) {
        if (c.room != nullptr) {
            SendError(c, DuelError::AlreadyInRoom, "already in room " + c.room->code, false);
            return;
        }
        if (static_cast<int>(rooms.size()) >= options.maxRooms) {
            SendError(c, DuelError::RelayFull, "the relay has no room for another duel; try later",
                      true);
            return;
        }
        auto room = std::make_unique<Room>();
        room->code = NewCode();
        room->lastHeard = now;
        room->players[0] = &c;
        c.room = room.get();
        c.seat = 0;
        // The key is copied first, because moving the pointer into the map leaves the local room
        // null.
        const std::string code = room->code;
        rooms[code] = std::move(room);
        roomCount = static_cast<int>(rooms.size());
        Send(c, DuelType::Created, code);
    }

    void OnJoin(Connection& c, const std::string& code, Clock::time_point now) {
        if (c.room != nullptr) {
            SendError(c, DuelError::AlreadyInRoom, "already in room " + c.room->code, false);
            return;
        }
        auto it = rooms.find(code);
        if (it == rooms.end()) {
            // Wrong codes add up over the whole connection and are not reset by a successful join:
            // the first four are answered, the fifth is answered and hung up on. This bounds how
            // many codes one connection can try. A full room does not count as a wrong code.
            const bool hangUp = ++c.wrongCodes >= MaxWrongCodes;
            if (expired.count(code) != 0) {
                SendError(c, DuelError::ExpiredCode,
                          "the duel " + code + " has ended; ask for a new code", hangUp);
            } else {
                SendError(c, DuelError::UnknownCode, "there is no duel with the code " + code,
                          hangUp);
            }
            return;
        }
        Room& room = *it->second;
        if (room.players[1] != nullptr) {
            SendError(c, DuelError::RoomFull, "the duel " + code + " already has two players",
                      false);
            return;
        }
        room.players[1] = &c;
        room.lastHeard = now;
        c.room = &room;
        c.seat = 1;
        // The payload is the seat as a raw byte. The count-and-character constructor is needed for
        // seat 0, since a string made from the literal "\0" would be empty.
        Send(*room.players[0], DuelType::Paired, code, 0, std::string(1, '\0'));
        Send(c, DuelType::Paired, code, 0, std::string(1, '\1'));
    }

    // Runs every half second on the service thread. It first folds the caller's stop flag into
    // stopping, which is what the loop in Run tests; otherwise it closes what has been idle and
    // forgets old codes.
    void Sweep() {
        if ((stopFlag != nullptr && stopFlag->load()) || stopping.load()) {
            stopping = true;
            // Timers run before lws waits: wake that wait, or it lasts until its own timeout.
            lws_cancel_service(context);
            return;
        }
        const Clock::time_point now = Clock::now();
        // Idle rooms are gathered first and closed afterwards, because CloseRoom erases from the
        // map and would invalidate the iterator of this loop.
        std::vector<Room*> idleRooms;
        for (auto& [code, room] : rooms) {
            if (SecondsSince(room->lastHeard, now) > options.idleSeconds) {
                idleRooms.push_back(room.get());
            }
        }
        char words[96];
        std::snprintf(words, sizeof words, "the duel was closed after %d s without a message",
                      options.idleSeconds);
        for (Room* room : idleRooms) {
            CloseRoom(room, nullptr, DuelType::Error, DuelError::Idle, words);
        }
        // Sending an error here does not erase from connections: the hang-up happens in a later
        // event, so the iteration stays valid. Skipping closing connections keeps them from
        // getting the notice again on each sweep.
        for (auto& [wsi, c] : connections) {
            if (c->room == nullptr && !c->closing &&
                SecondsSince(c->lastHeard, now) > options.idleSeconds) {
                SendError(*c, DuelError::Idle, "no duel was created or joined in time", true);
            }
        }
        while (!expiredOrder.empty() &&
               SecondsSince(expiredOrder.front().second, now) > options.expiredCodeSeconds) {
            ForgetOldestExpired();
        }
        // An lws timer entry fires once, so each sweep schedules the next. The early return above
        // leaves it unscheduled.
        lws_sul_schedule(context, 0, &sweep.sul, SweepCallback, SweepMicroseconds);
    }

    static void SweepCallback(lws_sorted_usec_list_t* sul) {
        reinterpret_cast<SweepTimer*>(sul)->owner->Sweep();
    }

    int Callback(lws* wsi, lws_callback_reasons reason, void* in, size_t len) {
        switch (reason) {
        case LWS_CALLBACK_ESTABLISHED: {
            auto c = std::make_unique<Connection>();
            c->wsi = wsi;
            c->refilled = c->lastHeard = Clock::now();
            c->tokens = 2.0 * options.messagesPerSecond;
            Connection& ref = *c;
            const bool full = static_cast<int>(connections.size()) >= MaxConnections();
            connections[wsi] = std::move(c);
            connectionCount = static_cast<int>(connections.size());
            // A connection over the limit is still entered in the map, because the writeable event
            // has to find it there to send the refusal.
            if (full) {
                SendError(ref, DuelError::RelayFull, "the relay has no room for another player",
                          true);
            }
            return 0;
        }
        case LWS_CALLBACK_RECEIVE: {
            auto it = connections.find(wsi);
            if (it == connections.end()) {
                return -1;
            }
            Connection& c = *it->second;
            if (c.closing) {
                return 0; // what comes after a refusal is not read
            }
            // Checked before appending, so the buffer never grows past one message: with 200 bytes
            // held, a fragment of 57 is refused, as 257 exceeds the limit of 256.
            if (c.incoming.size() + len > DuelMaxMessage) {
                char words[96];
                std::snprintf(words, sizeof words,
                              "a message longer than the %zu bytes a duel message may be",
                              DuelMaxMessage);
                c.incoming.clear();
                SendError(c, DuelError::Oversized, words, true);
                return 0;
            }
            c.incoming.append(static_cast<const char*>(in), len);
            // Whatever a player sends shows that it is still there: no ping is needed.
            lws_validity_confirmed(wsi);
            // A message may come as several WebSocket frames, and a frame in several pieces. It is
            // complete only when this is the last frame and none of its payload is still to come.
            if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) > 0) {
                return 0;
            }
            std::string bytes;
            // The swap empties the buffer for the next message before this one is handled.
            bytes.swap(c.incoming);
            OnMessage(c, bytes);
            return 0;
        }
        case LWS_CALLBACK_SERVER_WRITEABLE: {
            auto it = connections.find(wsi);
            if (it == connections.end()) {
                return -1;
            }
            Connection& c = *it->second;
            if (!c.outgoing.empty()) {
                const std::string& bytes = c.outgoing.front();
                // lws writes the frame header into the LWS_PRE bytes in front of the payload, so
                // the message is copied into a buffer that has that space.
                std::vector<unsigned char> buffer(LWS_PRE + bytes.size());
                std::memcpy(buffer.data() + LWS_PRE, bytes.data(), bytes.size());
                const int written =
                    lws_write(wsi, buffer.data() + LWS_PRE, bytes.size(), LWS_WRITE_BINARY);
                // Returning -1 makes lws close the connection; CLOSED then follows and tidies up
                // the room.
                if (written < static_cast<int>(bytes.size())) {
                    return -1;
                }
                c.outgoing.pop_front();
            }
            // One message is written per event, as lws expects, so another event is requested
            // while more are waiting. The hang-up comes only once the queue is empty, which lets
            // the error out first.
            if (!c.outgoing.empty()) {
                lws_callback_on_writable(wsi);
            } else if (c.closing) {
                static const char bye[] = "refused";
                lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION,
                                 reinterpret_cast<unsigned char*>(const_cast<char*>(bye)),
                                 sizeof bye - 1);
                return -1;
            }
            return 0;
        }
        case LWS_CALLBACK_CLOSED: {
            auto it = connections.find(wsi);
            if (it == connections.end()) {
                return 0;
            }
            Connection* c = it->second.get();
            // A socket that goes without a Leave has the same effect as one: the room closes and
            // the friend is told. This must come before the erase, which frees the Connection that
            // the room points to.
            if (c->room != nullptr) {
                CloseRoom(c->room, c, DuelType::PeerLeft, DuelError::Malformed, std::string());
            }
            connections.erase(it);
            connectionCount = static_cast<int>(connections.size());
            return 0;
        }
        default:
            return 0;
        }
    }

    // lws takes a plain function, so the relay is found again through the context's user pointer,
    // set in Start. Events that arrive without it are ignored.
    static int ProtocolCallback(lws* wsi, lws_callback_reasons reason, void*, void* in,
                                size_t len) {
        lws_context* context = lws_get_context(wsi);
        auto* self = context != nullptr ? static_cast<Impl*>(lws_context_user(context)) : nullptr;
        if (self == nullptr) {
            return 0;
        }
        return self->Callback(wsi, reason, in, len);
    }
};

DuelRelay::DuelRelay(RelayOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

DuelRelay::~DuelRelay() {
    if (impl_->context != nullptr) {
        // Destroying the context still runs CLOSED for open connections, which enters CloseRoom.
        // The flag stops that from queueing notices on sockets that are going away too.
        impl_->destroying = true;
        lws_context_destroy(impl_->context);
    }
}

bool DuelRelay::Start(std::string& error) {
    Impl& s = *impl_;
    lws_set_log_level(LLL_ERR, nullptr);
    s.protocols[0].name = "flinch-duel";
    s.protocols[0].callback = &Impl::ProtocolCallback;
    s.protocols[0].rx_buffer_size = DuelMaxMessage;
    // An empty entry ends the protocol table for lws.
    s.protocols[1] = lws_protocols{};
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = s.options.port;
    info.iface = s.options.host.c_str();
    info.protocols = s.protocols;
    // An id of -1 tells lws to keep the user and group of the process.
    info.gid = static_cast<gid_t>(-1);
    info.uid = static_cast<uid_t>(-1);
    info.user = &s;
    info.timeout_secs = 10;
    info.max_http_header_data = 2048;
    // A player silent for a third of silentSeconds is pinged; one that answers nothing by
    // silentSeconds is hung up on, and its room closes as if it had left.
    s.keepAlive.secs_since_valid_ping =
        static_cast<uint16_t>(std::max(1, s.options.silentSeconds / 3));
    s.keepAlive.secs_since_valid_hangup = static_cast<uint16_t>(s.options.silentSeconds);
    info.retry_and_idle_policy = &s.keepAlive;
    // A colon appears in IPv6 addresses but not in IPv4 ones, so without one the relay listens on
    // IPv4 only.
    if (s.options.host.find(':') == std::string::npos) {
        info.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
    }
    s.context = lws_create_context(&info);
    if (s.context == nullptr) {
        error = "cannot listen on " + s.options.host + ":" + std::to_string(s.options.port);
        return false;
    }
    // lws names the vhost made along with the context "default". Its listening port is checked
    // because having a context does not by itself show that the socket was opened; it also gives
    // the port picked for port 0.
    s.vhost = lws_get_vhost_by_name(s.context, "default");
    if (s.vhost == nullptr || lws_get_vhost_listen_port(s.vhost) <= 0) {
        error = "cannot listen on " + s.options.host + ":" + std::to_string(s.options.port);
        lws_context_destroy(s.context);
        s.context = nullptr;
        return false;
    }
    s.sweep.owner = &s;
    lws_sul_schedule(s.context, 0, &s.sweep.sul, &Impl::SweepCallback, SweepMicroseconds);
    return true;
}

int DuelRelay::Port() const {
    return impl_->vhost != nullptr ? lws_get_vhost_listen_port(impl_->vhost) : -1;
}

// lws_service sleeps until there is something to do, so the loop depends on being woken: by Stop,
// or by Sweep when stopFlag is set. Since stopping is not reset, a later Run returns at once.
void DuelRelay::Run(const std::atomic<bool>* stopFlag) {
    Impl& s = *impl_;
    s.stopFlag = stopFlag;
    while (!s.stopping.load()) {
        if (lws_service(s.context, 0) < 0) {
            break;
        }
    }
}

void DuelRelay::Stop() {
    // The flag is set before the wake-up, so that the woken loop already sees it.
    impl_->stopping = true;
    if (impl_->context != nullptr) {
        lws_cancel_service(impl_->context);
    }
}

int DuelRelay::RoomCount() const {
    return impl_->roomCount.load();
}
int DuelRelay::ConnectionCount() const {
    return impl_->connectionCount.load();
}

namespace {

// Accepts a number only if the whole text is used and it lies in lo to hi: "12x" fails at the x
// and an empty text has no digits. The range is checked on the long, before narrowing, and out is
// left alone on failure.
bool ReadCount(const char* text, int lo, int hi, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

} // namespace

bool ParseRelayOptions(int argc, char** argv, RelayOptions& options, std::string& error) {
    struct Count {
        const char* flag;
        int lo, hi;
        int* out;
    };
    // The table points straight into options, so values are stored as they are read: after a
    // failure the earlier flags have already been applied. A flag given twice keeps its last
    // value.
    const Count counts[] = {
        {"--port", 0, 65535, &options.port},
        {"--max-rooms", 1, 100000, &options.maxRooms},
        {"--idle-seconds", 1, 86400, &options.idleSeconds},
        {"--messages-per-second", 1, 10000, &options.messagesPerSecond},
        {"--silent-seconds", 3, 3600, &options.silentSeconds},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--serve-duels") {
            continue;
        }
        bool known = false;
        for (const Count& c : counts) {
            if (arg == c.flag) {
                known = true;
                if (i + 1 >= argc || !ReadCount(argv[i + 1], c.lo, c.hi, *c.out)) {
                    error = std::string(c.flag) + " needs a whole number from " +
                            std::to_string(c.lo) + " to " + std::to_string(c.hi);
                    return false;
                }
                ++i;
            }
        }
        if (known) {
            continue;
        }
        if (arg == "--host") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0' || std::strlen(argv[i + 1]) > 255) {
                error = "--host needs an address to listen on, like 127.0.0.1 or 0.0.0.0";
                return false;
            }
            options.host = argv[++i];
            continue;
        }
        error = "--serve-duels does not take " + arg;
        return false;
    }
    // The default port of -1 cannot be given on the command line, so a negative port here means
    // that --port was absent.
    if (options.port < 0) {
        error = "--serve-duels needs --port N (0 picks a free port)";
        return false;
    }
    return true;
}

std::string RelayUsage(const char* program) {
    return std::string("usage: ") + program +
           " --serve-duels --port N [--host ADDRESS] [--max-rooms N] [--idle-seconds N]"
           " [--silent-seconds N] [--messages-per-second N]\n"
           "  Pairs two players by room code and passes their messages on (WebSocket).\n"
           "  --host defaults to 127.0.0.1 (this machine only); 0.0.0.0 listens on every "
           "address.\n";
}

namespace {

std::atomic<bool> signalled{false};

// Only sets an atomic flag. It does not wake the service loop; the next sweep picks the flag up,
// within about half a second.
void OnSignal(int) {
    signalled = true;
}

} // namespace

// Returns 2 for a bad command line, 1 when the port cannot be opened and 0 after an ordinary stop.
int RunRelayMain(int argc, char** argv) {
    RelayOptions options;
    std::string error;
    if (!ParseRelayOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "flinch: %s\n%s", error.c_str(), RelayUsage("flinch").c_str());
        return 2;
    }
    DuelRelay relay(options);
    if (!relay.Start(error)) {
        std::fprintf(stderr, "flinch: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Without this, writing to a socket whose other end has gone could end the whole process;
    // ignored, it becomes a failed write for that one connection.
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("flinch: serving duels (protocol version %d) on ws://%s:%d\n",
                static_cast<int>(DuelProtocolVersion), options.host.c_str(), relay.Port());
    // Flushed at once, because stdout into a pipe or file is buffered and a reader waiting for the
    // port would see nothing while Run blocks.
    std::fflush(stdout);
    relay.Run(&signalled);
    std::printf("flinch: relay stopped\n");
    return 0;
}

} // namespace engine::net
