/*
 * Runs particle effects through whole engine frames and checks particle counts, positions, draw
 * commands and error texts. A test builds its scene text with EffectScene, loads it through the
 * fixture, steps time by fixed amounts and then reads the ParticleSystem or the frame's command
 * list. The component types are registered in SetUp, before any scene is loaded. Tests that loop
 * over cases load a new scene for each one, so they fetch their component pointers again after
 * every load. The seed test makes engines of its own, because the seed is part of the engine's
 * options.
 */
#include "engine/fx/particle_system.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/fx/fx_components.hpp"
#include "engine/scene/scene_loader.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace engine {
namespace {

// One effect object, 100 x 100 in the middle of the reference screen (its centre is at
// 540, 960), with the given ParticleSystem fields and children.
std::string EffectScene(const std::string& fields, const std::string& children = "") {
    // The comma before the fields is added here and only when there are some, so callers pass them
    // without a leading comma. The children text goes inside the brackets of the array and may be
    // empty.
    return R"({"scene": "Fx", "root": [{"name": "Fx", "rect": {"size": [100, 100]},
               "components": [{"type": "ParticleSystem")" +
           (fields.empty() ? "" : ", " + fields) + R"(}],
               "children": [)" +
           children + "]}]}";
}

// A particle that sits still where it is born and lives long, for watching one at a time.
const std::string Still = R"("playOnAwake": false, "startSpeed": 0, "startLifetime": 10)";

// Maps the middle of the local box through the transform, so the result holds for turned and
// scaled commands too.
Vec2 CmdCentre(const DrawCmd& cmd) {
    return cmd.transform.Apply(cmd.size * 0.5f);
}

// Plays an effect from its frame step, the way a game script reacts to a slap.
struct PlayOnFirstUpdate : Component {
    FLINCH_COMPONENT(PlayOnFirstUpdate, Component)
    ParticleSystem* target = nullptr;
    // Clears the target after the first Play; otherwise each frame would start the effect's
    // duration again.
    void Update() override {
        if (target) {
            target->Play();
            target = nullptr;
        }
    }
};

class ParticleSystemTest : public testing::EngineFixture {
  protected:
    void SetUp() override {
        MakeEngine([](Registry& r) {
            RegisterFx(r);
            r.Register<PlayOnFirstUpdate>("PlayOnFirstUpdate")
                .Field("target", &PlayOnFirstUpdate::target);
        });
    }
    ParticleSystem* Fx(const std::string& path = "Fx") { return Get<ParticleSystem>(path); }
    const std::vector<DrawCmd>& Cmds() const { return engine->Frame().cmds; }
};

TEST_F(ParticleSystemTest, PlayAndStopReachEffectsOnDescendants) {
    // Rate 20 at steps of 0.1 s gives 2 particles a step. The lifetime of 0.45 s ends between two
    // steps, so rounding cannot decide in which frame a particle dies.
    const std::string fields = R"("playOnAwake": false, "emissionRate": 20, "startLifetime": 0.45)";
    LoadInline(EffectScene(fields, R"({"name": "Holder", "children": [{"name": "Sparks",
        "components": [{"type": "ParticleSystem", )" +
                                       fields + "}]}]}"));
    ParticleSystem* parent = Fx();
    ParticleSystem* child = Fx("Fx/Holder/Sparks");
    ASSERT_TRUE(parent && child);

    // With playOnAwake off, half a second passes without a particle, so the counts below start
    // from Play.
    Step(0.1f, 5);
    EXPECT_FALSE(parent->IsPlaying());
    EXPECT_EQ(child->ParticleCount(), 0);

    parent->Play();
    Step(0.1f, 3);
    EXPECT_TRUE(parent->IsPlaying());
    EXPECT_TRUE(child->IsPlaying());
    EXPECT_EQ(parent->ParticleCount(), 6);
    EXPECT_EQ(child->ParticleCount(), 6);

    // Only the parent stops; its particles live out their lifetime.
    parent->Stop(false);
    // Stop ends playing at once while the particles already out keep the system alive. After 0.2 s
    // some remain; after 0.6 s the last has passed its 0.45 s.
    EXPECT_FALSE(parent->IsPlaying());
    EXPECT_TRUE(child->IsPlaying());
    Step(0.1f, 2);
    EXPECT_TRUE(parent->IsAlive());
    EXPECT_GT(parent->ParticleCount(), 0);
    Step(0.1f, 4);
    EXPECT_FALSE(parent->IsAlive());
    // The child never stopped: five steps' worth of 2 particles are younger than 0.45 s at a time,
    // so its count has settled at 10.
    EXPECT_EQ(child->ParticleCount(), 10);

    // By name, as a button or an animation event would.
    EXPECT_TRUE(parent->Call("Stop"));
    // Stop without arguments reaches the child as well and leaves its particles alive.
    EXPECT_FALSE(child->IsPlaying());
    EXPECT_TRUE(child->IsAlive());
    EXPECT_TRUE(parent->Call("Play"));
    EXPECT_TRUE(parent->IsPlaying());
    EXPECT_TRUE(child->IsPlaying());

    // The first argument includes the descendants, the second removes the particles at once
    // instead of letting them live out.
    parent->Stop(true, true);
    EXPECT_EQ(parent->ParticleCount(), 0);
    EXPECT_EQ(child->ParticleCount(), 0);
    EXPECT_FALSE(child->IsAlive());
}

TEST_F(ParticleSystemTest, BurstEmitsItsExactCountInTheStepThatReachesItsTime) {
    struct Case {
        float dt;
        int framesBeforeHalfSecond;
    };
    // The frames before the second burst reach 0.4 s, 29/60 s and 0.25 s, and one more step lands
    // on 0.5 s. Thirty float steps of 1/60 need not add up to exactly 0.5, yet the burst must not
    // slip to the next frame.
    for (Case c : {Case{0.1f, 4}, Case{1.0f / 60.0f, 29}, Case{0.25f, 1}}) {
        SCOPED_TRACE(c.dt);
        LoadInline(EffectScene(R"("emissionRate": 0, "startLifetime": 10, "looping": false,
            "duration": 1, "bursts": [{"time": 0, "count": 3}, {"time": 0.5, "count": 7}])"));
        Step(c.dt, c.framesBeforeHalfSecond);
        EXPECT_EQ(Fx()->ParticleCount(), 3);
        Step(c.dt);
        EXPECT_EQ(Fx()->ParticleCount(), 10);
        // The count stays at 3 + 7: the lifetime of 10 s outlasts the test, and without looping
        // the bursts do not come again, even where these steps run past the duration of 1 s.
        Step(c.dt, 10);
        EXPECT_EQ(Fx()->ParticleCount(), 10);
    }
}

TEST_F(ParticleSystemTest, EmissionRateGivesExactCountsWithAFixedStep) {
    struct Case {
        float rate;
        int maxParticles;
        float startDelay;
        float dt;
        int frames;
        int expected;
    };
    // Fractions of a particle have to carry over between steps: rate 24 at 0.1 s earns 2.4 a step
    // and must reach 24 after ten, and rate 7 at 0.25 s earns 1.75 a step and must reach 7 after
    // four. The delayed case emits for 1.5 - 0.5 = 1 s. The last would earn 100 but is held at its
    // cap of 5. No particle dies, since the lifetime of 5 s is longer than any case runs.
    const Case cases[] = {
        {10, 1000, 0, 1.0f / 60.0f, 60, 10},
        {45, 1000, 0, 1.0f / 60.0f, 60, 45},
        {60, 1000, 0, 1.0f / 60.0f, 60, 60},
        {24, 1000, 0, 0.1f, 10, 24},
        {7, 1000, 0, 0.25f, 4, 7},
        {10, 1000, 0.5f, 0.1f, 15, 10},
        {100, 5, 0, 0.1f, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rate " << c.rate << " dt " << c.dt << " delay "
                                          << c.startDelay << " max " << c.maxParticles);
        LoadInline(EffectScene(R"("startLifetime": 5, "emissionRate": )" + std::to_string(c.rate) +
                               R"(, "maxParticles": )" + std::to_string(c.maxParticles) +
                               R"(, "startDelay": )" + std::to_string(c.startDelay)));
        Step(c.dt, c.frames);
        EXPECT_EQ(Fx()->ParticleCount(), c.expected);
    }
}

TEST_F(ParticleSystemTest, NonLoopingSystemEndsAfterDurationAndLastLifetime) {
    for (bool looping : {false, true}) {
        SCOPED_TRACE(looping ? "looping" : "once");
        LoadInline(EffectScene(R"("duration": 1, "startLifetime": [0.3, 0.5], "emissionRate": 10,
            "looping": )" + std::string(looping ? "true" : "false")));
        ParticleSystem* fx = Fx();
        // At 1.2 s the duration of 1 s is over, but a particle born near its end lives until at
        // least 1.3 s.
        Step(0.1f, 12);
        // Past the duration the one-shot stops emitting but its particles are still out.
        EXPECT_TRUE(fx->IsAlive());
        // A one-shot that ran out its duration counts as playing while particles remain, unlike
        // one ended by Stop, which is no longer playing right away. IsEmitting tells the two
        // phases apart.
        EXPECT_TRUE(fx->IsPlaying());
        EXPECT_EQ(fx->IsEmitting(), looping);
        Step(0.1f, 4); // 1.6 s: past the duration plus the longest lifetime
        EXPECT_EQ(fx->IsAlive(), looping);
        EXPECT_EQ(fx->IsPlaying(), looping);
        Step(0.1f, 40);
        EXPECT_EQ(fx->IsPlaying(), looping);
        EXPECT_EQ(fx->ParticleCount() > 0, looping);
    }
}

TEST_F(ParticleSystemTest, PlayWhilePlayingRestartsTheDurationAndKeepsParticles) {
    LoadInline(EffectScene(R"("duration": 1, "looping": false, "startLifetime": 10,
        "emissionRate": 10)"));
    ParticleSystem* fx = Fx();
    Step(0.1f, 8);
    ASSERT_EQ(fx->ParticleCount(), 8);
    fx->Play();
    EXPECT_EQ(fx->ParticleCount(), 8);
    // Without the restart, emission would end 1 s after the first Play with 10 particles. The full
    // 16 show that the second Play began a new duration and kept the first 8.
    Step(0.1f, 8); // 1.6 s since the first Play, 0.8 s since the second
    EXPECT_TRUE(fx->IsEmitting());
    EXPECT_EQ(fx->ParticleCount(), 16);
}

TEST_F(ParticleSystemTest, PlayDuringAFrameDoesNotCountThatFrameAsEmissionTime) {
    // A burst at time 0 comes out in the very frame of Play; the rate only earns particles for
    // time that passes after Play.
    const std::string fields = R"("playOnAwake": false, "emissionRate": 60, "startLifetime": 10,
        "bursts": [{"time": 0, "count": 5}])";
    const std::string script =
        R"({"name": "Script", "components": [{"type": "PlayOnFirstUpdate", "target": "Fx"}]})";
    struct Case {
        const char* how;
        bool fromUpdate;
        int afterFirstFrame;
    };
    // Played between frames, the effect gets the whole next frame as emission time: 5 from the
    // burst and 60 / 60 = 1 from the rate. Played from an Update, it gets only the burst in that
    // frame. From the second frame on both gain one particle a frame.
    for (Case c : {Case{"between frames", false, 6}, Case{"from a frame step", true, 5}}) {
        SCOPED_TRACE(c.how);
        LoadInline(EffectScene(fields, c.fromUpdate ? script : ""));
        if (!c.fromUpdate) {
            Fx()->Play();
        }
        Step(1.0f / 60.0f);
        EXPECT_EQ(Fx()->ParticleCount(), c.afterFirstFrame);
        Step(1.0f / 60.0f);
        EXPECT_EQ(Fx()->ParticleCount(), c.afterFirstFrame + 1);
    }
}

TEST_F(ParticleSystemTest, GravityPullsParticlesDownTheScreen) {
    for (const char* space : {"local", "world"}) {
        SCOPED_TRACE(space);
        LoadInline(EffectScene(Still + R"(, "gravity": 900, "simulationSpace": ")" + space + "\""));
        ParticleSystem* fx = Fx();
        // Emit adds the particle at once, without Play and before any step, so its start position
        // can be read straight away.
        fx->Emit(1);
        ASSERT_EQ(fx->ParticleCount(), 1);
        const float startY = fx->Particles()[0].position.y;
        float lastY = startY;
        for (int i = 0; i < 60; ++i) {
            Step(1.0f / 60.0f);
            float y = fx->Particles()[0].position.y;
            EXPECT_GT(y, lastY) << "frame " << i;
            lastY = y;
        }
        // Half of g t squared after one second, give or take the stepping.
        EXPECT_NEAR(lastY - startY, 450.0f, 450.0f * 0.05f);
    }
}

TEST_F(ParticleSystemTest, ColourMovesToTheEndColourOverLife) {
    struct Case {
        std::string fields;
        Color end;
    };
    const Case cases[] = {
        {R"("startColor": "#ff0000", "endColor": "#0000ff33")", {0, 0, 1, 0.2f}},
        // Without an end colour the start colour fades out.
        {R"("startColor": "#ff8000")", {1, 128.0f / 255.0f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        LoadInline(EffectScene(R"("playOnAwake": false, "startSpeed": 0, "startLifetime": 1, )" +
                               c.fields));
        Get<ParticleSystem>("Fx")->Emit(1);
        // One step in, the particle is at 0.02 of its life and still close to its start colour.
        Step(0.02f);
        ASSERT_EQ(Cmds().size(), 1u);
        EXPECT_NEAR(Cmds()[0].color.a, 1.0f, 0.05f);
        // That makes 49 steps, or 0.98 s of a 1 s life. A channel that goes from 1 to 0 is then
        // still 0.02 off its end value, which is why the tolerance is 0.03.
        Step(0.02f, 48); // 0.98 of its life
        ASSERT_EQ(Cmds().size(), 1u);
        Color seen = Cmds()[0].color;
        EXPECT_NEAR(seen.r, c.end.r, 0.03f);
        EXPECT_NEAR(seen.g, c.end.g, 0.03f);
        EXPECT_NEAR(seen.b, c.end.b, 0.03f);
        EXPECT_NEAR(seen.a, c.end.a, 0.03f);
        // Three more steps reach 1.04 s, past the lifetime, so the particle and its draw command
        // must both be gone.
        Step(0.02f, 3);
        EXPECT_EQ(Fx()->ParticleCount(), 0);
        EXPECT_TRUE(Cmds().empty());
    }
}

TEST_F(ParticleSystemTest, DrawsOneCommandPerParticleAndTakesNoPresses) {
    // Shape and polyCount are compared only for commands of kind Shape; in the glyph row they are
    // just filled in.
    struct Case {
        std::string fields;
        DrawCmd::Kind kind;
        Shape shape;
        uint32_t polyCount;
    };
    const Case cases[] = {
        {R"("shape": "circle")", DrawCmd::Kind::Shape, Shape::Circle, 0},
        {R"("shape": "rect")", DrawCmd::Kind::Shape, Shape::Rect, 0},
        {R"("shape": "star")", DrawCmd::Kind::Shape, Shape::Polygon, 10},
        {R"("glyph": "⭐")", DrawCmd::Kind::Glyph, Shape::Rect, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        LoadInline(
            EffectScene(R"("emissionRate": 30, "startLifetime": 5, "spread": 90, )" + c.fields));
        // Rate 30 over 0.5 s gives 15 particles, and none dies because they live 5 s.
        Step(0.1f, 5);
        const int count = Fx()->ParticleCount();
        ASSERT_EQ(count, 15);
        ASSERT_EQ(Cmds().size(), static_cast<size_t>(count));
        for (const DrawCmd& cmd : Cmds()) {
            EXPECT_EQ(cmd.kind, c.kind);
            if (c.kind == DrawCmd::Kind::Glyph) {
                ASSERT_NE(cmd.text, nullptr);
                EXPECT_EQ(*cmd.text, "⭐");
            } else {
                EXPECT_EQ(cmd.shape, c.shape);
                EXPECT_EQ(cmd.polyCount, c.polyCount);
            }
            // Launched within 45 degrees of straight up from the centre.
            Vec2 from = CmdCentre(cmd) - Vec2{540, 960};
            EXPECT_LE(from.y, 0.0f);
            // Up is negative y, so a spread of 90 degrees, 45 to each side, means that x may be
            // off the centre by at most the height climbed. The 0.01 allows for rounding.
            EXPECT_LE(std::abs(from.x), -from.y + 0.01f);
        }
        EXPECT_TRUE(engine->HitTargets().empty());
    }
}

TEST_F(ParticleSystemTest, WorldSpaceParticlesStayPutWhenTheEmitterMoves) {
    struct Case {
        const char* space;
        float shift;
    };
    // A local particle is placed relative to its emitter and moves the full 200 with it; a world
    // particle keeps its place on the screen. Start speed 0 and no gravity leave the emitter as
    // the only thing that could move it.
    for (Case c : {Case{"local", 200}, Case{"world", 0}}) {
        SCOPED_TRACE(c.space);
        LoadInline(EffectScene(Still + R"(, "simulationSpace": ")" + c.space + "\""));
        Fx()->Emit(1);
        Step();
        ASSERT_EQ(Cmds().size(), 1u);
        Vec2 before = CmdCentre(Cmds()[0]);
        EXPECT_NEAR(before.x, 540.0f, 0.01f);
        EXPECT_NEAR(before.y, 960.0f, 0.01f);
        Find("Fx")->localPosition.x += 200;
        Step();
        ASSERT_EQ(Cmds().size(), 1u);
        Vec2 after = CmdCentre(Cmds()[0]);
        EXPECT_NEAR(after.x - before.x, c.shift, 0.01f);
        EXPECT_NEAR(after.y, before.y, 0.01f);
    }
}

// Makes a separate engine for each call, so no random state is carried from one run to the next.
// The registry is borrowed from the caller and must already hold the effect types.
std::vector<Vec2> PositionsAfterASecond(Registry& registry, uint32_t seed) {
    EngineOptions options;
    options.registry = &registry;
    options.seed = seed;
    options.scenes = SceneFiles(&registry, "");
    Engine e(options);
    std::string error;
    auto desc = LibraryOf(e).ParseScene(
        EffectScene(R"("emissionRate": 40, "startSpeed": [100, 400], "startLifetime": [0.5, 2],
            "emitRadius": 30, "gravity": 200, "drag": 0.5)"),
        "inline", error);
    // ASSERT_TRUE returns without a value and would not compile in a function that returns a
    // vector, so the failure is recorded here and an empty result is returned.
    EXPECT_TRUE(desc) << error;
    if (!desc) {
        return {};
    }
    e.SetScene(desc);
    for (int i = 0; i < 60; ++i) {
        e.RunFrame(1.0f / 60.0f);
    }
    std::vector<Vec2> out;
    for (const Particle& p : e.FindFirst<ParticleSystem>()->Particles()) {
        out.push_back(p.position);
    }
    return out;
}

TEST_F(ParticleSystemTest, SameSeedGivesTheSameParticles) {
    std::vector<Vec2> first = PositionsAfterASecond(registry, 7);
    // Two runs that both failed would give equal empty lists, so the first must hold particles
    // before the comparison means anything.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(PositionsAfterASecond(registry, 7), first);
    EXPECT_NE(PositionsAfterASecond(registry, 8), first);
}

TEST_F(ParticleSystemTest, BadSceneFieldsNameWhatIsAccepted) {
    struct Case {
        const char* fields;
        const char* mentions;
    };
    const Case cases[] = {
        {R"("shape": "hexagon")", "\"star\""},
        {R"("bursts": [{"time": 0}])", "\"count\""},
        {R"("bursts": [{"time": -1, "count": 2}])", "at least 0"},
        {R"("simulationSpace": "screen")", "\"world\""},
        {R"("gravity": "down")", "[x, y]"},
        {R"("endColor": 5)", "#rrggbb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // LoadError returns an empty string when a scene loads, so a bad field that was accepted
        // also fails the search below.
        std::string error = LoadError(EffectScene(c.fields));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST_F(ParticleSystemTest, BadSettingsAreLoggedAndReplaced) {
    // Has to exist before the load, because the settings are checked while the scene is being
    // built.
    LogCapture log;
    LoadInline(EffectScene(R"("looping": true, "duration": 0, "emissionRate": -5)"));
    ParticleSystem* fx = Fx();
    EXPECT_TRUE(log.Contains("ParticleSystem at 'Fx': a looping system needs a duration"));
    EXPECT_TRUE(log.Contains("emissionRate must be at least 0"));
    // Values of the right type but out of range do not stop the load: duration 0 becomes 1 and the
    // rate of -5 becomes 0.
    EXPECT_EQ(fx->duration, 1.0f);
    EXPECT_EQ(fx->emissionRate, 0.0f);
    fx->Emit(-3);
    EXPECT_TRUE(log.Contains("Emit needs a count of at least 0"));
    // Three seconds cover several rounds of the replaced 1 s duration. The system keeps playing
    // because it loops, and the count of 0 shows that neither the rate nor Emit(-3) added a
    // particle.
    Step(0.1f, 30);
    EXPECT_TRUE(fx->IsPlaying());
    EXPECT_EQ(fx->ParticleCount(), 0);
}

} // namespace
} // namespace engine
