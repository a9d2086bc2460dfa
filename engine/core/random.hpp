#pragma once
// The one seedable random source. Integers come from a half-open range [a, b), reals from a
// closed range [a, b]. xoshiro128** so that 32-bit and 64-bit builds draw the same numbers.
#include <cstdint>

namespace engine {

class Random {
  public:
    explicit Random(uint32_t seed = 1) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t NextU32();
    // [a, b); returns a when b <= a.
    int Range(int a, int b);
    // [a, b], inclusive of both ends.
    float Range(float a, float b);
    // [0, 1]
    float Value() { return Range(0.0f, 1.0f); }

  private:
    uint32_t s[4] = {};
};

} // namespace engine
