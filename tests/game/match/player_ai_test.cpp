// The computer opponent of a single-player match: its level comes from the player's choice,
// every slap of it is announced by a wind-up drawn from its first frame, stronger levels
// shorten the wind-up and feint, a landed slap is followed by a gap a person can use, and
// its escapes keep to their chance and cap. Draws come from the engine's seeded random
// source (the tests draw the same numbers from a copy of it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/ui/text.hpp"
#include "game/match/player_ai.hpp"
#include "game/state/computer_strength.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

constexpr const char* Levels[] = {"Easy", "Normal", "Hard"};

class PlayerAITest : public MatchTest {
  protected:
    PlayerAI* ai = nullptr;

    // A one-player match with the computer at `strength` as stored by the hand selection
    // (-1: nothing stored).
    bool BeginSingle(uint32_t seed = 1, int strength = -1) {
        if (strength >= 0) {
            settings.SetInt(ComputerStrengthKey, strength);
        }
        MakeEngine(seed);
        if (!Begin(0, 1, 1)) {
            return false;
        }
        ai = p2->GetObject()->GetComponent<PlayerAI>();
        if (!ai) {
            ADD_FAILURE() << "player 2's hand has no PlayerAI in a single-player match";
            return false;
        }
        return true;
    }
    bool BeginAtLevel(int difficulty, uint32_t seed = 1) {
        return BeginSingle(seed, difficulty + 1);
    }
    const PlayerAI::Difficulty& Level() const { return *PlayerAI::DifficultyFor(ai->difficulty); }
    // The computer attacks, with nothing planned yet.
    void GiveComputerTheAttack() {
        Manager()->ChangeSides();
        FinishChangeOfSides();
        ASSERT_TRUE(p2->isAttacking);
        ai->StopAllRoutines();
    }
    bool ComputerMaySlap() const {
        return p2->isAttacking && p2->canAttackOrDefend && !p2->madeMove && Manager()->canPause;
    }
    int WindUps(size_t mark = 0) const {
        return PlayCount(p2->playerControlesAnimator, "PlayerWindUp", mark);
    }
    int WindDowns(size_t mark = 0) const {
        return PlayCount(p2->playerControlesAnimator, "PlayerWindDown", mark);
    }
    // How far the computer's hand stands from its resting place (holder frame, away from
    // the other hand is +y).
    float HandDrawnBack() const { return p2->GetObject()->Parent()->localPosition.y; }
};

TEST_F(PlayerAITest, StrongerLevelsShortenTheWindUpAndFeintMore) {
    for (int d = 0; d < PlayerAI::DifficultyCount; ++d) {
        SCOPED_TRACE(Levels[d]);
        const PlayerAI::Difficulty* level = PlayerAI::DifficultyFor(d);
        ASSERT_NE(level, nullptr);
        EXPECT_GE(level->gapMin, PlayerAI::MinGap);
        EXPECT_LE(level->gapMin, level->gapMax);
        EXPECT_GE(level->windUp, FrameStep) << "a wind-up is on screen for a frame at least";
        EXPECT_GT(level->escapeChance, 0);
        EXPECT_LT(level->escapeChance, 1);
        EXPECT_GT(level->escapeCap, 0);
        if (d > 0) {
            const PlayerAI::Difficulty* weaker = PlayerAI::DifficultyFor(d - 1);
            EXPECT_LT(level->windUp, weaker->windUp);
            EXPECT_GT(level->feintChance, weaker->feintChance);
        }
    }
    EXPECT_EQ(PlayerAI::DifficultyFor(0)->feintChance, 0) << "Easy never feints";
    EXPECT_EQ(PlayerAI::DifficultyFor(-1), nullptr);
    EXPECT_EQ(PlayerAI::DifficultyFor(3), nullptr);
}

// The stored choice decides the level; anything else than 0 to 3 plays Random, says so and
// stays stored as it was.
struct ChoiceCase {
    const char* name;
    int stored;          // -100: missing; -200: a text
    int difficulty;      // -1: drawn at random
    const char* logLine; // a log line that must appear, or ""
};

class StoredChoiceTest : public PlayerAITest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(StoredChoiceTest, TheComputerPlaysTheStoredChoice) {
    const ChoiceCase& c = GetParam();
    if (c.stored == -200) {
        settings.SetString(ComputerStrengthKey, "hard");
    } else if (c.stored != -100) {
        settings.SetInt(ComputerStrengthKey, c.stored);
    }
    std::vector<std::string> logs;
    engine::LogSink previous =
        engine::SetLogSink([&](std::string_view line) { logs.emplace_back(line); });
    const bool began = BeginSingle(4);
    engine::SetLogSink(previous);
    ASSERT_TRUE(began);
    if (c.difficulty >= 0) {
        EXPECT_EQ(ai->difficulty, c.difficulty);
        EXPECT_FALSE(ai->drawnAtRandom);
    } else {
        EXPECT_TRUE(ai->drawnAtRandom);
        EXPECT_GE(ai->difficulty, 0);
        EXPECT_LT(ai->difficulty, PlayerAI::DifficultyCount);
    }
    bool logged = false;
    for (const std::string& line : logs) {
        logged = logged || (*c.logLine && line.find(c.logLine) != std::string::npos);
    }
    EXPECT_EQ(logged, *c.logLine != 0) << c.logLine;
    // Nothing is rewritten behind the player's back.
    if (c.stored == -100) {
        EXPECT_FALSE(settings.HasKey(ComputerStrengthKey));
    } else if (c.stored == -200) {
        EXPECT_EQ(settings.GetString(ComputerStrengthKey), "hard");
    } else {
        EXPECT_EQ(settings.GetInt(ComputerStrengthKey), c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, StoredChoiceTest,
    ::testing::Values(ChoiceCase{"NothingStoredIsRandom", -100, -1, ""},
                      ChoiceCase{"Random", 0, -1, ""}, ChoiceCase{"Easy", 1, 0, ""},
                      ChoiceCase{"Normal", 2, 1, ""}, ChoiceCase{"Hard", 3, 2, ""},
                      ChoiceCase{"TooLarge", 7, -1, "\"ComputerStrength\" holds 7, not 0 to 3"},
                      ChoiceCase{"Negative", -1, -1, "\"ComputerStrength\" holds -1, not 0 to 3"},
                      ChoiceCase{"Text", -200, -1, "\"ComputerStrength\" holds text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerAITest, RandomDrawsEveryLevelAndTheCommandLineOverridesTheStore) {
    ASSERT_TRUE(BeginSingle(1, 0));
    std::set<int> seen;
    engine::Object* scratch = engine->CreateObject("Scratch");
    for (int i = 0; i < 30; ++i) {
        seen.insert(
            engine->CreateObject("Opponent", scratch)->AddComponent<PlayerAI>()->difficulty);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2}));

    settings.SetInt(ComputerStrengthKey, 1);
    LaunchOptions::Get().computerStrength = 3;
    PlayerAI* opponent = engine->CreateObject("Opponent", scratch)->AddComponent<PlayerAI>();
    EXPECT_EQ(opponent->difficulty, 2);
    EXPECT_FALSE(opponent->drawnAtRandom);
    EXPECT_EQ(settings.GetInt(ComputerStrengthKey), 1) << "the command line saves nothing";
}

struct LabelCase {
    const char* name;
    int stored;
    const char* level; // the text beside the computer, "" when drawn
};

class ComputerLabelTest : public PlayerAITest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(ComputerLabelTest, TheComputersHalfReadsComputerWithItsLevelAndNoKeys) {
    const LabelCase& c = GetParam();
    ASSERT_TRUE(BeginSingle(2, c.stored));
    auto* tag = Get<engine::Text>("ScoreHolderPlayer2/Tag");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text, "COMPUTER");
    auto* level = Get<engine::Text>("ScoreHolderPlayer2/Level/Text");
    ASSERT_NE(level, nullptr) << "the level is shown";
    const std::string drawn = DifficultyName(ai->difficulty);
    EXPECT_EQ(level->text, *c.level ? std::string(c.level) : "RANDOM: " + drawn);
    EXPECT_EQ(engine->Find("MoveHintPlayer2"), nullptr) << "no key to play the computer's hand";
    for (int type = 0; type < 4; ++type) {
        engine::Object* holder = HolderOf(p2, type);
        ASSERT_NE(holder, nullptr);
        engine::Object* hint = holder->Find("AnimationHolder/KeyHint");
        ASSERT_NE(hint, nullptr);
        EXPECT_FALSE(hint->ActiveSelf()) << hint->Path();
        EXPECT_TRUE(HolderOf(p1, type)->Find("AnimationHolder/KeyHint")->ActiveSelf())
            << "player 1 keeps its keys";
    }
    auto* tag1 = Get<engine::Text>("ScoreHolderPlayer1/Tag");
    ASSERT_NE(tag1, nullptr);
    EXPECT_EQ(tag1->text, "PLAYER 1");
    EXPECT_NE(engine->Find("MoveHintPlayer1"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Levels, ComputerLabelTest,
                         ::testing::Values(LabelCase{"Easy", 1, "EASY"},
                                           LabelCase{"Normal", 2, "NORMAL"},
                                           LabelCase{"Hard", 3, "HARD"},
                                           LabelCase{"Random", 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerAITest, TwoPlayerMatchHasNoComputerAndKeepsPlayerTwosLabelAndKeys) {
    ASSERT_TRUE(Begin(0, 1, 2));
    EXPECT_EQ(p2->GetObject()->GetComponent<PlayerAI>(), nullptr);
    EXPECT_EQ(Get<engine::Text>("ScoreHolderPlayer2/Tag")->text, "PLAYER 2");
    EXPECT_EQ(engine->Find("ScoreHolderPlayer2/Level"), nullptr);
    EXPECT_NE(engine->Find("MoveHintPlayer2"), nullptr);
}

// Player 1 never pulls away: every slap lands, the computer keeps the attack, and each of
// its slaps is looked at from the moment the hand may slap.
class WindUpTest : public PlayerAITest,
                   public ::testing::WithParamInterface<std::tuple<int, uint32_t>> {};

TEST_P(WindUpTest, EverySlapFollowsAWindUpDrawnFromItsFirstFrameAfterAGap) {
    const auto& [difficulty, seed] = GetParam();
    ASSERT_TRUE(BeginAtLevel(difficulty, seed));
    GiveComputerTheAttack();
    ai->Attack();
    const PlayerAI::Difficulty& level = Level();
    float freeSince = ComputerMaySlap() ? Now() : -1;
    float leftAtFree = GameplayManager::attackTimer;
    float windUpAt = -1;
    int slaps = 0, feints = 0;
    size_t mark = TraceMark();
    for (int frame = 0; frame < 60 * 60 && slaps < 4; ++frame) {
        const bool mayBefore = ComputerMaySlap();
        Step();
        auto timeLeft = [&] { return p2->timerStartTime + p2->timerRemainigTime - Now(); };
        if (!mayBefore && ComputerMaySlap()) {
            freeSince = Now(); // the turn began, or the last slap settled
            leftAtFree = timeLeft();
        }
        if (WindUps(mark) > 0) {
            ASSERT_GE(freeSince, 0);
            EXPECT_GE(Now() - freeSince, PlayerAI::LastMomentGap - 1e-4f);
            if (leftAtFree > level.gapMin + level.windUp + PlayerAI::EndMargin + 2 * FrameStep) {
                EXPECT_GE(Now() - freeSince, level.gapMin - 1e-4f)
                    << "a gap before every wind-up, also right after a landed slap";
            }
            EXPECT_LE(Now() - freeSince, level.gapMax + 2 * FrameStep + 1e-4f);
            EXPECT_GE(HandDrawnBack(), 40) << "the wind-up shows in the frame it starts";
            windUpAt = Now();
        }
        if (WindDowns(mark) > 0) {
            ++feints;
            freeSince = Now(); // a feint is followed by a fresh gap
            leftAtFree = timeLeft();
            EXPECT_FALSE(p2->madeMove);
        }
        if (PlayCount(p2->playerControlesAnimator, "PlayerAttack", mark) > 0) {
            ASSERT_GE(windUpAt, 0) << "a slap with no wind-up before it";
            EXPECT_GE(Now() - windUpAt, level.windUp - 1e-4f);
            EXPECT_LT(Now() - windUpAt, level.windUp + FrameStep);
            windUpAt = -1;
            ++slaps;
        }
        mark = TraceMark();
        if (p2->playerScore > 7) {
            p2->playerScore = 0;
        }
    }
    EXPECT_EQ(slaps, 4);
    EXPECT_EQ(ChangeSidesCalls(), 1) << "the computer kept the attack with landed slaps";
    if (level.feintChance == 0) {
        EXPECT_EQ(feints, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, WindUpTest,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(1u, 7u, 42u)),
                         [](const auto& info) {
                             return std::string(Levels[std::get<0>(info.param)]) + "Seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_F(PlayerAITest, StrongerLevelsFeintButNeverAtAChainedHand) {
    for (int difficulty : {1, 2}) {
        SCOPED_TRACE(Levels[difficulty]);
        TearDown();
        SetUp();
        ASSERT_TRUE(BeginAtLevel(difficulty, 9));
        GiveComputerTheAttack();
        ai->Attack();
        // Wind-ups until one was a feint: the hand relaxes and no slap comes.
        const size_t mark = TraceMark();
        while (WindDowns(mark) == 0 && Now() < 30) {
            Step();
            if (p2->madeMove) {
                StepTo(Now() + ExchangeEnd);
            }
            if (!p2->isAttacking) {
                GiveComputerTheAttack();
                ai->Attack();
            }
        }
        ASSERT_GT(WindDowns(mark), 0) << "a feint";

        // Player 1 chained: every wind-up from now on ends in a slap.
        while (!ComputerMaySlap()) {
            Step();
        }
        p1->trapped = true;
        p1->canAttackOrDefend = false;
        ai->Attack();
        for (int slap = 0; slap < 3; ++slap) {
            const size_t from = TraceMark();
            while (!p2->madeMove) {
                Step();
                ASSERT_EQ(WindDowns(from), 0);
                ASSERT_TRUE(p2->isAttacking);
            }
            StepTo(Now() + ExchangeEnd);
            p1->trapped = true; // the landed slap freed it
            p1->canAttackOrDefend = false;
        }
    }
}

class EscapeTest : public PlayerAITest, public ::testing::WithParamInterface<int> {};

// On a trapped hand every escape is visible as the trapped animation, and the slap lands.
// Told only by what the hand does: at most the level's cap of escapes, then one slap goes
// through without a roll, and the share of rolls that escape follows the level's chance.
TEST_P(EscapeTest, EscapesAtMostItsCapInARowThenLetsOneThrough) {
    ASSERT_TRUE(BeginAtLevel(GetParam()));
    const int cap = Level().escapeCap;
    TapPowerUp(p1, PowerUpCounter::TrapType);
    ASSERT_TRUE(p2->trapped);

    int sinceLetThrough = 0; // escapes seen since the last slap let through
    int rolls = 0;
    int escapesSeen = 0;
    int letThrough = 0;
    for (int i = 0; i < 80; ++i) {
        const bool atCap = sinceLetThrough == cap;
        size_t mark = TraceMark();
        engine::Random untouched = engine->GetRandom();
        ai->Retreat();
        const int trapped = PlayCount(p2->playerControlesAnimator, "PlayerTrapped", mark);
        EXPECT_LE(trapped, 1);
        const bool escaped = trapped == 1;
        if (atCap) {
            EXPECT_FALSE(escaped) << "an escape past the cap of " << cap;
            EXPECT_EQ(engine->GetRandom().NextU32(), untouched.NextU32()) << "no roll at the cap";
            sinceLetThrough = 0;
            ++letThrough;
        } else {
            ++rolls;
            if (escaped) {
                ++sinceLetThrough;
                ++escapesSeen;
            }
        }
        EXPECT_EQ(ai->escapes, sinceLetThrough);
        EXPECT_FALSE(p2->madeMove) << "a trapped hand cannot pull away";
        Step();
    }
    EXPECT_GT(letThrough, 0);
    ASSERT_GT(rolls, 0);
    // Seeded, so the same every run; the bound is four standard deviations of the share.
    const double chance = Level().escapeChance;
    const double share = static_cast<double>(escapesSeen) / rolls;
    EXPECT_NEAR(share, chance, 4 * std::sqrt(chance * (1 - chance) / rolls))
        << escapesSeen << " escapes in " << rolls << " rolls";
}

INSTANTIATE_TEST_SUITE_P(Levels, EscapeTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::string(Levels[info.param]); });

TEST_F(PlayerAITest, EscapeRollDecidesWhetherPlayerOnesSlapMisses) {
    ASSERT_TRUE(BeginSingle(3));
    bool sawEscape = false;
    bool sawHit = false;
    for (int exchange = 0; exchange < 12 && !(sawEscape && sawHit); ++exchange) {
        if (!p1->isAttacking) {
            // The computer won the attack: take it back.
            Manager()->ChangeSides();
            FinishChangeOfSides();
        }
        ASSERT_TRUE(p1->isAttacking);
        ASSERT_TRUE(BothFree(p1, p2));
        const int score = p1->playerScore;
        const int escapesBefore = ai->escapes;
        const float t0 = TapPlayer(1);
        // The computer pulls away in the frame of the slap, or not at all.
        const bool escapes = p2->madeMove;
        if (escapes) {
            EXPECT_EQ(ai->escapes, escapesBefore + 1) << "each escape counts toward the cap";
        } else {
            // A slap that stays leaves the count, or starts it again when it was at the cap.
            EXPECT_EQ(ai->escapes, escapesBefore == Level().escapeCap ? 0 : escapesBefore);
        }
        StepTo(t0 + ExchangeEnd);
        EXPECT_EQ(p1->playerScore, escapes ? score : score + 1)
            << (escapes ? "an escaped slap scores nothing" : "a slap that stays scores");
        sawEscape = sawEscape || escapes;
        sawHit = sawHit || !escapes;
        if (escapes) {
            FinishChangeOfSides();
        }
    }
    EXPECT_TRUE(sawEscape);
    EXPECT_TRUE(sawHit);
}

TEST_F(PlayerAITest, AtTheCapTheNextSlapLandsAndTheCountStartsAgain) {
    ASSERT_TRUE(BeginAtLevel(2));
    ai->escapes = Level().escapeCap;
    const float t0 = TapPlayer(1);
    EXPECT_FALSE(p2->madeMove);
    EXPECT_EQ(ai->escapes, 0);
    StepTo(t0 + ExchangeEnd);
    EXPECT_EQ(p1->playerScore, 1);
}

TEST_F(PlayerAITest, ComputerNeverFlinchesForNothing) {
    ASSERT_TRUE(BeginSingle());
    StepTo(p1->timerStartTime + 4.5f);
    EXPECT_FALSE(p2->madeMove);
    EXPECT_EQ(p2->chickenCounter, 0);
}

TEST_F(PlayerAITest, ChickenOfPlayerOneMakesTheComputerPlanAFreshSlap) {
    ASSERT_TRUE(BeginAtLevel(0));
    GiveComputerTheAttack();
    ai->Attack(); // Easy: a wind-up a second away at least
    const float flinch = TapPlayer(1);
    StepToFrameBefore(flinch + ChickenGiven);
    const size_t mark = TraceMark();
    Step();
    ASSERT_EQ(p1->chickenCounter, 1);
    const float chicken = Now();
    while (WindUps(mark) == 0) {
        Step();
        ASSERT_LT(Now(), chicken + Level().gapMax + FrameStep);
    }
    EXPECT_GE(Now() - chicken, Level().gapMin - 1e-4f) << "a fresh gap from the chicken on";
    while (!p2->madeMove) {
        Step();
        ASSERT_EQ(ChangeSidesCalls(), 1);
    }
}

TEST_F(PlayerAITest, PauseCancelsThePendingSlapAndContinuePlansAFreshOne) {
    ASSERT_TRUE(BeginAtLevel(0));
    GiveComputerTheAttack();
    ai->Attack();
    Step(30);
    Manager()->PauseGame();
    ASSERT_TRUE(Manager()->Paused());
    StepTo(Now() + 5);
    EXPECT_FALSE(p2->madeMove) << "the planned slap was dropped";
    EXPECT_EQ(WindUps(), 0);

    Manager()->ContinueGame();
    const float free = Now() + ContinueLock;
    const size_t mark = TraceMark();
    while (!p2->madeMove) {
        Step();
        ASSERT_EQ(ChangeSidesCalls(), 1) << "the computer slaps before its timer runs out";
    }
    EXPECT_EQ(WindUps(mark), 1);
    EXPECT_GE(Now(), free + Level().gapMin + Level().windUp - 1e-3f);
}

} // namespace
} // namespace game::testing
