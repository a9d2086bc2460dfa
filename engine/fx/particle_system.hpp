#pragma once
// Particle effects: hit sparks, confetti, stars and coins that burst out of an object and fade.
// Every random draw comes from the engine's one seedable source, and the emission clock counts
// whole microseconds, so the same seed and the same steps give the same particles.
//
// Space: in local space a particle's position is relative to the emitter's box centre in the
// emitter's own units, so particles follow (and turn with) the emitter; gravity then acts along
// the emitter's own down, which is what the player at the far end of a turned half expects. In
// world space positions are kept on the reference screen: particles stay where they were
// emitted when the emitter moves, and gravity pulls towards the bottom of the screen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/draw_context.hpp"
#include "engine/core/math.hpp"

namespace engine {

enum class ParticleShape : uint8_t { Circle, Rect, RoundedRect, Star, Triangle };
enum class SimulationSpace : uint8_t { Local, World };

// The shape names scene files use ("circle", "rect", "roundedRect", "star", "triangle").
bool ParseParticleShape(const std::string& name, ParticleShape& out);
bool ParseSimulationSpace(const std::string& name, SimulationSpace& out);

struct ParticleBurst {
    float time = 0; // seconds into each cycle
    int count = 0;
};

struct Particle {
    Vec2 position;      // local: from the box centre, local units; world: reference screen
    Vec2 velocity;      // units per second, in the same space
    float age = 0;      // seconds
    float lifetime = 1; // seconds
    float size = 0;     // start size, local units
    float rotation = 0; // degrees, clockwise (world: against the screen)
    float angularVelocity = 0;
};

class ParticleSystem : public Component {
    FLINCH_COMPONENT(ParticleSystem, Component)
  public:
    // Settings (scene fields of the same names). Ranges are {min, max}, drawn per particle.
    float duration = 5; // seconds of emission per cycle
    bool looping = true;
    bool playOnAwake = true;    // plays each time the object becomes active
    float startDelay = 0;       // seconds before the first cycle
    Vec2 startLifetime{1, 1};   // seconds
    Vec2 startSpeed{300, 300};  // reference px per second
    Vec2 startSize{24, 24};     // reference px
    Vec2 startRotation{0, 0};   // degrees
    Vec2 angularVelocity{0, 0}; // degrees per second
    Color startColor{1, 1, 1, 1};
    std::optional<Color> endColor; // unset: the start colour, faded out
    Vec2 gravity{0, 0};            // px per second squared, y down
    float drag = 0;                // velocity lost per second, exponential (1: ~63% a second)
    float emissionRate = 10;       // particles per second while emitting
    std::vector<ParticleBurst> bursts;
    int maxParticles = 1000;
    ParticleShape shape = ParticleShape::Circle;
    std::string glyph;      // when set, each particle is this glyph ("⭐") instead
    float emitAngle = 0;    // degrees, 0 = up on the screen, clockwise
    float spread = 360;     // full width of the direction cone, degrees
    float emitRadius = 0;   // particles start anywhere in this disc around the centre
    float sizeOverLife = 1; // size factor reached at the end of life
    SimulationSpace simulationSpace = SimulationSpace::Local;
    bool useUnscaledTime = false;

    // Starts (or restarts) the emission cycle; particles already out keep living. With
    // children, every active particle system below this object plays too.
    void Play(bool withChildren = true);
    // Stops emitting; particles already out live out their lives unless `clear`.
    void Stop(bool withChildren = true, bool clear = false);
    void Clear(bool withChildren = true);
    // Emits n particles now, playing or not.
    void Emit(int n);

    // Between Play and Stop, or until a non-looping system has emitted its duration and its
    // last particle has died.
    bool IsPlaying() const { return playing; }
    bool IsEmitting() const { return playing && emitting; }
    // Playing, or particles still out.
    bool IsAlive() const { return playing || !particles.empty(); }
    int ParticleCount() const { return static_cast<int>(particles.size()); }
    const std::vector<Particle>& Particles() const { return particles; }
    // The colour a particle has at this fraction of its life (before the group alpha).
    Color ColorAt(float lifeFraction) const;

    // Fires once when the object first becomes active: checks the settings.
    void Awake() override;
    // Fires each time the system becomes active: plays when playOnAwake.
    void OnEnable() override;
    // Fires each time it goes inactive: stops and drops its particles.
    void OnDisable() override;
    uint32_t LatePhases() const override { return LateParticles; }
    // Fires in the particle phase of every frame: moves, ages and emits.
    void LateStep(LatePhase phase) override;
    bool Draws() const override { return true; }
    void Draw(DrawContext& ctx) override;

  private:
    void Simulate(float dt);
    void PlaySelf();
    void StopSelf(bool clear);
    void CheckSettings();
    void RunEmission(int64_t stepUs);
    void Spawn(int n);
    // Calls `fn` on this system and every one on an active object below it, in scene order,
    // from a list kept between calls.
    template <class Fn> void ForFamily(const Fn& fn);

    std::vector<Particle> particles;
    std::vector<ParticleSystem*> family;
    bool playing = false;
    bool emitting = false;
    int64_t cycleUs = 0;       // time into the current cycle (negative during the start delay)
    int64_t burstsUpToUs = -1; // bursts at or before this time of the cycle have fired
    double owed = 0;           // fractional particles the rate has earned but not emitted yet
    int playFrame = -1;        // frame in which Play was called
};

} // namespace engine
