#pragma once
// Small value helpers the drawing widgets share: where content sits in a box, and the
// 0..1 values (fill amount, group alpha) that must never leave their range.
#include <string_view>

#include "engine/core/draw.hpp"

namespace engine {

struct Alignment {
    HAlign h = HAlign::Center;
    VAlign v = VAlign::Middle;
    constexpr bool operator==(const Alignment&) const = default;
    // 0, 0.5 or 1 along each axis; y is down, so the top is 0.
    float X() const;
    float Y() const;
};

// Reads an alignment name. Both families are accepted: "topLeft", "top", "topRight", "left",
// "center", "right", "bottomLeft", "bottom", "bottomRight", and "upperLeft", "upperCenter",
// "upperRight", "middleLeft", "middleCenter", "middleRight", "lowerLeft", "lowerCenter",
// "lowerRight". False (out untouched) for anything else.
bool ParseAlignment(std::string_view name, Alignment& out);
// The accepted names, for error messages.
const char* AlignmentNames();

// Clamps into 0..1; not-a-number becomes 0, so a broken animation curve hides rather than
// spills outside its box.
inline float ClampUnit(float v) {
    if (!(v >= 0)) {
        return 0;
    }
    return v > 1 ? 1 : v;
}

} // namespace engine
