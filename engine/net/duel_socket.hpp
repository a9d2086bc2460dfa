#pragma once
// The desktop's link to the duel relay: a WebSocket client on libwebsockets, serviced from the
// caller's loop (no thread of its own). Built with the relay, where libwebsockets is found.
#include <memory>
#include <string>

#include "engine/net/duel_address.hpp"
#include "engine/net/duel_link.hpp"

namespace engine::net {

class DuelSocket : public DuelLink {
  public:
    DuelSocket();
    ~DuelSocket() override;
    DuelSocket(const DuelSocket&) = delete;
    DuelSocket& operator=(const DuelSocket&) = delete;

    // Starts connecting; false, with the reason, when the address is not one or no
    // connection can be attempted. Whether it opened shows in GetState after Service.
    bool Connect(const std::string& url, std::string& error);
    // Closes the connection at once (what is queued is dropped).
    void Close();

    void Service(int waitMs) override;
    bool Send(const std::string& bytes) override;
    bool Receive(std::string& bytes) override;
    void Flush(int waitMs) override;
    State GetState() const override;
    std::string CloseReason() const override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

} // namespace engine::net
