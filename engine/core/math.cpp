/*
 * Packs colours into 32 bits and converts between degrees and affine rotations.
 */
#include "engine/core/math.hpp"

namespace engine {

namespace {
uint32_t Channel(float v) {
    // Adding 0.5 makes the cast round: 0.5 gives 128.
    return static_cast<uint32_t>(Clamp01(v) * 255.0f + 0.5f);
}
} // namespace

uint32_t Color::Packed() const {
    return (Channel(r) << 24) | (Channel(g) << 16) | (Channel(b) << 8) | Channel(a);
}

Affine Affine::Rotate(float degrees) {
    float rad = degrees * 3.14159265358979f / 180.0f;
    float cs = std::cos(rad), sn = std::sin(rad);
    return {cs, sn, -sn, cs, 0, 0};
}

float Affine::RotationDegrees() const {
    // Lies within -180..180, so Rotate(270) reads back as about -90.
    return std::atan2(b, a) * 180.0f / 3.14159265358979f;
}

} // namespace engine
