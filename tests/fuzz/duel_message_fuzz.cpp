// The duel's wire format on arbitrary bytes, as a relay or a player gets them from the
// network. Whatever the bytes, reading never crashes; a refusal always says why; a message
// that is read holds only what the format allows and encodes back to exactly the bytes read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/net/duel_message.hpp"
#include "tests/fuzz/fuzz_support.hpp"

using namespace engine::net;
using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DuelMessage m;
    const DuelParseResult r = ParseDuelMessage(bytes, m);
    if (r.status != DuelParse::Ok) {
        fuzz::Note("refused: " + r.reason);
        Check(!r.reason.empty(), "a message was refused without a reason");
        Check(r.status != DuelParse::OtherVersion || r.version != DuelProtocolVersion,
              "a message of this version was refused as another version's");
        return 0;
    }
    Check(size <= DuelMaxMessage, "a message longer than the limit was read");
    Check(m.version == DuelProtocolVersion, "a message of another version was read");
    Check(m.payload.size() <= DuelPayloadLimit(m.type), "a payload over its type's limit was read");
    Check(m.code.empty() || IsValidDuelCode(m.code), "a bad room code was read");
    Check(EncodeDuelMessage(m) == bytes, "a message read did not encode back to its bytes");
    if (m.type == DuelType::Error) {
        DuelError e;
        std::string words;
        ReadDuelError(m, e, words);
    }
    return 0;
}
