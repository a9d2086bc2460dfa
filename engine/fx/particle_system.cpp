/*
 * Simulates one particle emitter and turns its live particles into draw commands. Play and Stop
 * only set the flags and the emission clock; the work happens in the particle phase, where
 * Simulate moves and expires what is out and then lets RunEmission turn elapsed time into counts
 * for Spawn. Emit reaches Spawn directly, without touching the clock. Draw reads the same particle
 * list and changes none of it, so a particle's look depends only on its stored state and the
 * current settings.
 */
#include "engine/fx/particle_system.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace engine {

namespace {

constexpr float DegToRad = 3.14159265358979f / 180.0f;
// A step may carry a looping system through several short cycles; beyond this many the rest
// of the step is dropped rather than letting a huge step stall the frame.
constexpr int MaxCyclesPerStep = 64;
// The shortest cycle a looping system may have.
constexpr float MinLoopDuration = 0.01f;
// Far more particles than any effect draws; a larger cap in a scene file is a typo, and would
// have the frame allocate gigabytes.
constexpr int MaxParticlesCap = 100000;

// Rounds to the nearest microsecond, so burst times and durations compare exactly: 0.1f is
// slightly more than 0.1, yet gives 100000.
int64_t ToMicros(float seconds) {
    return static_cast<int64_t>(std::llround(static_cast<double>(seconds) * 1e6));
}

// The linear part of a transform, for directions.
Affine Linear(const Affine& t) {
    // Without dropping the translation, a velocity would be shifted by the emitter's place on the
    // screen.
    return {t.a, t.b, t.c, t.d, 0, 0};
}

std::string Describe(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

} // namespace

bool ParseParticleShape(const std::string& name, ParticleShape& out) {
    static const struct {
        const char* name;
        ParticleShape shape;
    } names[] = {{"circle", ParticleShape::Circle},
                 {"rect", ParticleShape::Rect},
                 {"roundedRect", ParticleShape::RoundedRect},
                 {"star", ParticleShape::Star},
                 {"triangle", ParticleShape::Triangle}};
    for (const auto& n : names) {
        if (name == n.name) {
            out = n.shape;
            return true;
        }
    }
    return false;
}

bool ParseSimulationSpace(const std::string& name, SimulationSpace& out) {
    if (name == "local") {
        out = SimulationSpace::Local;
        return true;
    }
    if (name == "world") {
        out = SimulationSpace::World;
        return true;
    }
    return false;
}

// Life cycle --------------------------------------------------------------------------------

void ParticleSystem::Awake() {
    CheckSettings();
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) {
        PlaySelf();
    }
}

void ParticleSystem::OnDisable() {
    StopSelf(true);
}

void ParticleSystem::CheckSettings() {
    // A lambda, so the path string is built only when a setting has to be reported.
    auto where = [this] { return "ParticleSystem at '" + GetObject()->Path() + "': "; };
    auto atLeast = [&](float& v, float min, float fallback, const char* name) {
        // NaN compares false with everything, so the finite test is what catches it; infinities
        // are replaced too.
        if (!std::isfinite(v) || v < min) {
            Log(where() + name + " must be at least " + Describe(min) + ", got " + Describe(v) +
                "; using " + Describe(fallback));
            v = fallback;
        }
    };
    atLeast(duration, 0, 0, "duration");
    // Runs after the check above, so a NaN duration has become 0 by now and ends up as 1 here. A
    // looping cycle of length 0 would use up no time in RunEmission and spin to its cycle limit on
    // every step.
    if (looping && duration < MinLoopDuration) {
        Log(where() + "a looping system needs a duration of at least " + Describe(MinLoopDuration) +
            " s, got " + Describe(duration) + "; using 1");
        duration = 1;
    }
    atLeast(startDelay, 0, 0, "startDelay");
    atLeast(startLifetime.x, 0, 0, "startLifetime min");
    atLeast(startLifetime.y, 0, 0, "startLifetime max");
    atLeast(startSize.x, 0, 0, "startSize min");
    atLeast(startSize.y, 0, 0, "startSize max");
    atLeast(emissionRate, 0, 0, "emissionRate");
    atLeast(drag, 0, 0, "drag");
    atLeast(emitRadius, 0, 0, "emitRadius");
    atLeast(sizeOverLife, 0, 0, "sizeOverLife");
    if (maxParticles < 0) {
        Log(where() + "maxParticles must be at least 0, got " + std::to_string(maxParticles) +
            "; using 0");
        maxParticles = 0;
    } else if (maxParticles > MaxParticlesCap) {
        Log(where() + "maxParticles may be at most " + std::to_string(MaxParticlesCap) + ", got " +
            std::to_string(maxParticles) + "; using " + std::to_string(MaxParticlesCap));
        maxParticles = MaxParticlesCap;
    }
    for (auto& b : bursts) {
        if (b.count < 0 || !std::isfinite(b.time) || b.time < 0) {
            Log(where() + "a burst needs a time and a count of at least 0, got time " +
                Describe(b.time) + ", count " + std::to_string(b.count) + "; skipping it");
            // The entry stays in the list, but with a count of 0 it adds nothing when its time
            // comes.
            b.count = 0;
            b.time = 0;
        }
    }
}

// Control -----------------------------------------------------------------------------------

void ParticleSystem::PlaySelf() {
    // The settings are public fields and may have changed since Awake, so every start checks them
    // again.
    CheckSettings();
    playing = true;
    emitting = true;
    // A delay is a clock that starts below zero: 0.5 s gives -500000, and emission begins when it
    // reaches 0.
    cycleUs = -ToMicros(startDelay);
    // Must be below 0, since a burst fires only when its time is greater than this; starting at 0
    // would lose bursts at time 0.
    burstsUpToUs = -1;
    owed = 0;
    playFrame = GetEngine().GetTime().frameCount;
}

void ParticleSystem::StopSelf(bool clear) {
    playing = false;
    emitting = false;
    if (clear) {
        particles.clear();
    }
}

// The list is a member so that its memory is reused. `fn` must not lead back into ForFamily on
// this same system, as that would clear the list while it is being walked.
template <class Fn> void ParticleSystem::ForFamily(const Fn& fn) {
    family.clear();
    GetObject()->GetComponentsInChildren(family, false);
    for (ParticleSystem* p : family) {
        fn(p);
    }
    family.clear();
}

void ParticleSystem::Play(bool withChildren) {
    PlaySelf();
    if (!withChildren) {
        return;
    }
    ForFamily([this](ParticleSystem* p) {
        if (p != this) {
            p->PlaySelf();
        }
    });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    StopSelf(clear);
    if (!withChildren) {
        return;
    }
    ForFamily([this, clear](ParticleSystem* p) {
        if (p != this) {
            p->StopSelf(clear);
        }
    });
}

void ParticleSystem::Clear(bool withChildren) {
    particles.clear();
    if (!withChildren) {
        return;
    }
    ForFamily([](ParticleSystem* p) { p->particles.clear(); });
}

void ParticleSystem::Emit(int n) {
    if (n < 0) {
        Log("ParticleSystem at '" + GetObject()->Path() +
            "': Emit needs a count of at least 0, got " + std::to_string(n));
        return;
    }
    // Works while stopped as well, because Simulate moves and ages particles whether or not the
    // system is playing. The count is still cut to the room left under maxParticles.
    Spawn(n);
}

// Simulation --------------------------------------------------------------------------------

void ParticleSystem::LateStep(LatePhase phase) {
    if (phase != LateParticles) {
        return;
    }
    const Time& t = GetEngine().GetTime();
    Simulate(useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

void ParticleSystem::Simulate(float dt) {
    // Written this way round so that NaN counts as no time, like a negative step. Emission still
    // runs on a zero step, which lets a burst at time 0 fire in the frame of Play.
    if (!(dt > 0)) {
        dt = 0;
    }
    // Move and age what is out first, so that particles born this step are drawn where they
    // were born.
    float keep = drag > 0 ? std::exp(-drag * dt) : 1.0f;
    for (Particle& p : particles) {
        // Velocity changes before position, so gravity already counts in the first step: from
        // rest, gravity 100 and dt 0.1 give speed 10 and a move of 1.
        p.velocity = (p.velocity + gravity * dt) * keep;
        p.position = p.position + p.velocity * dt;
        p.rotation += p.angularVelocity * dt;
        p.age += dt;
    }
    // Survivors keep their order, which is also the order they are drawn in.
    particles.erase(std::remove_if(particles.begin(), particles.end(),
                                   [](const Particle& p) { return p.age >= p.lifetime; }),
                    particles.end());

    if (playing && emitting) {
        // Play called earlier in this same frame: the frame's step happened before it.
        int64_t stepUs = playFrame == GetEngine().GetTime().frameCount ? 0 : ToMicros(dt);
        RunEmission(stepUs);
    }
    // Only the first step after Play is held at zero.
    playFrame = -1;
    // Checked after emission, so particles born in a system's final step still keep it playing
    // until they die.
    if (playing && !emitting && particles.empty()) {
        playing = false;
    }
}

// Walks the step through as many cycles as it touches. With a duration of 1 s, a rate of 10 and
// the clock at 0.9 s, a step of 0.3 s earns one particle up to the cycle's end, then two more in
// the first 0.2 s of the next.
void ParticleSystem::RunEmission(int64_t stepUs) {
    const int64_t durationUs = ToMicros(duration);
    int64_t remaining = stepUs;
    for (int cycles = 0; cycles < MaxCyclesPerStep; ++cycles) {
        int64_t end = cycleUs + remaining;
        if (end >= 0) {
            // A step that crosses the end of the start delay earns only for the part after it:
            // from -100000, a step of 250000 counts 0 to 150000.
            int64_t from = std::max<int64_t>(cycleUs, 0);
            int64_t to = std::min(end, durationUs);
            // Counted wide: bursts and a huge rate may add up to more than an int holds, and
            // no more than the cap can be spawned anyway.
            double n = 0;
            for (const ParticleBurst& b : bursts) {
                int64_t at = ToMicros(b.time);
                // Open at the lower end and closed at the upper, so steps that meet at a burst's
                // time fire it once. A burst exactly at the duration still fires; a later one is
                // never reached.
                if (at > burstsUpToUs && at <= to) {
                    n += b.count;
                }
            }
            burstsUpToUs = std::max(burstsUpToUs, to);
            if (to > from) {
                owed += static_cast<double>(emissionRate) * static_cast<double>(to - from) / 1e6;
            }
            // The epsilon keeps a rate that divides the step evenly from losing a particle to
            // rounding.
            double byRate = std::floor(owed + 1e-6);
            // The fraction carries over: at rate 10, steps of 16667 µs earn about 0.167 each, and
            // the sixth brings the first particle. Particles that find no room under the cap are
            // not owed again.
            owed -= byRate;
            Spawn(static_cast<int>(std::min(n + byRate, static_cast<double>(maxParticles))));
        }
        // Landing exactly on the end counts as finishing the cycle, so a looping system goes round
        // again with nothing remaining and fires its time 0 bursts in this same step.
        if (end < durationUs) {
            cycleUs = end;
            return;
        }
        if (!looping) {
            cycleUs = durationUs;
            emitting = false;
            return;
        }
        // A new cycle begins exactly where the last one ended.
        remaining = end - durationUs;
        cycleUs = 0;
        burstsUpToUs = -1;
    }
    // Reached only when the cycle limit ran out. With cycles of 0.01 s, a step of 1 s plays 0.64 s
    // and the other 0.36 s is dropped.
    cycleUs = 0;
}

void ParticleSystem::Spawn(int n) {
    int room = maxParticles - static_cast<int>(particles.size());
    n = std::min(n, room);
    // Room is negative when maxParticles was lowered below the number already out; those particles
    // live on and nothing is added.
    if (n <= 0) {
        return;
    }
    Random& random = GetEngine().GetRandom();
    const bool world = simulationSpace == SimulationSpace::World;
    Affine box;
    Vec2 centre;
    if (world) {
        box = GetObject()->BoxTransform();
        centre = GetObject()->RectSize() * 0.5f;
    }
    // Room grows by doubling (up to the cap), so that an effect played again and again
    // settles on one buffer instead of regrowing it for every burst.
    size_t needed = particles.size() + static_cast<size_t>(n);
    if (needed > particles.capacity()) {
        // With 40 slots full and one more needed, this reserves 80, or 60 if maxParticles is 60.
        particles.reserve(std::min(std::max(needed, particles.capacity() * 2),
                                   std::max(needed, static_cast<size_t>(maxParticles))));
    }
    for (int i = 0; i < n; ++i) {
        // The draws come in a fixed order so that a seed replays the same effect.
        Particle p;
        p.lifetime = random.Range(startLifetime.x, startLifetime.y);
        float speed = random.Range(startSpeed.x, startSpeed.y);
        p.size = random.Range(startSize.x, startSize.y);
        p.rotation = random.Range(startRotation.x, startRotation.y);
        p.angularVelocity = random.Range(angularVelocity.x, angularVelocity.y);
        float angle = (emitAngle + random.Range(-spread * 0.5f, spread * 0.5f)) * DegToRad;
        // With y pointing down, angle 0 gives (0, -1), straight up, and 90 gives (1, 0), to the
        // right.
        p.velocity = Vec2{std::sin(angle), -std::cos(angle)} * speed;
        if (emitRadius > 0) {
            float around = random.Range(0.0f, 360.0f) * DegToRad;
            // The square root spreads them evenly over the disc instead of bunching at the centre.
            float r = emitRadius * std::sqrt(random.Value());
            p.position = Vec2{std::cos(around), std::sin(around)} * r;
        }
        if (world) {
            // The emitter's transform is applied once, at birth, so later moves of the emitter
            // leave the particle where it is. Size is not converted and stays in local units.
            p.position = box.Apply(centre + p.position);
            p.velocity = Linear(box).Apply(p.velocity);
            p.rotation += box.RotationDegrees();
        }
        // A particle without a lifetime has still used its random draws, so leaving it out does
        // not change the ones after it.
        if (p.lifetime > 0) {
            particles.push_back(p);
        }
    }
}

// Drawing -----------------------------------------------------------------------------------

Color ParticleSystem::ColorAt(float lifeFraction) const {
    // Keeping the start colour's red, green and blue means an unset end fades in alpha alone,
    // without drifting towards black.
    Color end = endColor.value_or(Color{startColor.r, startColor.g, startColor.b, 0});
    return Color::Lerp(startColor, end, Clamp01(lifeFraction));
}

void ParticleSystem::Draw(DrawContext& ctx) {
    // Particles are decoration: they never take a press.
    if (ctx.hitOnly || particles.empty()) {
        return;
    }
    const bool world = simulationSpace == SimulationSpace::World;
    const Vec2 centre = ctx.size * 0.5f;
    Affine toBox;
    float boxRotation = 0;
    if (world) {
        // The command's transform includes the emitter's box, so world positions are first taken
        // back into box units; the two cancel and the particle stays put on the screen.
        toBox = ctx.box.Inverse();
        boxRotation = ctx.box.RotationDegrees();
    }
    for (const Particle& p : particles) {
        float life = p.lifetime > 0 ? Clamp01(p.age / p.lifetime) : 1.0f;
        // Size 24 with sizeOverLife 0.5 is 18 at half life.
        float s = p.size * Lerp(1.0f, sizeOverLife, life);
        Color c = ColorAt(life);
        c.a *= ctx.alpha;
        if (s <= 0 || c.a <= 0) {
            continue;
        }
        Vec2 at = world ? toBox.Apply(p.position) : centre + p.position;
        float rotation = world ? p.rotation - boxRotation : p.rotation;
        Vec2 half{s * 0.5f, s * 0.5f};

        DrawCmd& cmd = ctx.Emit(glyph.empty() ? DrawCmd::Kind::Shape : DrawCmd::Kind::Glyph);
        // Applied from right to left: centre the square on the origin, turn it, move it to the
        // particle's place, then go through the emitter's box. Turning before centring would swing
        // it around its corner.
        cmd.transform = ctx.box * Affine::Translate(at) * Affine::Rotate(rotation) *
                        Affine::Translate(half * -1.0f);
        cmd.size = {s, s};
        cmd.color = c;
        if (!glyph.empty()) {
            // The command points at this member instead of holding a copy, so the glyph must stay
            // unchanged until the commands have been used.
            cmd.text = &glyph;
            cmd.fontSize = s;
            continue;
        }
        switch (shape) {
        case ParticleShape::Circle:
            cmd.shape = Shape::Circle;
            break;
        case ParticleShape::Rect:
            cmd.shape = Shape::Rect;
            break;
        case ParticleShape::RoundedRect:
            cmd.shape = Shape::RoundedRect;
            cmd.radius = s * 0.25f;
            break;
        case ParticleShape::Star:
        case ParticleShape::Triangle: {
            auto& points = ctx.List().points;
            cmd.shape = Shape::Polygon;
            // An index taken before the corners are added; unlike a pointer, it stays valid when
            // the shared point list grows.
            cmd.polyStart = static_cast<uint32_t>(points.size());
            // Points start at the top so an unturned star or triangle stands upright.
            int corners = shape == ParticleShape::Star ? 10 : 3;
            for (int k = 0; k < corners; ++k) {
                // A star alternates outer and inner corners every 36 degrees: at size 20 the radii
                // are 10 and 4.
                float r = (shape == ParticleShape::Star && k % 2 == 1) ? s * 0.2f : s * 0.5f;
                float a = static_cast<float>(k) * 360.0f / static_cast<float>(corners) * DegToRad;
                points.push_back(half + Vec2{std::sin(a), -std::cos(a)} * r);
            }
            cmd.polyCount = static_cast<uint32_t>(corners);
            break;
        }
        }
    }
}

} // namespace engine
