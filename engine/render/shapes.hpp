#pragma once
// Shapes as paths: the outline of a draw command's box (rectangles, rounded rectangles,
// ellipses, polygons) in as many segments as its size on screen needs, cut by its fill amount,
// and triangulated. A backend that fills paths itself (Canvas 2D) needs none of it; one that
// draws triangles (SDL_RenderGeometry) takes the pieces from here and adds its anti-aliasing.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/draw.hpp"

namespace engine {

// A closed path; `feather[i]` says whether the edge from point i to point i+1 is an outer
// edge (gets a backend's anti-aliasing ring) or an internal cut between two pieces of one
// shape (must not, or the seam would show).
struct Path {
    std::vector<Vec2> points;
    std::vector<uint8_t> feather;
    void Add(Vec2 p, bool f) {
        points.push_back(p);
        feather.push_back(f ? 1 : 0);
    }
    size_t Size() const { return points.size(); }
};

float Cross(Vec2 a, Vec2 b);
float Dot(Vec2 a, Vec2 b);
float SignedArea(const std::vector<Vec2>& pts);
bool IsConvex(const std::vector<Vec2>& pts);

// Sutherland-Hodgman against the half-plane dot(p - origin, normal) >= 0. Exact for convex
// paths; for concave ones it may leave zero-width bridges along the cut, which triangulate
// to nothing visible.
Path ClipHalfPlane(const Path& in, Vec2 origin, Vec2 normal, bool cutFeather);

// Segments per quarter turn so that the chord strays at most about a third of a pixel.
int QuarterSegments(float radiusPixels);

// The outline of `cmd`'s shape in its local box, with `pixelScale` screen pixels per local
// unit; `convex` says whether it is. A polygon that refers to points `points` does not hold is
// empty, with the reason in `problem`.
Path ShapeOutline(const DrawCmd& cmd, const std::vector<Vec2>& points, float pixelScale,
                  bool& convex, std::string& problem);

// The fill amount cuts the shape: Horizontal keeps a band from the left (right with
// fillFromEnd), Vertical from the bottom (top with fillFromEnd), Radial a pie from 12
// o'clock clockwise (anticlockwise with fillFromEnd). The pie is measured in the box's
// normalised space so that 25% is exactly one quadrant of any box.
std::vector<Path> ApplyFill(const Path& outline, const DrawCmd& cmd);

// Triangles covering a simple (possibly concave) polygon, as index triples into `pts`, by
// ear clipping; a self-intersecting one that runs out of ears gets the rest fanned rather
// than looping.
std::vector<int> TriangulateEarClipping(const std::vector<Vec2>& pts);

} // namespace engine
