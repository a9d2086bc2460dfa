/*
 * Gives a seedable generator of 32-bit numbers: Seed expands one number into the four state words,
 * NextU32 advances them, and both Range overloads draw through NextU32, so integer and real draws
 * move one shared sequence.
 */
#include "engine/core/random.hpp"

namespace engine {

namespace {
uint32_t Rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}
uint32_t SplitMix(uint32_t& z) {
    z += 0x9e3779b9u;
    uint32_t r = z;
    r = (r ^ (r >> 16)) * 0x85ebca6bu;
    r = (r ^ (r >> 13)) * 0xc2b2ae35u;
    return r ^ (r >> 16);
}
} // namespace

void Random::Seed(uint32_t seed) {
    uint32_t z = seed;
    for (auto& word : s) {
        word = SplitMix(z);
    }
    // An all-zero state would stay zero under the xors, shifts and rotations, and NextU32 would
    // then return 0 forever.
    if ((s[0] | s[1] | s[2] | s[3]) == 0) {
        s[0] = 1;
    }
}

uint32_t Random::NextU32() {
    uint32_t result = Rotl(s[1] * 5, 7) * 9;
    uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 11);
    return result;
}

int Random::Range(int a, int b) {
    if (b <= a) {
        return a;
    }
    // Widening to 64 bits keeps b - a from overflowing int. For a span of 10, limit is 4294967290,
    // and the six draws from there up are repeated.
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
    // Rejection sampling keeps every value equally likely.
    uint32_t limit = UINT32_MAX - UINT32_MAX % span;
    uint32_t r;
    do {
        r = NextU32();
    } while (r >= limit);
    return static_cast<int>(a + static_cast<int64_t>(r % span));
}

float Random::Range(float a, float b) {
    // 24 random bits over [0, 2^24] inclusive so both ends can come up.
    uint32_t r = NextU32() % ((1u << 24) + 1);
    float t = static_cast<float>(r) / static_cast<float>(1u << 24);
    return a + (b - a) * t;
}

} // namespace engine
