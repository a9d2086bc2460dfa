// The cues as the shipped scenes play them, measured by loudness: the slap leads every other
// cue on a phone's speaker and full band, the music stays under every cue, and the table in
// docs/sound.md is the one the game measures today.
#include "game/sound/cue_loudness.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/game_fixture.hpp"

namespace game::testing {
namespace {

class CueLoudnessTest : public GameFixture {
  protected:
    std::vector<CueLoudness> Cues() {
        MakeEngine();
        EXPECT_TRUE(engine->LoadScene("Intro"));
        for (int i = 0; i < 10 && !SoundManager::Instance(); ++i) {
            Step();
        }
        SoundManager* manager = SoundManager::Instance();
        if (!manager) {
            ADD_FAILURE() << "the opening scene made no sound manager";
            return {};
        }
        return MeasureCues(*manager);
    }
    static bool IsSlap(const std::string& cue) { return cue == "slap" || cue == "slapDouble"; }
    static bool IsMusic(const std::string& cue) {
        return cue == "menuMusic" || cue == "gameplayMusic";
    }
};

TEST_F(CueLoudnessTest, TheSlapIsTheMostPresentCueOnAPhoneAndFullBand) {
    const std::vector<CueLoudness> cues = Cues();
    ASSERT_EQ(cues.size(), static_cast<size_t>(SoundManager::CueCount));
    const CueLoudness* slap = nullptr;
    for (const CueLoudness& c : cues) {
        slap = c.cue == "slap" ? &c : slap;
    }
    ASSERT_NE(slap, nullptr);
    for (const CueLoudness& c : cues) {
        if (c.cue == "slap") {
            continue;
        }
        EXPECT_LE(c.played.phoneDb, slap->played.phoneDb) << c.cue;
        EXPECT_LE(c.played.loudestDb, slap->played.loudestDb) << c.cue;
        if (!IsSlap(c.cue)) {
            // Clearly under it, not a hair.
            EXPECT_LE(c.played.phoneDb, slap->played.phoneDb - 3.0f) << c.cue;
            EXPECT_LE(c.played.loudestDb, slap->played.loudestDb - 3.0f) << c.cue;
        }
    }
    // The phone loses little of it: the slap lives in the band a small speaker gives.
    EXPECT_LE(slap->played.loudestDb - slap->played.phoneDb, 3.0f);
}

TEST_F(CueLoudnessTest, EveryCueIsHeardOnAPhoneAndTheMusicStaysUnderThem) {
    const std::vector<CueLoudness> cues = Cues();
    float quietestCue = 0.0f;
    float loudestMusic = -120.0f;
    for (const CueLoudness& c : cues) {
        EXPECT_LE(c.played.peakDb, 0.0f) << c.cue;
        if (IsMusic(c.cue)) {
            loudestMusic = std::max(loudestMusic, c.played.loudestDb);
        } else {
            EXPECT_GE(c.played.phoneDb, -22.0f) << c.cue << " is lost on a phone";
            quietestCue = std::min(quietestCue, c.played.loudestDb);
        }
    }
    EXPECT_LT(loudestMusic, quietestCue);
}

// docs/sound.md keeps the figures; they must be the ones the game has now (to a tenth of a
// dB either way, for builds that round the last bit differently).
TEST_F(CueLoudnessTest, TheDocumentedTableIsCurrent) {
    std::ifstream in(std::string(FLINCH_SCENES_DIR) + "/../docs/sound.md");
    ASSERT_TRUE(in) << "docs/sound.md is missing";
    std::map<std::string, std::vector<float>> documented;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| ", 0) != 0) {
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        std::string cell;
        while (std::getline(row, cell, '|')) {
            cells.push_back(cell);
        }
        if (cells.size() != 6) {
            continue;
        }
        std::vector<float> numbers;
        for (size_t i = 1; i < cells.size(); ++i) {
            try {
                numbers.push_back(std::stof(cells[i]));
            } catch (...) {
                numbers.clear();
                break;
            }
        }
        if (numbers.size() == 5) {
            std::string name = cells[0];
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
            documented[name] = numbers;
        }
    }
    const std::vector<CueLoudness> cues = Cues();
    ASSERT_EQ(documented.size(), cues.size())
        << "remake it: cmake --build build/debug --target loudness_table";
    for (const CueLoudness& c : cues) {
        auto found = documented.find(c.cue);
        ASSERT_NE(found, documented.end()) << c.cue << " is not in docs/sound.md";
        const std::vector<float>& d = found->second;
        EXPECT_NEAR(d[1], c.sceneVolume, 0.006f) << c.cue;
        EXPECT_NEAR(d[2], c.played.peakDb, 0.15f) << c.cue;
        EXPECT_NEAR(d[3], c.played.loudestDb, 0.15f) << c.cue;
        EXPECT_NEAR(d[4], c.played.phoneDb, 0.15f)
            << c.cue << ": remake it: cmake --build build/debug --target loudness_table";
    }
}

} // namespace
} // namespace game::testing
