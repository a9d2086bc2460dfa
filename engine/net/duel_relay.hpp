#pragma once
// The duel relay: `flinch --serve-duels --port N`. Pairs two players by a short room code and
// passes their messages (engine/net/duel_message.hpp) from one to the other over WebSocket. It
// holds no game state: a room is a code and two connections. Everything a player sends is
// bounded (message size, messages per second) and validated before it is passed on; a room
// without a message for a while is closed, and so is the connection of a player who breaks the
// rules, with the reason in an Error message first.
#include <atomic>
#include <memory>
#include <string>

namespace engine::net {

struct RelayOptions {
    std::string host = "127.0.0.1";
    int port = -1;
    int maxRooms = 1000;
    int idleSeconds = 120;        // a room, or a player in none, is closed after this long silent
    int messagesPerSecond = 120;  // per player, with bursts of twice as many
    int expiredCodeSeconds = 600; // how long a closed room's code is still known as expired
    // A player heard from neither by a message nor by the answer to a WebSocket ping this
    // long (pinged after a third of it) is let go: a phone that dropped off the network or a
    // frozen program sends no close, and without this its room would wait for idleSeconds.
    int silentSeconds = 15;
};

// Reads --serve-duels, --port N (required, 0 for any free port), --host ADDRESS, --max-rooms N,
// --idle-seconds N, --silent-seconds N and --messages-per-second N. False, with the reason, for
// anything else.
bool ParseRelayOptions(int argc, char** argv, RelayOptions& options, std::string& error);
std::string RelayUsage(const char* program);

class DuelRelay {
  public:
    explicit DuelRelay(RelayOptions options);
    ~DuelRelay();
    DuelRelay(const DuelRelay&) = delete;
    DuelRelay& operator=(const DuelRelay&) = delete;

    // Opens the listening socket; false, with the reason, when it cannot.
    bool Start(std::string& error);
    // The port listened on (the one picked when asked for port 0); valid after Start.
    int Port() const;
    // Serves until Stop (from any thread) or until *stopFlag, checked twice a second, is set.
    void Run(const std::atomic<bool>* stopFlag = nullptr);
    void Stop();

    // Counts for tests and the log: rooms open, players connected.
    int RoomCount() const;
    int ConnectionCount() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// The relay as the binary runs it: parses the command line, serves until SIGINT or SIGTERM.
int RunRelayMain(int argc, char** argv);

} // namespace engine::net
