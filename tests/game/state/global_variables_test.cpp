/*
 * Checks how a GlobalVariables component picks up saved points and unlocked hands when a scene
 * creates it, and how a new unlock is written back. The fixture tests put any saved values into an
 * in-memory store, then call Start, which builds an engine on that store and loads a scene with
 * one holder object. Results are read from the statics, the live holder and the store, where
 * Restarted() shows what was really saved. The statics outlive an engine, so they are reset before
 * and after each fixture test.
 */
#include "game/state/global_variables.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/settings/settings_store.hpp"
#include "game/state/state_components.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace game {
namespace {

const std::vector<int> AuthorLocked = {1, 2, 3, 4};

// The separator goes before every index but the first, so {1, 2} becomes [1, 2] and an empty list
// still gives a valid [].
std::string HolderScene(const std::vector<int>& locked) {
    std::string list;
    for (size_t i = 0; i < locked.size(); ++i) {
        list += (i ? ", " : "") + std::to_string(locked[i]);
    }
    return R"({"scene": "Menu", "root": [{"name": "Globals", "components": [)"
           R"({"type": "GlobalVariables", "hands": [], "lockedHandsIndices": [)" +
           list + "]}]}]}";
}

class GlobalVariablesTest : public engine::testing::EngineFixture {
  protected:
    engine::MemorySettingsStore store;

    void SetUp() override { GlobalVariables::ResetStatics(); }
    // The engine holds a pointer to store, and members of this class are destroyed before those of
    // the base, so the engine has to be dropped here by hand. The statics are reset after it is
    // gone.
    void TearDown() override {
        engine.reset();
        GlobalVariables::ResetStatics();
    }

    // Values meant to be found as saved must be in store before this call, because the holder
    // reads them while the scene loads. No Step is needed afterwards.
    void Start(const std::vector<int>& locked = AuthorLocked) {
        engine::EngineOptions options;
        backgroundThreads = false; // loads ready on the frame, as time is stepped by hand
        options.settings = &store;
        MakeEngine(
            [](engine::Registry& r) {
                engine::RegisterEngineComponents(r);
                RegisterStateComponents(r);
            },
            options);
        LoadInline(HolderScene(locked));
    }
};

TEST_F(GlobalVariablesTest, FirstRunWritesBothDefaultsAndSavesThem) {
    Start();
    GlobalVariables* holder = GlobalVariables::globalVariables.Get();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(GlobalVariables::matchMakingPoints, 0);
    EXPECT_EQ(holder->lockedHandsIndices, AuthorLocked);
    engine::MemorySettingsStore restarted = store.Restarted();
    ASSERT_TRUE(restarted.HasKey("MMP"));
    EXPECT_EQ(restarted.GetInt("MMP", -1), 0);
    ASSERT_TRUE(restarted.HasKey("UnlockedHands"));
    EXPECT_EQ(restarted.GetString("UnlockedHands", "missing"), "");
}

struct StoredCase {
    const char* name;
    // An empty optional leaves the key out of the store, which is a different case from a stored
    // 0.
    std::optional<int> mmp;
    std::optional<std::string> unlocked;
    std::vector<int> authorLocked;
    std::vector<int> locked;
    int points;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StoredCase.
void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredValuesTest : public GlobalVariablesTest,
                         public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValuesTest, CreationAppliesTheSavedValues) {
    const StoredCase& c = GetParam();
    if (c.mmp) {
        store.SetInt("MMP", *c.mmp);
    }
    if (c.unlocked) {
        store.SetString("UnlockedHands", *c.unlocked);
    }
    // Set to true first, so that the check for false below proves creation clears it.
    GlobalVariables::aiMatch = true;
    Start(c.authorLocked);
    GlobalVariables* holder = GlobalVariables::globalVariables.Get();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->lockedHandsIndices, c.locked);
    EXPECT_EQ(GlobalVariables::matchMakingPoints, c.points);
    EXPECT_FALSE(GlobalVariables::aiMatch);
    // No case uses 12345, so a key that is still absent fails here; a missing "MMP" must have been
    // set to 0.
    EXPECT_EQ(store.GetInt("MMP", 12345), c.points);
    // Only a missing "UnlockedHands" makes creation save; a missing "MMP" alone waits.
    EXPECT_EQ(store.SaveCount(), c.unlocked ? 0 : 1);
}

// In the first case "2#x#2" takes 2 out of {1, 2, 3, 4}, skips x, and finds no second 2 to remove,
// leaving {1, 3, 4}.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValuesTest,
    ::testing::Values(
        StoredCase{"JunkAndRepeatChangeNothing", 0, "2#x#2", AuthorLocked, {1, 3, 4}, 0},
        StoredCase{"EmptyStringRemovesNothing", 0, "", AuthorLocked, AuthorLocked, 0},
        StoredCase{"IndexBeyondTheHandsIsIgnored", 0, "9", AuthorLocked, AuthorLocked, 0},
        StoredCase{"EmptyPiecesAreSkipped", 0, "4##1", AuthorLocked, {2, 3}, 0},
        StoredCase{"EachPieceRemovesOneOccurrence", 0, "2", {2, 5, 2}, {5, 2}, 0},
        StoredCase{"NegativePoints", -20, "", AuthorLocked, AuthorLocked, -20},
        StoredCase{"MissingPointsBecomeZero", std::nullopt, "3", AuthorLocked, {1, 2, 4}, 0},
        StoredCase{"MissingUnlockedHandsKeepsTheSceneList", 40, std::nullopt, AuthorLocked,
                   AuthorLocked, 40}),
    [](const ::testing::TestParamInfo<StoredCase>& i) { return std::string(i.param.name); });

TEST_F(GlobalVariablesTest, HolderSurvivesSceneChangesAndAReloadMakesANewOne) {
    store.SetInt("MMP", 0);
    store.SetString("UnlockedHands", "1");
    Start();
    GlobalVariables* first = GlobalVariables::globalVariables.Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetObject()->GetScene(), engine->PersistentScene());
    // A later unlock changes the live list; a reload starts again from the scene's own list.
    first->lockedHandsIndices = {4};
    GlobalVariables::aiMatch = true;
    LoadInline(HolderScene(AuthorLocked));
    GlobalVariables* second = GlobalVariables::globalVariables.Get();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The saved "1" is taken off the scene's {1, 2, 3, 4} again; the {4} set on the first holder
    // is not carried over.
    EXPECT_EQ(second->lockedHandsIndices, (std::vector<int>{2, 3, 4}));
    EXPECT_FALSE(GlobalVariables::aiMatch);
    ASSERT_NE(Find("Globals"), nullptr);
    // Reading through first relies on the old holder staying alive in the persistent scene after
    // the second load.
    EXPECT_EQ(first->lockedHandsIndices, (std::vector<int>{4}));
}

TEST(AppendUnlockedHand, JoinsIndicesInUnlockOrderAndSavesEachTime) {
    engine::MemorySettingsStore store;
    store.SetString("UnlockedHands", "");
    struct Step {
        int index;
        const char* stored;
    };
    // The index is not compared with what is already there.
    const Step steps[] = {{4, "4"}, {1, "4#1"}, {4, "4#1#4"}, {10, "4#1#4#10"}};
    // Counts one expected save per call; the SetString above adds none.
    int saves = 0;
    for (const Step& s : steps) {
        GlobalVariables::AppendUnlockedHand(store, s.index);
        EXPECT_EQ(store.Restarted().GetString("UnlockedHands"), s.stored) << s.index;
        EXPECT_EQ(store.SaveCount(), ++saves);
    }
}

} // namespace
} // namespace game
