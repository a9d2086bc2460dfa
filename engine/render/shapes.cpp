/*
 * Builds outlines for draw commands, cuts them to a partial fill and splits polygons into
 * triangles. ShapeOutline produces a path in the command's local units, and ApplyFill cuts such a
 * path with ClipHalfPlane into zero, one or two pieces. TriangulateEarClipping works on a bare
 * point list and copes with concave ones. A path's feather flag belongs to the edge from its point
 * to the next, and each function that adds points must keep that pairing.
 */
#include "engine/render/shapes.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float Pi = 3.14159265358979f;
} // namespace

float Cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
float Dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}

// Half the sum of cross products round the closed ring; the sign tells the winding. (0,0), (1,0),
// (0,1) gives 0.5, and the reverse order gives -0.5.
float SignedArea(const std::vector<Vec2>& pts) {
    float area = 0;
    for (size_t i = 0, n = pts.size(); i < n; ++i) {
        area += Cross(pts[i], pts[(i + 1) % n]);
    }
    return area * 0.5f;
}

bool IsConvex(const std::vector<Vec2>& pts) {
    size_t n = pts.size();
    if (n < 3) {
        return false;
    }
    // The first corner that really turns sets the sign and later ones must agree. Nearly straight
    // corners are skipped, so repeated or collinear points do no harm, but a wholly flat outline
    // leaves sign at 0 and is not convex.
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
        Vec2 a = pts[i], b = pts[(i + 1) % n], c = pts[(i + 2) % n];
        float z = Cross(b - a, c - b);
        if (std::fabs(z) < 1e-6f) {
            continue;
        }
        int s = z > 0 ? 1 : -1;
        if (sign != 0 && s != sign) {
            return false;
        }
        sign = s;
    }
    return sign != 0;
}

// Keeps the side that normal points to, points on the line included. An edge going out adds its
// crossing point with cutFeather, because the next edge runs along the cut; an edge coming in adds
// its crossing with its own flag, because the rest of that edge follows.
Path ClipHalfPlane(const Path& in, Vec2 origin, Vec2 normal, bool cutFeather) {
    Path out;
    size_t n = in.Size();
    for (size_t i = 0; i < n; ++i) {
        Vec2 p = in.points[i], q = in.points[(i + 1) % n];
        bool f = in.feather[i] != 0;
        float dp = Dot(p - origin, normal), dq = Dot(q - origin, normal);
        bool pIn = dp >= 0, qIn = dq >= 0;
        if (pIn) {
            out.Add(p, f);
            if (!qIn) {
                // dp and dq lie on different sides, so the divisor cannot be zero. With dp 3 and
                // dq -1 the crossing is at t = 0.75.
                float t = dp / (dp - dq);
                out.Add(p + (q - p) * t, cutFeather);
            }
        } else if (qIn) {
            float t = dp / (dp - dq);
            out.Add(p + (q - p) * t, f);
        }
    }
    return out;
}

int QuarterSegments(float radiusPixels) {
    if (radiusPixels <= 0.5f) {
        return 1;
    }
    // The step shrinks as the radius grows: 10 pixels gives about 0.258 radians, and a quarter
    // turn of 1.571 then needs 7 segments. For a huge radius acos can return 0, which the 1e-3
    // floor keeps out of the division.
    float step = std::acos(std::max(-1.0f, 1.0f - 0.33f / radiusPixels));
    int n = static_cast<int>(std::ceil((Pi * 0.5f) / std::max(step, 1e-3f)));
    return std::clamp(n, 2, 32);
}

std::vector<Path> ApplyFill(const Path& outline, const DrawCmd& cmd) {
    std::vector<Path> pieces;
    float amount = Clamp01(cmd.fillAmount);
    float w = cmd.size.x, h = cmd.size.y;
    if (cmd.fill == FillMethod::None || amount >= 1.0f) {
        pieces.push_back(outline);
        return pieces;
    }
    if (amount <= 0.0f) {
        return pieces;
    }
    switch (cmd.fill) {
    case FillMethod::Horizontal:
        // With w 100 and amount 0.25 this keeps x from 75 up when filling from the end, otherwise
        // x up to 25.
        if (cmd.fillFromEnd) {
            pieces.push_back(ClipHalfPlane(outline, {w * (1 - amount), 0}, {1, 0}, true));
        } else {
            pieces.push_back(ClipHalfPlane(outline, {w * amount, 0}, {-1, 0}, true));
        }
        break;
    case FillMethod::Vertical:
        // The vertical case is the other way round: with h 100 and amount 0.25, filling from the
        // end keeps y up to 25, otherwise y from 75 up.
        if (cmd.fillFromEnd) {
            pieces.push_back(ClipHalfPlane(outline, {0, h * amount}, {0, -1}, true));
        } else {
            pieces.push_back(ClipHalfPlane(outline, {0, h * (1 - amount)}, {0, 1}, true));
        }
        break;
    case FillMethod::Radial: {
        Vec2 centre{w * 0.5f, h * 0.5f};
        float turn = cmd.fillFromEnd ? -1.0f : 1.0f;
        auto direction = [&](float degrees) {
            float rad = degrees * Pi / 180.0f;
            // Scaling by the half-size makes 45 degrees point at a corner whatever the aspect: in
            // a 200 by 100 box it gives about (70.7, -35.4), towards (200, 0). Zero degrees points
            // to the middle of the y = 0 edge.
            return Vec2{turn * std::sin(rad) * w * 0.5f, -std::cos(rad) * h * 0.5f};
        };
        // A wedge of at most half a turn is the meet of two half-planes through the centre;
        // more than that is split into two such wedges sharing an unfeathered ray.
        auto wedge = [&](float from, float to, bool featherFrom, bool featherTo) {
            Vec2 d0 = direction(from), d1 = direction(to);
            // n0 faces onward into the sweep and n1 back into it. A negative turn mirrors the
            // rays, so both normals must flip or the wedge would keep the wrong side.
            Vec2 n0{-d0.y, d0.x}, n1{d1.y, -d1.x};
            if (turn < 0) {
                n0 = n0 * -1.0f;
                n1 = n1 * -1.0f;
            }
            Path p = ClipHalfPlane(outline, centre, n0, featherFrom);
            p = ClipHalfPlane(p, centre, n1, featherTo);
            pieces.push_back(std::move(p));
        };
        float sweep = amount * 360.0f;
        if (sweep <= 180.0f) {
            wedge(0, sweep, true, true);
        } else {
            // An amount of 0.75 sweeps 270 degrees, cut into 0 to 135 and 135 to 270; only the
            // outer rays get the cut feather.
            wedge(0, sweep * 0.5f, true, false);
            wedge(sweep * 0.5f, sweep, false, true);
        }
        break;
    }
    case FillMethod::None:
        break;
    }
    return pieces;
}

Path ShapeOutline(const DrawCmd& cmd, const std::vector<Vec2>& points, float pixelScale,
                  bool& convex, std::string& problem) {
    Path path;
    float w = cmd.size.x, h = cmd.size.y;
    convex = true;
    switch (cmd.shape) {
    case Shape::Rect:
        path.Add({0, 0}, true);
        path.Add({w, 0}, true);
        path.Add({w, h}, true);
        path.Add({0, h}, true);
        break;
    case Shape::RoundedRect: {
        // Capped at half the shorter side so corners cannot overlap: a 100 by 40 box with radius
        // 50 gets 20.
        float r = std::min({cmd.radius, w * 0.5f, h * 0.5f});
        if (r <= 0) {
            path.Add({0, 0}, true);
            path.Add({w, 0}, true);
            path.Add({w, h}, true);
            path.Add({0, h}, true);
            break;
        }
        int seg = QuarterSegments(r * pixelScale);
        const Vec2 centres[4] = {{r, r}, {w - r, r}, {w - r, h - r}, {r, h - r}};
        for (int corner = 0; corner < 4; ++corner) {
            // The first corner runs from (0, r) to (r, 0), and the others follow in the same order
            // as the plain rectangle's points. Both ends of each arc are included, and the
            // straight sides join them.
            float start = 180.0f + 90.0f * corner;
            for (int k = 0; k <= seg; ++k) {
                float rad = (start + 90.0f * k / seg) * Pi / 180.0f;
                path.Add(centres[corner] + Vec2{std::cos(rad), std::sin(rad)} * r, true);
            }
        }
        break;
    }
    case Shape::Circle: {
        // The larger half-extent sets the detail, since width and height may differ. The loop
        // stops before seg because that point would repeat the first.
        int seg = 4 * QuarterSegments(std::max(w, h) * 0.5f * pixelScale);
        Vec2 c{w * 0.5f, h * 0.5f};
        for (int k = 0; k < seg; ++k) {
            float rad = (-90.0f + 360.0f * k / seg) * Pi / 180.0f;
            path.Add(c + Vec2{std::cos(rad) * w * 0.5f, std::sin(rad) * h * 0.5f}, true);
        }
        break;
    }
    case Shape::Polygon: {
        // Summed in 64 bits so that a large start plus count cannot wrap to a small end and pass
        // the check. On failure the path stays empty and problem says why.
        uint64_t end = uint64_t{cmd.polyStart} + cmd.polyCount;
        if (end > points.size()) {
            problem = "draw: a polygon refers to points " + std::to_string(cmd.polyStart) + ".." +
                      std::to_string(end) + " but the list has only " +
                      std::to_string(points.size()) + "; skipped";
            break;
        }
        for (uint32_t k = 0; k < cmd.polyCount; ++k) {
            path.Add(points[cmd.polyStart + k], true);
        }
        convex = IsConvex(path.points);
        break;
    }
    }
    return path;
}

// Returns indices into pts, three per triangle. For n points, three or more, there are n - 2
// triangles: 5 points give 9 indices. Fewer than three give none.
std::vector<int> TriangulateEarClipping(const std::vector<Vec2>& pts) {
    std::vector<int> indices;
    size_t n = pts.size();
    std::vector<int> ring(n);
    for (size_t i = 0; i < n; ++i) {
        ring[i] = static_cast<int>(i);
    }
    // The ring is put into positive winding, so that a positive cross product below means a corner
    // that sticks out.
    if (SignedArea(pts) < 0) {
        std::reverse(ring.begin(), ring.end());
    }
    auto inside = [&](Vec2 p, Vec2 a, Vec2 b, Vec2 q) {
        // Points on the border count as inside, so a vertex touching the candidate triangle blocks
        // it.
        return Cross(b - a, p - a) >= 0 && Cross(q - b, p - b) >= 0 && Cross(a - q, p - q) >= 0;
    };
    while (ring.size() > 3) {
        bool clipped = false;
        size_t m = ring.size();
        for (size_t i = 0; i < m; ++i) {
            int ia = ring[(i + m - 1) % m], ib = ring[i], ic = ring[(i + 1) % m];
            Vec2 a = pts[ia], b = pts[ib], cc = pts[ic];
            if (Cross(b - a, cc - b) <= 0) {
                continue; // reflex or flat
            }
            bool blocked = false;
            for (size_t k = 0; k < m && !blocked; ++k) {
                int ik = ring[k];
                if (ik == ia || ik == ib || ik == ic) {
                    continue;
                }
                Vec2 p = pts[ik];
                // A vertex at the same position as a corner would always count as inside, so an
                // outline that visits a point twice could never be cut there.
                if (p == a || p == b || p == cc) {
                    continue;
                }
                blocked = inside(p, a, b, cc);
            }
            if (blocked) {
                continue;
            }
            indices.push_back(ia);
            indices.push_back(ib);
            indices.push_back(ic);
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
            // m and the neighbours are stale once the ring has shrunk, so the search starts over.
            break;
        }
        // A crossing or flat ring may have no ear left; stopping here prevents an endless loop.
        if (!clipped) {
            break;
        }
    }
    // Normally this emits the last triangle. After an early stop it fans whatever remains from
    // ring[0].
    for (size_t i = 1; i + 1 < ring.size(); ++i) {
        indices.push_back(ring[0]);
        indices.push_back(ring[i]);
        indices.push_back(ring[i + 1]);
    }
    return indices;
}

} // namespace engine
