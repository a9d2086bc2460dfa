#pragma once
// The relay's address as a player gives it: read the same by the desktop's link and the page's.
#include <string>

namespace engine::net {

// Reads "ws://HOST:PORT" (a path after it is allowed); false, with the reason in words, for
// anything else (wss:// is not built in: run the relay behind a TLS proxy for that).
bool ParseRelayAddress(const std::string& url, std::string& host, int& port, std::string& path,
                       std::string& error);

} // namespace engine::net
