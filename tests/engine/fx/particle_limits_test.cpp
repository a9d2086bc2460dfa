// Counts in a scene file far beyond anything an effect draws (found by fuzzing the scene
// loader): the cap holds, the sums do not overflow, and the frame neither crashes nor tries
// to allocate gigabytes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/core/log.hpp"
#include "engine/fx/fx_components.hpp"
#include "engine/fx/particle_system.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace engine {
namespace {

struct LimitCase {
    const char* name;
    const char* fields;
    int particles;    // alive after the first step
    const char* logs; // a line the settings check must write, or nullptr
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class ParticleLimits : public testing::EngineFixture,
                       public ::testing::WithParamInterface<LimitCase> {
  protected:
    void SetUp() override { MakeEngine(RegisterFx); }
};

TEST_P(ParticleLimits, HugeCountsStopAtTheCap) {
    const LimitCase& c = GetParam();
    LogCapture log;
    LoadInline(std::string(R"({"scene": "Fx", "root": [{"name": "Fx", "components": [)"
                           R"({"type": "ParticleSystem", "startLifetime": 10, "duration": 5, )") +
               c.fields + "}]}]}");
    Step(1.0f / 60);
    ParticleSystem* fx = Get<ParticleSystem>("Fx");
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->ParticleCount(), c.particles);
    if (c.logs) {
        EXPECT_TRUE(log.Contains(c.logs)) << (log.Lines().empty() ? "" : log.Lines()[0]);
    } else {
        EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
    }
    Step(1.0f / 60, 3);
    EXPECT_EQ(fx->ParticleCount(), c.particles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleLimits,
    ::testing::Values(
        LimitCase{"CapBeyondAnyEffect",
                  R"("maxParticles": 2147483647, "bursts": [{"time": 0, "count": 2147483647}])",
                  100000, "maxParticles may be at most 100000, got 2147483647; using 100000"},
        LimitCase{"BurstsAddingUpPastAnInt",
                  R"("maxParticles": 40, "bursts": [{"time": 0, "count": 2147483647},
                                                      {"time": 0, "count": 2147483647}])",
                  40, nullptr},
        LimitCase{"RatePastAnInt", R"("maxParticles": 40, "emissionRate": 1e30)", 40, nullptr},
        LimitCase{"BurstAndRatePastAnInt",
                  R"("maxParticles": 40, "emissionRate": 3e38,
                     "bursts": [{"time": 0, "count": 2147483647}])",
                  40, nullptr}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace engine
