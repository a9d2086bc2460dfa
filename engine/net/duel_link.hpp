#pragma once
// What a duel session talks through: one connection to the duel relay that carries whole
// binary messages (engine/net/duel_message.hpp) both ways. The desktop's is a libwebsockets
// client (duel_socket.hpp), the browser's a WebSocket of the page, the tests' a pipe in memory.
#include <string>

namespace engine::net {

class DuelLink {
  public:
    enum class State { Connecting, Open, Closed };

    virtual ~DuelLink() = default;
    // Moves bytes in and out, waiting at most `waitMs` for something to happen (0: only what
    // is ready now).
    virtual void Service(int waitMs) = 0;
    // Queues one whole message; false once the link is closed.
    virtual bool Send(const std::string& bytes) = 0;
    // The oldest message received and not yet taken; false when there is none.
    virtual bool Receive(std::string& bytes) = 0;
    // Sends what is still queued, waiting at most `waitMs`: a side that leaves after its last
    // frame must not take its last inputs with it.
    virtual void Flush(int waitMs) { Service(waitMs); }
    virtual State GetState() const = 0;
    // Why the link closed (or could not open), in words; empty while it is open.
    virtual std::string CloseReason() const = 0;
};

} // namespace engine::net
