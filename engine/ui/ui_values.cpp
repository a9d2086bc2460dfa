/*
 * Turns alignment names into a horizontal and a vertical anchor, and anchors into fractions of a
 * box. The table holds two families of nine names for the same nine places; AlignmentNames spells
 * them out again by hand, so both must change together.
 */
#include "engine/ui/ui_values.hpp"

#include <array>

namespace engine {

namespace {

struct NamedAlignment {
    std::string_view name;
    Alignment value;
};

// The size must match the rows: a larger one would add entries with an empty name, which
// ParseAlignment("") would then match.
constexpr std::array<NamedAlignment, 18> Names{{
    {"topLeft", {HAlign::Left, VAlign::Top}},
    {"top", {HAlign::Center, VAlign::Top}},
    {"topRight", {HAlign::Right, VAlign::Top}},
    {"left", {HAlign::Left, VAlign::Middle}},
    {"center", {HAlign::Center, VAlign::Middle}},
    {"right", {HAlign::Right, VAlign::Middle}},
    {"bottomLeft", {HAlign::Left, VAlign::Bottom}},
    {"bottom", {HAlign::Center, VAlign::Bottom}},
    {"bottomRight", {HAlign::Right, VAlign::Bottom}},
    {"upperLeft", {HAlign::Left, VAlign::Top}},
    {"upperCenter", {HAlign::Center, VAlign::Top}},
    {"upperRight", {HAlign::Right, VAlign::Top}},
    {"middleLeft", {HAlign::Left, VAlign::Middle}},
    {"middleCenter", {HAlign::Center, VAlign::Middle}},
    {"middleRight", {HAlign::Right, VAlign::Middle}},
    {"lowerLeft", {HAlign::Left, VAlign::Bottom}},
    {"lowerCenter", {HAlign::Center, VAlign::Bottom}},
    {"lowerRight", {HAlign::Right, VAlign::Bottom}},
}};

} // namespace

// Whatever is neither Left nor Center gives 1, so a further HAlign value would count as Right.
float Alignment::X() const {
    return h == HAlign::Left ? 0.0f : (h == HAlign::Center ? 0.5f : 1.0f);
}

float Alignment::Y() const {
    return v == VAlign::Top ? 0.0f : (v == VAlign::Middle ? 0.5f : 1.0f);
}

// The match is exact, including case: "TopLeft" is refused.
bool ParseAlignment(std::string_view name, Alignment& out) {
    for (const NamedAlignment& n : Names) {
        if (n.name == name) {
            out = n.value;
            return true;
        }
    }
    return false;
}

const char* AlignmentNames() {
    return "topLeft, top, topRight, left, center, right, bottomLeft, bottom, bottomRight "
           "(or upperLeft, upperCenter, upperRight, middleLeft, middleCenter, middleRight, "
           "lowerLeft, lowerCenter, lowerRight)";
}

} // namespace engine
