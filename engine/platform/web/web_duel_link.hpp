#pragma once
// The page's link to the duel relay: the browser's WebSocket (engine/platform/web/js/
// duel_link.js) behind the duel session's link. The browser moves the bytes between animation
// frames, so servicing it waits for nothing.
#include <string>

#include "engine/net/duel_link.hpp"

namespace engine {

class WebDuelLink : public net::DuelLink {
  public:
    WebDuelLink() = default;
    ~WebDuelLink() override;
    WebDuelLink(const WebDuelLink&) = delete;
    WebDuelLink& operator=(const WebDuelLink&) = delete;

    // Starts connecting; false, with the reason, when the address is not a relay's. Whether it
    // opened shows in GetState once the browser has tried.
    bool Connect(const std::string& url, std::string& error);
    void Close();

    void Service(int waitMs) override;
    bool Send(const std::string& bytes) override;
    bool Receive(std::string& bytes) override;
    State GetState() const override;
    std::string CloseReason() const override;

  private:
    int id = 0; // the page's socket; 0: none
    std::string reason = "not connected";
};

} // namespace engine
