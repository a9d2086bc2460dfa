#include "engine/net/duel_address.hpp"

#include <cerrno>
#include <cstdlib>

namespace engine::net {

bool ParseRelayAddress(const std::string& url, std::string& host, int& port, std::string& path,
                       std::string& error) {
    const std::string scheme = "ws://";
    if (url.rfind("wss://", 0) == 0) {
        error = "wss:// is not built in; give the relay's ws:// address (a TLS proxy in front "
                "of the relay serves wss:// to browsers)";
        return false;
    }
    if (url.rfind(scheme, 0) != 0) {
        error = "a relay address looks like ws://127.0.0.1:8765, not \"" + url + "\"";
        return false;
    }
    const std::string rest = url.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    path = slash == std::string::npos ? "/" : rest.substr(slash);
    // The last colon, so that "[::1]:8765" splits into "[::1]" and "8765".
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon == 0 || authority.size() > 255) {
        error = "a relay address needs a host and a port, like ws://127.0.0.1:8765";
        return false;
    }
    host = authority.substr(0, colon);
    const std::string digits = authority.substr(colon + 1);
    char* end = nullptr;
    errno = 0;
    const long p = std::strtol(digits.c_str(), &end, 10);
    // strtol reports overflow only through errno, hence the reset above, and stops quietly at the
    // first non-digit, so "80x" is caught by `end`.
    if (digits.empty() || errno != 0 || *end != '\0' || p < 1 || p > 65535) {
        error = "the relay's port must be a number from 1 to 65535, not \"" + digits + "\"";
        return false;
    }
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '[' || c == ']' ||
                        c == ':';
        if (!ok) {
            error = "the relay's host \"" + host + "\" is not a host name or an address";
            return false;
        }
    }
    // Brackets only separate an IPv6 address from its port; the host is handed on without them.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    port = static_cast<int>(p);
    return true;
}

} // namespace engine::net
