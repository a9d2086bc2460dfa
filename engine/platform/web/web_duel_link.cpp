/*
 * Carries duel messages over a socket that the page owns, reached through the imported C functions
 * and an integer id. Connect obtains the id, Send and Receive copy bytes across, and GetState and
 * CloseReason ask the page afresh while the id is nonzero. After Close has zeroed the id, the
 * stored reason answers instead.
 */
#include "engine/platform/web/web_duel_link.hpp"

#include "engine/net/duel_address.hpp"
#include "engine/net/duel_message.hpp"

// The page side, in engine/platform/web/js/duel_link.js.
extern "C" {
int flinch_duel_open(const char* url);
int flinch_duel_state(int id);
int flinch_duel_send(int id, const char* data, int length);
int flinch_duel_next_length(int id);
void flinch_duel_take(int id, char* out);
int flinch_duel_reason_length(int id);
void flinch_duel_reason_read(int id, char* out, int bytes);
void flinch_duel_close(int id);
}

namespace engine {

WebDuelLink::~WebDuelLink() {
    Close();
}

bool WebDuelLink::Connect(const std::string& url, std::string& error) {
    // Dropping the old socket before parsing means a rejected address leaves id at 0, with the
    // parse error as the close reason.
    Close();
    std::string host, path;
    int port = 0;
    if (!net::ParseRelayAddress(url, host, port, path, error)) {
        reason = error;
        return false;
    }
    id = flinch_duel_open(url.c_str());
    reason.clear();
    return true;
}

void WebDuelLink::Close() {
    if (id != 0) {
        // The reason must be fetched before the id goes: CloseReason asks the page only while id
        // is nonzero and the state is 2.
        if (flinch_duel_state(id) != 2) {
            reason = "closed";
        } else {
            reason = CloseReason();
        }
        flinch_duel_close(id);
        id = 0;
    }
}

void WebDuelLink::Service(int) {}

bool WebDuelLink::Send(const std::string& bytes) {
    if (id == 0 || bytes.size() > net::DuelMaxMessage) {
        return false;
    }
    return flinch_duel_send(id, bytes.data(), static_cast<int>(bytes.size())) != 0;
}

bool WebDuelLink::Receive(std::string& bytes) {
    // Zero is a real, empty message and returns true; only a negative length returns false.
    const int length = id != 0 ? flinch_duel_next_length(id) : -1;
    if (length < 0) {
        return false;
    }
    bytes.assign(static_cast<size_t>(length), '\0');
    flinch_duel_take(id, bytes.data());
    return true;
}

net::DuelLink::State WebDuelLink::GetState() const {
    if (id == 0) {
        return State::Closed;
    }
    switch (flinch_duel_state(id)) {
    case 0:
        return State::Connecting;
    case 1:
        return State::Open;
    default:
        return State::Closed;
    }
}

std::string WebDuelLink::CloseReason() const {
    if (id == 0) {
        return reason;
    }
    if (flinch_duel_state(id) != 2) {
        return std::string();
    }
    // A 5-byte reason gets a 6-byte buffer, and the surplus byte is trimmed afterwards.
    std::string words(static_cast<size_t>(flinch_duel_reason_length(id)) + 1, '\0');
    flinch_duel_reason_read(id, words.data(), static_cast<int>(words.size()));
    words.resize(words.size() - 1);
    return words;
}

} // namespace engine
