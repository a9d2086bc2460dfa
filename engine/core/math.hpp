/*
 * Plain value types and small inline helpers for vectors, colours and 2D transforms.
 * Default-constructed values are neutral ones: zero vectors, opaque white, the identity transform.
 * Arithmetic returns new values and leaves its operands alone.
 */
#pragma once
// Small value types shared by every engine layer. Screen space is y-down: the reference
// layout is 1080 x 1920 with its origin at the top left.
#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
    // Exact float comparison, with no tolerance: results reached by different arithmetic may
    // differ in the last bit.
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // t isn't clamped, so values outside 0..1 go past the end points.
    static Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
    static float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    static Color Lerp(Color x, Color y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t};
    }
    // 0xRRGGBBAA packed, 8 bits a channel, rounded and clamped.
    uint32_t Packed() const;
};

inline float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// A 2D affine transform: [a c e; b d f]. Maps local points to screen points.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // The right operand applies first: (A * B).Apply(p) equals A.Apply(B.Apply(p)) up to rounding.
    // Translate by 10 times Scale by 2 sends x = 1 to 12; the other order gives 22.
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,     a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
    }
    Affine Inverse() const {
        float det = a * d - b * c;
        // A flattened transform, such as a scale of 0 on one axis, has no inverse; the identity
        // comes back and the division by zero is avoided.
        if (det == 0) {
            return {};
        }
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The offset is the inverse linear part applied to (e, f), negated. For scale 2 and offset
        // 10, ia is 0.5 and the new e is -5, which takes 12 back to 1.
        return {ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
    }
    static Affine Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
    static Affine Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
    // Degrees, clockwise on a y-down screen.
    static Affine Rotate(float degrees);
    // Length of the transformed x axis, so a mirrored scale of -2 reads as 2.
    float ScaleX() const { return std::sqrt(a * a + b * b); }
    float ScaleY() const { return std::sqrt(c * c + d * d); }
    float RotationDegrees() const;
};

} // namespace engine
