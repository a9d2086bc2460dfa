#pragma once
// The duel's wire format: every message between a player and the duel relay is one binary
// WebSocket message holding one frame of this form, all numbers little-endian:
//
//   offset  size  field
//   0       2     magic "FD"
//   2       1     protocol version (DuelProtocolVersion)
//   3       1     type (DuelType)
//   4       6     room code: six characters of DuelCodeAlphabet, or six zero bytes for none
//   10      4     frame number (what the frame applies to: an input's frame, a ping's sequence)
//   14      2     payload length
//   16      n     payload, at most the type's limit (DuelPayloadLimit)
//
// The first three bytes keep their meaning in every version, so that either side can tell a
// peer of another version that it is one, in words, before anything else is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::net {

// 2: Rematch, the match after a finished one agreed by both players.
inline constexpr uint8_t DuelProtocolVersion = 2;
inline constexpr size_t DuelHeaderSize = 16;
inline constexpr size_t DuelCodeLength = 6;
inline constexpr size_t DuelMaxPayload = 240;
inline constexpr size_t DuelMaxMessage = DuelHeaderSize + DuelMaxPayload;
// No 0/O, 1/I/L: a code read aloud or typed from a phone is read right.
inline constexpr std::string_view DuelCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

enum class DuelType : uint8_t {
    // player -> relay
    Create = 1, // open a room; no code, no payload
    Join = 2,   // enter the room of the code; no payload
    // relay -> player
    Created = 3,  // the new room's code; no payload
    Paired = 4,   // both players are in; payload: one byte, this player's seat (0 made the room)
    PeerLeft = 5, // the other player left or vanished; the room is closed
    Error = 6,    // payload: one byte DuelError, then the reason in words
    // player -> relay -> the other player, as they are
    Setup = 16,     // the match's seed and choices, up to 64 bytes
    Input = 17,     // one player's input for the frame, up to 32 bytes
    StateHash = 18, // the match state's hash at the frame, exactly 8 bytes
    Ping = 19,      // frame = sequence, up to 8 bytes
    Pong = 20,      // the ping's sequence and payload back
    Leave = 21,     // the sender leaves the room; no payload
    // The sender's player wants another match after the one that finished: frame = the number
    // of the match asked for (2 after the first), payload: the finished match's final state
    // hash, exactly 8 bytes. Both sides start it once each has asked.
    Rematch = 22,
};

// Why the relay refused something or closed a room, as the Error payload's first byte.
enum class DuelError : uint8_t {
    Malformed = 1,      // not a frame of this format
    Version = 2,        // a frame of another protocol version
    UnknownCode = 3,    // no room has this code
    ExpiredCode = 4,    // the room of this code has closed
    RoomFull = 5,       // the room already has two players
    RelayFull = 6,      // the relay has as many rooms or players as it takes
    TooFast = 7,        // more messages than the relay takes per second
    Idle = 8,           // the room was left without a message for too long
    NotInRoom = 9,      // a message for the other player before being paired
    AlreadyInRoom = 10, // Create or Join while in a room
    Oversized = 11      // a message longer than a duel message may be
};

struct DuelMessage {
    uint8_t version = DuelProtocolVersion;
    DuelType type = DuelType::Ping;
    std::string code; // empty, or DuelCodeLength characters of the alphabet
    uint32_t frame = 0;
    std::string payload;
};

enum class DuelParse { Ok, Malformed, Oversized, OtherVersion };

struct DuelParseResult {
    DuelParse status = DuelParse::Malformed;
    std::string reason;  // words for a log line or an Error message; empty when Ok
    uint8_t version = 0; // the frame's version when its first bytes were readable
};

// True for a type that the relay forwards from one player to the other.
bool IsForwarded(DuelType type);
// The payload limit of a type; for StateHash also the exact size. Zero for an unknown type.
size_t DuelPayloadLimit(DuelType type);
bool IsValidDuelCode(std::string_view code);
const char* DuelTypeName(DuelType type);

// Reads one whole message. Anything longer than DuelMaxMessage, shorter than its header, of
// another version or with a field out of bounds is refused with the reason in words; `out` is
// only written when the result is Ok.
DuelParseResult ParseDuelMessage(std::string_view bytes, DuelMessage& out);

// The bytes of a message. The message must be valid (EncodeDuelMessage of a message that would
// not parse returns an empty string).
std::string EncodeDuelMessage(const DuelMessage& message);

// Shorthands for the messages a relay sends.
std::string EncodeDuelError(DuelError error, std::string_view words);
// Reads an Error message's payload back; false when it holds no known error.
bool ReadDuelError(const DuelMessage& message, DuelError& error, std::string& words);

} // namespace engine::net
