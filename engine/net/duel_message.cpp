/*
 * Turns duel messages into bytes and back. A message is two magic bytes, version, type, a six-byte
 * room code, a four-byte frame, a two-byte payload length and then the payload, with numbers
 * stored low byte first. ParseDuelMessage holds the rules of the format, and EncodeDuelMessage
 * passes its own output through it, so the two sides cannot disagree about what is valid. The
 * error helpers build on that pair and add the layout of an Error payload: one code byte, then
 * words.
 */
#include "engine/net/duel_message.hpp"

#include <cstdio>

namespace engine::net {

namespace {

constexpr char Magic0 = 'F';
constexpr char Magic1 = 'D';
constexpr size_t MaxErrorWords = 200;

// The bytes 2c 01 00 00 read as 300 on any machine. Each goes through uint8_t first, because a
// signed char of 0x80 or more would spread its sign over the higher bits. The caller must have
// checked that four bytes are there.
uint32_t ReadU32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t ReadU16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

// Relies on the order of the enumerators: a new type outside these two ranges is refused by the
// parser until the ranges are widened.
bool KnownType(uint8_t t) {
    return (t >= static_cast<uint8_t>(DuelType::Create) &&
            t <= static_cast<uint8_t>(DuelType::Error)) ||
           (t >= static_cast<uint8_t>(DuelType::Setup) &&
            t <= static_cast<uint8_t>(DuelType::Rematch));
}

// Whether a type carries a room code: every one but Create does, and an Error may or not.
enum class CodeRule { None, Required, Either };

CodeRule CodeRuleOf(DuelType type) {
    switch (type) {
    case DuelType::Create:
        return CodeRule::None;
    case DuelType::Error:
        return CodeRule::Either;
    default:
        return CodeRule::Required;
    }
}

// The version stays 0 when the bytes could not be recognised as a duel message at all.
DuelParseResult Refuse(DuelParse status, std::string reason, uint8_t version = 0) {
    DuelParseResult r;
    r.status = status;
    r.reason = std::move(reason);
    r.version = version;
    return r;
}

// Both values are always passed; printf ignores an argument the format does not use. Each
// placeholder must be %lu to match, and longer text is cut to fit the buffer.
std::string Format(const char* fmt, unsigned long a, unsigned long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

} // namespace

bool IsForwarded(DuelType type) {
    switch (type) {
    case DuelType::Setup:
    case DuelType::Input:
    case DuelType::StateHash:
    case DuelType::Ping:
    case DuelType::Pong:
    case DuelType::Rematch:
        return true;
    // A type that is not listed above, such as Leave or a newly added one, is not forwarded.
    default:
        return false;
    }
}

// For Paired, StateHash and Rematch the parser takes this limit as the exact size, so changing one
// of those numbers changes what a valid message is.
size_t DuelPayloadLimit(DuelType type) {
    switch (type) {
    case DuelType::Paired:
        return 1;
    case DuelType::Error:
        return 1 + MaxErrorWords;
    case DuelType::Setup:
        return 64;
    case DuelType::Input:
        return 32;
    case DuelType::StateHash:
    case DuelType::Rematch:
        return 8;
    case DuelType::Ping:
    case DuelType::Pong:
        return 8;
    default:
        // Create, Join, Created, PeerLeft and Leave carry no payload.
        return 0;
    }
}

bool IsValidDuelCode(std::string_view code) {
    if (code.size() != DuelCodeLength) {
        return false;
    }
    for (char c : code) {
        if (DuelCodeAlphabet.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

const char* DuelTypeName(DuelType type) {
    switch (type) {
    case DuelType::Create:
        return "Create";
    case DuelType::Join:
        return "Join";
    case DuelType::Created:
        return "Created";
    case DuelType::Paired:
        return "Paired";
    case DuelType::PeerLeft:
        return "PeerLeft";
    case DuelType::Error:
        return "Error";
    case DuelType::Setup:
        return "Setup";
    case DuelType::Input:
        return "Input";
    case DuelType::StateHash:
        return "StateHash";
    case DuelType::Ping:
        return "Ping";
    case DuelType::Pong:
        return "Pong";
    case DuelType::Leave:
        return "Leave";
    case DuelType::Rematch:
        return "Rematch";
    }
    // Reached only by a value that is none of the enumerators above, such as a raw byte that was
    // cast.
    return "unknown";
}

// The checks build on each other: each read of the header or payload comes after the size test
// that covers it. `out` is untouched unless the message is accepted.
DuelParseResult ParseDuelMessage(std::string_view bytes, DuelMessage& out) {
    if (bytes.size() < 3 || bytes[0] != Magic0 || bytes[1] != Magic1) {
        return Refuse(DuelParse::Malformed, "not a duel message (it does not start with \"FD\")");
    }
    const uint8_t version = static_cast<uint8_t>(bytes[2]);
    // Compared before the size and the rest of the header, so a message from another version is
    // reported as such even if its layout differs.
    if (version != DuelProtocolVersion) {
        return Refuse(
            DuelParse::OtherVersion,
            Format("this is duel protocol version %lu, the other side speaks version %lu: "
                   "update the older one",
                   DuelProtocolVersion, version),
            version);
    }
    if (bytes.size() > DuelMaxMessage) {
        return Refuse(DuelParse::Oversized,
                      Format("a message of %lu bytes is longer than the %lu a duel message may be",
                             bytes.size(), DuelMaxMessage),
                      version);
    }
    if (bytes.size() < DuelHeaderSize) {
        return Refuse(DuelParse::Malformed,
                      Format("a message of %lu bytes is shorter than the %lu-byte header",
                             bytes.size(), DuelHeaderSize),
                      version);
    }
    const uint8_t rawType = static_cast<uint8_t>(bytes[3]);
    if (!KnownType(rawType)) {
        return Refuse(DuelParse::Malformed, Format("unknown message type %lu", rawType), version);
    }
    const auto type = static_cast<DuelType>(rawType);
    const std::string_view code = bytes.substr(4, DuelCodeLength);
    // The length is given explicitly, since a view made from the literal alone would end at its
    // first zero byte and be empty.
    const bool noCode = code == std::string_view("\0\0\0\0\0\0", DuelCodeLength);
    const CodeRule rule = CodeRuleOf(type);
    if (noCode && rule == CodeRule::Required) {
        return Refuse(DuelParse::Malformed, std::string(DuelTypeName(type)) + " needs a room code",
                      version);
    }
    if (!noCode && rule == CodeRule::None) {
        return Refuse(DuelParse::Malformed, std::string(DuelTypeName(type)) + " takes no room code",
                      version);
    }
    if (!noCode && !IsValidDuelCode(code)) {
        return Refuse(DuelParse::Malformed,
                      "a room code is six letters and digits (no 0, 1, I, L or O)", version);
    }
    const uint32_t frame = ReadU32(bytes, 10);
    const size_t length = ReadU16(bytes, 14);
    // Must match exactly, so both a cut-off message and one with bytes left over are refused: 20
    // bytes in all have to announce 4. The subtraction cannot wrap, as the header size was checked
    // above.
    if (length != bytes.size() - DuelHeaderSize) {
        return Refuse(DuelParse::Malformed,
                      Format("the header says %lu payload bytes but %lu follow", length,
                             bytes.size() - DuelHeaderSize),
                      version);
    }
    const size_t limit = DuelPayloadLimit(type);
    if (length > limit) {
        return Refuse(DuelParse::Oversized,
                      std::string(DuelTypeName(type)) +
                          Format(" carries at most %lu payload bytes, not %lu", limit, length),
                      version);
    }
    if ((type == DuelType::StateHash || type == DuelType::Rematch || type == DuelType::Paired) &&
        length != limit) {
        return Refuse(DuelParse::Malformed,
                      std::string(DuelTypeName(type)) +
                          Format(" carries exactly %lu payload bytes, not %lu", limit, length),
                      version);
    }
    const std::string_view payload = bytes.substr(DuelHeaderSize);
    // The first byte exists, because Paired was just held to exactly one.
    if (type == DuelType::Paired && static_cast<uint8_t>(payload[0]) > 1) {
        return Refuse(DuelParse::Malformed, "a seat is 0 or 1", version);
    }
    if (type == DuelType::Error && length == 0) {
        return Refuse(DuelParse::Malformed, "an Error names its reason", version);
    }
    out.version = version;
    out.type = type;
    out.code = noCode ? std::string() : std::string(code);
    out.frame = frame;
    out.payload = std::string(payload);
    DuelParseResult ok;
    ok.status = DuelParse::Ok;
    ok.version = version;
    return ok;
}

// Returns an empty string when the message breaks a rule of the format, so callers have to test
// for that before sending.
std::string EncodeDuelMessage(const DuelMessage& message) {
    std::string bytes;
    bytes.reserve(DuelHeaderSize + message.payload.size());
    bytes += Magic0;
    bytes += Magic1;
    bytes += static_cast<char>(message.version);
    bytes += static_cast<char>(message.type);
    if (message.code.empty()) {
        // The parser turns these zero bytes back into an empty code.
        bytes.append(DuelCodeLength, '\0');
    } else {
        bytes += message.code;
    }
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>((message.frame >> (8 * i)) & 0xff);
    }
    const size_t n = message.payload.size();
    // Only the low 16 bits of the size are kept. A payload of 65540 bytes would announce 4, and
    // the parse below then refuses the message.
    bytes += static_cast<char>(n & 0xff);
    bytes += static_cast<char>((n >> 8) & 0xff);
    bytes += message.payload;
    DuelMessage check;
    if (ParseDuelMessage(bytes, check).status != DuelParse::Ok) {
        return std::string();
    }
    return bytes;
}

std::string EncodeDuelError(DuelError error, std::string_view words) {
    DuelMessage m;
    m.type = DuelType::Error;
    m.payload += static_cast<char>(error);
    // The cut keeps the payload within the limit of 201 bytes, so long words are shortened instead
    // of making the whole message fail.
    m.payload += words.substr(0, MaxErrorWords);
    return EncodeDuelMessage(m);
}

bool ReadDuelError(const DuelMessage& message, DuelError& error, std::string& words) {
    if (message.type != DuelType::Error || message.payload.empty()) {
        return false;
    }
    const auto e = static_cast<uint8_t>(message.payload[0]);
    // The parser checks only that an Error has a payload, not which code it starts with, so the
    // range is tested here before the cast. On false, `error` and `words` keep their old values.
    if (e < static_cast<uint8_t>(DuelError::Malformed) ||
        e > static_cast<uint8_t>(DuelError::Oversized)) {
        return false;
    }
    error = static_cast<DuelError>(e);
    words = message.payload.substr(1);
    return true;
}

} // namespace engine::net
