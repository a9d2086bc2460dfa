// The shield's sparkle stops when the shield's animation says so.
#include <gtest/gtest.h>

#include "engine/core/log.hpp"
#include "engine/fx/particle_system.hpp"
#include "game/match/anim_events.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

// Checks that the shield's effect stops emitting, once through a played match and once by a direct
// call. The first test has a slap pop a real shield and waits for the pop animation to do the
// rest; the second builds the same object path by hand and calls StopShieldParticles itself, so a
// failure in the first alone points at the scene or the animation.
TEST_F(MatchTest, PoppedShieldStopsItsSparkle) {
    ASSERT_TRUE(Begin());
    TapPowerUp(p2, PowerUpCounter::ShieldType);
    engine::Object* shield = p2->shieldGameObject->Child(0);
    ASSERT_NE(shield->GetComponent<AnimEvents>(), nullptr) << "the hand template wires it";
    engine::Object* sparkle = shield->Find("ShieldMask/HandMesh/ShieldParticle");
    ASSERT_NE(sparkle, nullptr);
    auto* particles = sparkle->GetComponent<engine::ParticleSystem>();
    ASSERT_NE(particles, nullptr);
    Step(30);
    ASSERT_TRUE(particles->IsPlaying());

    const float t0 = TapPlayer(1);
    StepTo(t0 + Decision);
    ASSERT_EQ(PlayCount(shield, "ShieldPop"), 1);
    // At the decision the pop has only begun; these frames let it play on to the point that stops
    // the sparkle.
    Step(30);
    EXPECT_FALSE(particles->IsEmitting());
}

TEST_F(GameFixture, StopShieldParticlesStopsTheEffectAndItsChildren) {
    MakeEngine();
    engine::Object* shield = engine->CreateObject("Shield");
    auto* events = shield->AddComponent<AnimEvents>();
    engine::Object* mesh =
        engine->CreateObject("HandMesh", engine->CreateObject("ShieldMask", shield));
    engine::Object* sparkle = engine->CreateObject("ShieldParticle", mesh);
    auto* outer = sparkle->AddComponent<engine::ParticleSystem>();
    auto* inner = engine->CreateObject("Glints", sparkle)->AddComponent<engine::ParticleSystem>();
    // Starts the child too, which the next check confirms; a child that never ran would pass the
    // last one for nothing.
    outer->Play(true);
    ASSERT_TRUE(inner->IsPlaying());
    events->StopShieldParticles();
    EXPECT_FALSE(outer->IsEmitting());
    EXPECT_FALSE(inner->IsEmitting());

    // Without the effect it says what is missing and does nothing else.
    engine::LogCapture log;
    engine->CreateObject("Bare")->AddComponent<AnimEvents>()->StopShieldParticles();
    EXPECT_TRUE(log.Contains("ShieldMask/HandMesh/ShieldParticle"));
}

} // namespace
} // namespace game::testing
