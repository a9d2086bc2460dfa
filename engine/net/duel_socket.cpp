/*
 * Carries whole binary messages between a caller and the duel relay over one WebSocket connection,
 * with libwebsockets (lws) doing the socket work. Connect parses the address, creates a context
 * whose user pointer is the Impl, and starts the attempt; the exchange then advances as Service,
 * or Flush through it, runs lws, which calls back into Impl::Callback. Send fills the out queue
 * and Receive empties the in queue, while the callback moves bytes between those queues and the
 * wire. Failures go through CloseWith, which keeps the first reason. Nothing is locked, so one
 * socket belongs to one thread at a time.
 */
#include "engine/net/duel_socket.hpp"

#include <libwebsockets.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/net/duel_message.hpp"

namespace engine::net {

namespace {

constexpr size_t MaxQueued = 512; // messages either way; past that the link is broken
// A relay that sends nothing for this long is pinged, and one that has not answered by the
// second figure is given up on: a frozen relay, or a network gone without a word, sends no
// close, and a duel would wait for its input for ever.
constexpr uint16_t PingAfterSeconds = 4;
constexpr uint16_t GiveUpAfterSeconds = 10;

using Clock = std::chrono::steady_clock;

} // namespace

// While scheduled, this node is linked into a list inside the lws context, so it has to stay at
// one address. Living in the heap-allocated Impl gives it that.
struct WakeTimer {
    lws_sorted_usec_list_t sul;
};

struct DuelSocket::Impl {
    lws_context* context = nullptr;
    lws* wsi = nullptr;
    lws_protocols protocols[2] = {};
    State state = State::Closed;
    std::string reason = "not connected";
    // Holds the pieces of a message that has not ended yet; it moves to in when the last piece
    // arrives.
    std::string incoming;
    std::deque<std::string> in, out;
    std::string host, path;
    WakeTimer wake = {};
    // lws refers to this policy by pointer after Connect returns, so it cannot be a local there.
    lws_retry_bo_t keepAlive = {};
    Clock::time_point lastHeard;

    // Why the relay's end went away, as well as this side can tell.
    std::string Gone() const {
        // The margin of one second allows for a hang-up that comes slightly early by this clock:
        // with a limit of 10 s, a silence of 9 s or more counts as the relay having stopped
        // answering.
        const double silent = std::chrono::duration<double>(Clock::now() - lastHeard).count();
        if (silent >= GiveUpAfterSeconds - 1) {
            char words[96];
            std::snprintf(words, sizeof words, "the relay stopped answering (nothing for %.0f s)",
                          silent);
            return words;
        }
        return "the relay closed the connection";
    }

    // The first reason wins. After an oversized message, for example, the callback records that
    // reason and returns -1; the CLIENT_CLOSED that follows calls this again with Gone(), which
    // changes nothing because the state is already Closed.
    void CloseWith(const std::string& why) {
        if (state != State::Closed) {
            state = State::Closed;
            reason = why;
        }
        wsi = nullptr;
    }

    int Callback(lws* w, lws_callback_reasons r, void* data, size_t len) {
        switch (r) {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            state = State::Open;
            lastHeard = Clock::now();
            reason.clear();
            // Messages sent while still connecting wait in out without a write request, so the
            // first request for them is made here.
            if (!out.empty()) {
                lws_callback_on_writable(w);
            }
            return 0;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            // The error text may come with a length, as a terminated string with length 0, or not
            // at all; each case needs its own conversion.
            CloseWith(data != nullptr && len > 0
                          ? std::string(static_cast<const char*>(data), len)
                          : std::string(data != nullptr ? static_cast<const char*>(data)
                                                        : "the connection failed"));
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE:
            // The limit covers the message assembled so far, not just this piece, so a message
            // split into many small fragments cannot grow past it. Exactly DuelMaxMessage bytes
            // still pass.
            if (incoming.size() + len > DuelMaxMessage) {
                CloseWith("the relay sent a message longer than a duel message may be");
                return -1;
            }
            incoming.append(static_cast<const char*>(data), len);
            lastHeard = Clock::now();
            // Incoming data proves the link alive just as a pong does, so the ping countdown
            // starts again.
            lws_validity_confirmed(w);
            // Both tests are needed: a final frame can itself arrive in several reads, and until
            // its payload is used up the message is incomplete.
            if (lws_is_final_fragment(w) && lws_remaining_packet_payload(w) == 0) {
                if (in.size() >= MaxQueued) {
                    CloseWith("too many messages from the relay went unread");
                    return -1;
                }
                in.push_back(std::move(incoming));
                incoming.clear();
            }
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE: {
            if (out.empty()) {
                return 0;
            }
            const std::string& bytes = out.front();
            // lws_write puts the frame header in the LWS_PRE bytes before the payload, so the
            // buffer must own that space ahead of the pointer passed in.
            std::vector<unsigned char> buffer(LWS_PRE + bytes.size());
            std::memcpy(buffer.data() + LWS_PRE, bytes.data(), bytes.size());
            if (lws_write(w, buffer.data() + LWS_PRE, bytes.size(), LWS_WRITE_BINARY) <
                static_cast<int>(bytes.size())) {
                CloseWith("the relay stopped taking messages");
                return -1;
            }
            out.pop_front();
            // One message goes out per writable callback; another callback has to be requested for
            // the rest, or they would stay queued.
            if (!out.empty()) {
                lws_callback_on_writable(w);
            }
            return 0;
        }
        case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
            // A close payload starts with a two-byte status code, and text, if there is any,
            // follows it. A length of 2 therefore means no text.
            if (len > 2) {
                CloseWith("the relay closed the connection (" +
                          std::string(static_cast<const char*>(data) + 2, len - 2) + ")");
            } else {
                CloseWith("the relay closed the connection");
            }
            return 0;
        case LWS_CALLBACK_CLIENT_CLOSED:
            CloseWith(Gone());
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE_PONG:
            lastHeard = Clock::now();
            return 0;
        default:
            return 0;
        }
    }

    // lws takes a plain function pointer, so the Impl is found again through the user pointer that
    // Connect stored in the context.
    static int ProtocolCallback(lws* w, lws_callback_reasons r, void*, void* data, size_t len) {
        lws_context* c = lws_get_context(w);
        auto* self = c != nullptr ? static_cast<Impl*>(lws_context_user(c)) : nullptr;
        return self != nullptr ? self->Callback(w, r, data, len) : 0;
    }

    // Does nothing on purpose: the timer running out is what ends the wait in lws_service.
    static void Woken(lws_sorted_usec_list_t*) {}
};

DuelSocket::DuelSocket() : impl_(std::make_unique<Impl>()) {}

DuelSocket::~DuelSocket() {
    Close();
}

bool DuelSocket::Connect(const std::string& url, std::string& error) {
    Close();
    Impl& s = *impl_;
    int port = 0;
    if (!ParseRelayAddress(url, s.host, port, s.path, error)) {
        return false;
    }
    lws_set_log_level(LLL_ERR, nullptr);
    s.protocols[0].name = "flinch-duel";
    s.protocols[0].callback = &Impl::ProtocolCallback;
    s.protocols[0].rx_buffer_size = DuelMaxMessage;
    // The zeroed second entry ends the list that lws walks.
    s.protocols[1] = lws_protocols{};
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = s.protocols;
    // A group and user id of -1 tell lws to leave the process's identity as it is.
    info.gid = static_cast<gid_t>(-1);
    info.uid = static_cast<uid_t>(-1);
    info.user = &s;
    info.timeout_secs = 10;
    s.context = lws_create_context(&info);
    if (s.context == nullptr) {
        error = "the network could not be set up";
        return false;
    }
    lws_client_connect_info c;
    std::memset(&c, 0, sizeof c);
    c.context = s.context;
    c.address = s.host.c_str();
    c.port = port;
    c.path = s.path.c_str();
    c.host = s.host.c_str();
    c.origin = s.host.c_str();
    c.protocol = "flinch-duel";
    c.ietf_version_or_minus_one = -1;
    c.pwsi = &s.wsi;
    s.keepAlive.secs_since_valid_ping = PingAfterSeconds;
    s.keepAlive.secs_since_valid_hangup = GiveUpAfterSeconds;
    c.retry_and_idle_policy = &s.keepAlive;
    s.state = State::Connecting;
    s.reason.clear();
    // Callback may already have run inside this call and closed with a more exact reason, which
    // then stays. Either way Connect returns true and the failure shows in GetState and
    // CloseReason.
    if (lws_client_connect_via_info(&c) == nullptr && s.state == State::Connecting) {
        s.CloseWith("cannot connect to " + url);
    }
    return true;
}

void DuelSocket::Close() {
    Impl& s = *impl_;
    // Destroying the context can still call into Impl, so this comes first, while the queues and
    // the state are in place.
    if (s.context != nullptr) {
        lws_context_destroy(s.context);
        s.context = nullptr;
    }
    s.wsi = nullptr;
    s.in.clear();
    s.out.clear();
    s.incoming.clear();
    if (s.state != State::Closed) {
        s.state = State::Closed;
        s.reason = "closed";
    }
}

void DuelSocket::Service(int waitMs) {
    Impl& s = *impl_;
    if (s.context == nullptr) {
        return;
    }
    if (waitMs > 0) {
        // lws sleeps until its next event; a timer of our own bounds the wait.
        lws_sul_schedule(s.context, 0, &s.wake.sul, &Impl::Woken,
                         static_cast<lws_usec_t>(waitMs) * LWS_US_PER_MS);
        lws_service(s.context, 0);
    }
    // A negative timeout services what is ready and returns at once.
    lws_service(s.context, -1);
}

// Works in slices of 5 ms until out is empty, the connection is no longer open or the time is up,
// so it may overrun by about one slice. While still connecting it returns at once and the queue
// stays.
void DuelSocket::Flush(int waitMs) {
    Impl& s = *impl_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (s.context != nullptr && s.state == State::Open && !s.out.empty() &&
           std::chrono::steady_clock::now() < deadline) {
        Service(5);
    }
}

bool DuelSocket::Send(const std::string& bytes) {
    Impl& s = *impl_;
    if (s.state == State::Closed) {
        return false;
    }
    // With 512 messages already waiting, the next one closes the link instead of being dropped
    // silently, since a gap would go unnoticed by the other side.
    if (s.out.size() >= MaxQueued) {
        s.CloseWith("the relay stopped taking messages");
        return false;
    }
    s.out.push_back(bytes);
    if (s.state == State::Open && s.wsi != nullptr) {
        lws_callback_on_writable(s.wsi);
    }
    return true;
}

// Does not look at the state: messages that arrived before the relay went away can still be read,
// until Close or a new Connect clears them.
bool DuelSocket::Receive(std::string& bytes) {
    Impl& s = *impl_;
    if (s.in.empty()) {
        return false;
    }
    bytes = std::move(s.in.front());
    s.in.pop_front();
    return true;
}

DuelLink::State DuelSocket::GetState() const {
    return impl_->state;
}

std::string DuelSocket::CloseReason() const {
    return impl_->state == State::Closed ? impl_->reason : std::string();
}

} // namespace engine::net
