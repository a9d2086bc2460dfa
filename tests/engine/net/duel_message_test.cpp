// The duel's wire format: a table of messages that parse and of bytes that must not, each with
// the reason it is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/duel_message.hpp"

using namespace engine::net;

namespace {

// A frame by hand, so that the bad ones can be as bad as they like.
std::string Frame(uint8_t version, uint8_t type, std::string code, uint32_t frame,
                  const std::string& payload, int lengthField = -1) {
    // Field order: two magic letters, version, type, room code, frame number, payload length,
    // payload. With a six-character code the header is 16 bytes, so the cut to 12 in the "cut
    // header" case ends inside the frame number.
    std::string b = "FD";
    b += static_cast<char>(version);
    b += static_cast<char>(type);
    // Pads a short code with zero bytes and cuts a long one, so the fields after it keep their
    // offsets. An empty code becomes all zeros, which is how a message without a room travels.
    code.resize(DuelCodeLength, '\0');
    b += code;
    for (int i = 0; i < 4; ++i) {
        // Low byte first: 0xfffffffe goes out as fe ff ff ff.
        b += static_cast<char>((frame >> (8 * i)) & 0xff);
    }
    // A negative lengthField means the payload's true size. Any other value is written as given,
    // so "ab" with 5 claims five bytes while two follow. Only 16 bits are sent, which makes 65535
    // the largest claim that survives.
    const unsigned n = lengthField >= 0 ? static_cast<unsigned>(lengthField) : payload.size();
    b += static_cast<char>(n & 0xff);
    b += static_cast<char>((n >> 8) & 0xff);
    return b + payload;
}

constexpr uint8_t V = DuelProtocolVersion;

// Frame takes the type as a raw byte so that the tables can also pass numbers such as 99 that no
// DuelType is expected to have.
uint8_t T(DuelType t) {
    return static_cast<uint8_t>(t);
}

} // namespace

TEST(DuelMessage, GoodMessagesParseAndEncodeBackToTheSameBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        DuelType type;
        std::string code;
        uint32_t frame;
        std::string payload;
    };
    // Payloads with a zero byte are built with an explicit length, because a std::string made from
    // a plain literal would stop at the zero. The 32-byte input sits exactly at its limit; its
    // partner with 33 bytes is in the table of refusals.
    const std::vector<Case> cases = {
        {"create", Frame(V, T(DuelType::Create), "", 0, ""), DuelType::Create, "", 0, ""},
        {"join", Frame(V, T(DuelType::Join), "ABC234", 0, ""), DuelType::Join, "ABC234", 0, ""},
        {"created", Frame(V, T(DuelType::Created), "ZZ9988", 0, ""), DuelType::Created, "ZZ9988", 0,
         ""},
        {"paired seat 1", Frame(V, T(DuelType::Paired), "ABC234", 0, "\1"), DuelType::Paired,
         "ABC234", 0, "\1"},
        {"input at a big frame",
         Frame(V, T(DuelType::Input), "ABC234", 0xfffffffe, std::string("\x03\x00", 2)),
         DuelType::Input, "ABC234", 0xfffffffe, std::string("\x03\x00", 2)},
        {"input of 32 bytes", Frame(V, T(DuelType::Input), "ABC234", 7, std::string(32, 'x')),
         DuelType::Input, "ABC234", 7, std::string(32, 'x')},
        {"hash", Frame(V, T(DuelType::StateHash), "ABC234", 60, "12345678"), DuelType::StateHash,
         "ABC234", 60, "12345678"},
        {"setup of 64 bytes", Frame(V, T(DuelType::Setup), "ABC234", 0, std::string(64, '\0')),
         DuelType::Setup, "ABC234", 0, std::string(64, '\0')},
        {"ping", Frame(V, T(DuelType::Ping), "ABC234", 3, "t"), DuelType::Ping, "ABC234", 3, "t"},
        {"error without a room", Frame(V, T(DuelType::Error), "", 0, "\3no such duel"),
         DuelType::Error, "", 0, "\3no such duel"},
        {"leave", Frame(V, T(DuelType::Leave), "ABC234", 0, ""), DuelType::Leave, "ABC234", 0, ""},
        {"rematch", Frame(V, T(DuelType::Rematch), "ABC234", 2, "87654321"), DuelType::Rematch,
         "ABC234", 2, "87654321"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DuelMessage m;
        const DuelParseResult r = ParseDuelMessage(c.bytes, m);
        // A failed ASSERT leaves the whole test, so later rows do not run; the fields of m are
        // compared only after a successful parse.
        ASSERT_EQ(r.status, DuelParse::Ok) << r.reason;
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.code, c.code);
        EXPECT_EQ(m.frame, c.frame);
        EXPECT_EQ(m.payload, c.payload);
        // Compares whole frames, so the magic, version, length field and zero padding of an empty
        // code must be reproduced too, not only the fields checked above.
        EXPECT_EQ(EncodeDuelMessage(m), c.bytes);
    }
}

TEST(DuelMessage, BadBytesAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        std::string bytes;
        DuelParse status;
        // A fragment that must occur somewhere in the reason; the wording around it is free to
        // change.
        std::string reasonHas;
    };
    // Several rows pin the order of the checks. Version 0 with 900 bytes is OtherVersion, so
    // version comes before size. An input of 300 bytes meets the general limit ("longer than"),
    // while one of 33 meets the limit of its own type ("at most 32"). A length field of 65535 with
    // no payload is Malformed, not Oversized: that status goes by the bytes that arrived, not by
    // the claim.
    const std::vector<Case> cases = {
        {"nothing", "", DuelParse::Malformed, "does not start"},
        {"text", "hello, relay", DuelParse::Malformed, "does not start"},
        {"json", "{\"type\":\"join\"}", DuelParse::Malformed, "does not start"},
        {"magic only", "FD", DuelParse::Malformed, "does not start"},
        {"the version before", Frame(V - 1, T(DuelType::Join), "ABC234", 0, ""),
         DuelParse::OtherVersion, "speaks version " + std::to_string(V - 1)},
        {"a later version", Frame(V + 1, T(DuelType::Join), "ABC234", 0, ""),
         DuelParse::OtherVersion, "speaks version " + std::to_string(V + 1)},
        {"version 0, and long", Frame(0, T(DuelType::Join), "ABC234", 0, std::string(900, 'x')),
         DuelParse::OtherVersion, "version 0"},
        {"cut header", Frame(V, T(DuelType::Join), "ABC234", 0, "").substr(0, 12),
         DuelParse::Malformed, "shorter than"},
        {"longer than any message",
         Frame(V, T(DuelType::Input), "ABC234", 0, std::string(300, 'x')), DuelParse::Oversized,
         "longer than"},
        {"input over its limit", Frame(V, T(DuelType::Input), "ABC234", 0, std::string(33, 'x')),
         DuelParse::Oversized, "at most 32"},
        {"create with a payload", Frame(V, T(DuelType::Create), "", 0, "x"), DuelParse::Oversized,
         "at most 0"},
        {"short hash", Frame(V, T(DuelType::StateHash), "ABC234", 0, "1234"), DuelParse::Malformed,
         "exactly 8"},
        {"rematch without the match's hash", Frame(V, T(DuelType::Rematch), "ABC234", 2, ""),
         DuelParse::Malformed, "exactly 8"},
        {"rematch without a room", Frame(V, T(DuelType::Rematch), "", 2, "87654321"),
         DuelParse::Malformed, "needs a room code"},
        {"unknown type", Frame(V, 99, "ABC234", 0, ""), DuelParse::Malformed, "unknown"},
        {"type zero", Frame(V, 0, "ABC234", 0, ""), DuelParse::Malformed, "unknown"},
        {"join without a code", Frame(V, T(DuelType::Join), "", 0, ""), DuelParse::Malformed,
         "needs a room code"},
        {"create with a code", Frame(V, T(DuelType::Create), "ABC234", 0, ""), DuelParse::Malformed,
         "takes no room code"},
        {"lower-case code", Frame(V, T(DuelType::Join), "abc234", 0, ""), DuelParse::Malformed,
         "six letters"},
        {"code with an O", Frame(V, T(DuelType::Join), "ABCO34", 0, ""), DuelParse::Malformed,
         "six letters"},
        {"code cut short", Frame(V, T(DuelType::Join), std::string("ABC\0\0\0", 6), 0, ""),
         DuelParse::Malformed, "six letters"},
        {"length says more", Frame(V, T(DuelType::Input), "ABC234", 0, "ab", 5),
         DuelParse::Malformed, "says 5"},
        {"length says less", Frame(V, T(DuelType::Input), "ABC234", 0, "abcd", 1),
         DuelParse::Malformed, "says 1"},
        {"length near 64k", Frame(V, T(DuelType::Input), "ABC234", 0, "", 65535),
         DuelParse::Malformed, "says 65535"},
        {"seat 2", Frame(V, T(DuelType::Paired), "ABC234", 0, "\2"), DuelParse::Malformed, "seat"},
        {"empty error", Frame(V, T(DuelType::Error), "", 0, ""), DuelParse::Malformed, "reason"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DuelMessage m;
        // A marker that no valid code could equal: if it survives, the refused parse did not write
        // the code into the caller's message.
        m.code = "untouched";
        const DuelParseResult r = ParseDuelMessage(c.bytes, m);
        // EXPECT, not ASSERT, so one wrong row does not hide the results of the rows after it.
        EXPECT_EQ(r.status, c.status) << r.reason;
        EXPECT_NE(r.reason.find(c.reasonHas), std::string::npos) << r.reason;
        EXPECT_EQ(m.code, "untouched");
    }
}

TEST(DuelMessage, AnotherVersionIsNamedInTheReason) {
    DuelMessage m;
    const DuelParseResult r = ParseDuelMessage(Frame(7, 200, "??", 0, "whatever"), m);
    EXPECT_EQ(r.status, DuelParse::OtherVersion);
    EXPECT_EQ(r.version, 7);
    // The reason has to name both versions, the one spoken here and the one received.
    EXPECT_NE(r.reason.find("version " + std::to_string(DuelProtocolVersion)), std::string::npos)
        << r.reason;
    EXPECT_NE(r.reason.find("version 7"), std::string::npos) << r.reason;
}

TEST(DuelMessage, InvalidMessagesDoNotEncode) {
    DuelMessage tooLong;
    tooLong.type = DuelType::Input;
    tooLong.code = "ABC234";
    // One byte over the 32 an input may carry. The encoder applies the limits as well, and an
    // empty string is its sign of failure, so callers have to check for it before sending.
    tooLong.payload.assign(33, 'x');
    EXPECT_EQ(EncodeDuelMessage(tooLong), "");
    DuelMessage badCode;
    badCode.type = DuelType::Join;
    badCode.code = "ABC";
    EXPECT_EQ(EncodeDuelMessage(badCode), "");
}

TEST(DuelMessage, ErrorsCarryTheirKindAndWordsCutToTheLimit) {
    DuelMessage m;
    // Words that are too long are cut rather than refused; otherwise the encoder would return an
    // empty string and this parse would fail.
    ASSERT_EQ(
        ParseDuelMessage(EncodeDuelError(DuelError::RoomFull, std::string(500, 'w')), m).status,
        DuelParse::Ok);
    // Left unset until ReadDuelError succeeds, hence the ASSERT before e is compared.
    DuelError e;
    std::string words;
    ASSERT_TRUE(ReadDuelError(m, e, words));
    EXPECT_EQ(e, DuelError::RoomFull);
    // One byte of the payload limit goes to the kind, which comes before the words.
    EXPECT_EQ(words.size(), DuelPayloadLimit(DuelType::Error) - 1);
    // The hex escape ends at the question mark, so this is kind byte 99 followed by "?". The
    // message still has type Error, so the refusal has to come from the kind.
    m.payload = "\x63?";
    EXPECT_FALSE(ReadDuelError(m, e, words));
}

TEST(DuelMessage, CodesUseTheAlphabetOnly) {
    EXPECT_TRUE(IsValidDuelCode("ABC234"));
    EXPECT_TRUE(IsValidDuelCode("ZZZZZZ"));
    // Wrong lengths (0, 5 and 7), then six-character codes with one character outside the
    // alphabet: I, L, 0, 1 and a space, and last lower case. The letter O is covered by the table
    // of refused bytes.
    for (const char* bad :
         {"", "ABC23", "ABC2345", "ABC23I", "ABC23L", "ABC230", "ABC231", "ABC 23", "abc234"}) {
        EXPECT_FALSE(IsValidDuelCode(bad)) << bad;
    }
}
