/*
 * Turns a device's events into compact byte records and back. Encoding drains the caller's queue
 * from the front, one whole record at a time, and leaves what does not fit for a later call.
 * Decoding walks the bytes by each record's own length, checks it before reading it, and gives the
 * seat's fingers their match ids. Nothing is kept here between calls: the queue and the event list
 * belong to the caller.
 */
#include "game/online/duel_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/net/duel_session.hpp"

namespace game::online {

namespace {

// These values are the first byte of each record, so both devices must agree on them; renumbering
// one breaks play with a build that has the old number.
enum Record : uint8_t {
    FingerDown = 1,
    FingerUp = 2,
    KeyDown = 3,
    KeyUp = 4,
    Pause = 5,
    Resume = 6
};

// Kind, finger and two 16-bit coordinates: 1 + 1 + 2 + 2.
constexpr size_t PointerBytes = 6;
constexpr size_t MaxKeyLength = 15;
constexpr int FingersPerSeat = 10;

// Rounds to the nearest unit, halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and
// infinity have no integer to round to, so they become 0.
int16_t Whole(float v) {
    if (!std::isfinite(v)) {
        return 0;
    }
    // Clamped before the cast, so 40000 becomes 32767 instead of wrapping to a negative place.
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

// Low byte first whatever the machine's own order: -2 is 0xfffe and goes out as fe, ff.
void PutI16(std::string& b, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    b += static_cast<char>(u & 0xff);
    b += static_cast<char>(u >> 8);
}

// The caller has checked that both bytes exist. Each goes through uint8_t first, because a
// negative char would otherwise spread its sign over the other byte.
int16_t GetI16(std::string_view b, size_t at) {
    const auto u =
        static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    return static_cast<int16_t>(u);
}

// The record of an event, empty for one the duel does not carry.
std::string RecordOf(const engine::PlatformEvent& e) {
    using Type = engine::PlatformEvent::Type;
    std::string r;
    switch (e.type) {
    case Type::PointerDown:
    case Type::PointerUp: {
        const int id = e.pointerId >= engine::FirstFingerId ? e.pointerId - engine::FirstFingerId
                                                            : e.pointerId;
        r += static_cast<char>(e.type == Type::PointerDown ? FingerDown : FingerUp);
        // The double remainder keeps negative ids in 0..9 too: 13 gives 3, and -1 gives -1, then
        // 9. The decoder refuses a whole frame for a finger outside that range.
        r += static_cast<char>(((id % FingersPerSeat) + FingersPerSeat) % FingersPerSeat);
        PutI16(r, Whole(e.position.x));
        PutI16(r, Whole(e.position.y));
        return r;
    }
    case Type::KeyDown:
    case Type::KeyUp: {
        // Bounded by the array, so a key that fills it without a terminator is not read past its
        // end.
        const size_t n = strnlen(e.key, sizeof e.key);
        // Such a key is dropped whole, not shortened: a cut name could mean another key, and the
        // decoder refuses these lengths.
        if (n == 0 || n > MaxKeyLength) {
            return r;
        }
        r += static_cast<char>(e.type == Type::KeyDown ? KeyDown : KeyUp);
        r += static_cast<char>(n);
        r.append(e.key, n);
        return r;
    }
    case Type::Pause:
        r += static_cast<char>(Pause);
        return r;
    case Type::Resume:
        r += static_cast<char>(Resume);
        return r;
    default:
        return r;
    }
}

} // namespace

// Finger 3 is FirstFingerId + 3 for seat 0 and FirstFingerId + 13 for seat 1.
int SeatFingerId(int seat, int finger) {
    return engine::FirstFingerId + (seat == 1 ? FingersPerSeat : 0) + finger;
}

std::string EncodeSeatInput(std::deque<engine::PlatformEvent>& pending) {
    std::string out;
    while (!pending.empty()) {
        const std::string r = RecordOf(pending.front());
        // Tested before the pop, so a record is never split and the order holds. An empty record
        // always passes and is simply popped. The limit must be at least 17 bytes, the longest key
        // record, or such a key would block the queue for good.
        if (out.size() + r.size() > engine::net::DuelMaxInput) {
            break; // the next frame takes it
        }
        out += r;
        pending.pop_front();
    }
    return out;
}

bool DecodeSeatInput(std::string_view b, int seat, std::vector<engine::PlatformEvent>& out,
                     std::string& error) {
    using Type = engine::PlatformEvent::Type;
    // Collected apart from `out`, so a bad record late in the input leaves the caller's list
    // untouched.
    std::vector<engine::PlatformEvent> events;
    size_t at = 0;
    while (at < b.size()) {
        const auto kind = static_cast<uint8_t>(b[at]);
        switch (kind) {
        case FingerDown:
        case FingerUp: {
            if (at + PointerBytes > b.size()) {
                error = "a finger record cut short";
                return false;
            }
            const int finger = static_cast<uint8_t>(b[at + 1]);
            if (finger >= FingersPerSeat) {
                error = "finger " + std::to_string(finger) + " of at most " +
                        std::to_string(FingersPerSeat);
                return false;
            }
            const engine::Vec2 p{static_cast<float>(GetI16(b, at + 2)),
                                 static_cast<float>(GetI16(b, at + 4))};
            events.push_back(engine::PlatformEvent::Pointer(kind == FingerDown ? Type::PointerDown
                                                                               : Type::PointerUp,
                                                            SeatFingerId(seat, finger), p));
            at += PointerBytes;
            break;
        }
        case KeyDown:
        case KeyUp: {
            if (at + 2 > b.size()) {
                error = "a key record cut short";
                return false;
            }
            const size_t n = static_cast<uint8_t>(b[at + 1]);
            // The length byte comes from the other device, so it is checked against the bytes left
            // before the name is cut out. "KeyA" has n = 4 and takes 6 bytes in all.
            if (n == 0 || n > MaxKeyLength || at + 2 + n > b.size()) {
                error = "a key record of " + std::to_string(n) + " characters";
                return false;
            }
            const std::string_view code = b.substr(at + 2, n);
            for (char c : code) {
                const bool ok =
                    (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
                if (!ok) {
                    error = "a key code with a character other than a letter or a digit";
                    return false;
                }
            }
            events.push_back(
                engine::PlatformEvent::Key(kind == KeyDown ? Type::KeyDown : Type::KeyUp, code));
            at += 2 + n;
            break;
        }
        case Pause:
        case Resume:
            events.push_back(
                engine::PlatformEvent::Simple(kind == Pause ? Type::Pause : Type::Resume));
            at += 1;
            break;
        default:
            error = "an input record of unknown kind " + std::to_string(kind);
            return false;
        }
    }
    out.insert(out.end(), events.begin(), events.end());
    return true;
}

} // namespace game::online
