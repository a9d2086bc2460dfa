// The browser build's store, run natively over a map in place of local storage: whatever the
// store takes, it reads back after a reload. (Once, a table holding the empty key was taken for
// damaged at the next visit and set aside, every other value with it.)
#include "engine/platform/web/web_settings_store.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <ostream>
#include <string>
#include <variant>

#include "engine/core/log.hpp"
#include "tests/engine/settings/map_web_storage.hpp"

namespace engine {
namespace {

using testing::MapStorage;

struct TableCase {
    const char* name;
    SettingEntries entries;
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

std::string AllBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) {
        s += static_cast<char>(i);
    }
    return s;
}

class WebSettingsTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(WebSettingsTable, ReadsBackAfterAReload) {
    const TableCase& c = GetParam();
    MapStorage storage;
    {
        WebSettingsStore store(storage);
        for (const auto& [key, value] : c.entries) {
            if (const int* i = std::get_if<int>(&value)) {
                store.SetInt(key, *i);
            } else {
                ASSERT_TRUE(store.SetString(key, std::get<std::string>(value)));
            }
        }
        ASSERT_TRUE(store.Save());
    }
    LogCapture log;
    WebSettingsStore reloaded(storage);
    EXPECT_EQ(reloaded.Entries(), c.entries);
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
    EXPECT_EQ(storage.items.count(std::string(WebSettingsStore::AsidePrefix) + "1"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebSettingsTable,
    ::testing::Values(TableCase{"EmptyKeyWithAString", {{"", std::string("x")}, {"coins", 3}}},
                      TableCase{"EmptyKeyWithAnInt", {{"", INT_MIN}, {"hand", std::string("paw")}}},
                      TableCase{"EmptyKeyAndValue", {{"", std::string()}}},
                      TableCase{"AnyBytes", {{AllBytes(), AllBytes()}, {"i 1\n", INT_MAX}}},
                      TableCase{
                          "LongestKey",
                          {{std::string(MaxSettingsKeyBytes, '\xFF'), std::string(300, '\n')}}}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

TEST(WebSettingsStore, AFullStorageIsLoggedOnceAndTheValuesStayForTheVisit) {
    MapStorage storage;
    WebSettingsStore store(storage);
    store.SetInt("coins", 1);
    ASSERT_TRUE(store.Save());
    storage.full = true;
    LogCapture log;
    for (int coins = 2; coins <= 4; ++coins) {
        store.SetInt("coins", coins);
        EXPECT_FALSE(store.Save());
    }
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("the browser refused to save the settings"));
    EXPECT_EQ(store.GetInt("coins"), 4);
    EXPECT_EQ(WebSettingsStore(storage).GetInt("coins"), 1);

    storage.full = false;
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(WebSettingsStore(storage).GetInt("coins"), 4);
}

TEST(WebSettingsStore, EachSaveThatChangesTheTableKeepsTheOneItReplaces) {
    MapStorage storage;
    WebSettingsStore store(storage);
    store.SetInt("MMP", 20);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(storage.items.count(WebSettingsStore::PreviousItem), 0u);
    const std::string first = storage.items[WebSettingsStore::Item];
    store.SetInt("MMP", 40);
    ASSERT_TRUE(store.Save());
    ASSERT_TRUE(store.Save()); // changes nothing: the generation before stays
    EXPECT_EQ(storage.items[WebSettingsStore::PreviousItem], first);
    EXPECT_EQ(WebSettingsStore(storage).GetInt("MMP"), 40);
}

// A damaged table: the whole previous one if there is one, else every well-formed entry; the
// damaged text is kept under a name of its own each time, never over an earlier one.
TEST(WebSettingsStore, ADamagedTableIsKeptAsideAndSalvaged) {
    MapStorage storage;
    {
        WebSettingsStore store(storage);
        store.SetInt("MMP", 20);
        store.SetString("UnlockedHands", "1#4");
        ASSERT_TRUE(store.Save());
        store.SetInt("MMP", 40);
        ASSERT_TRUE(store.Save());
    }
    const std::string handEdited = "flinch-settings 1\ni MMP 4x0\ns UnlockedHands 1#4#6\n";
    storage.items[WebSettingsStore::Item] = handEdited;
    {
        LogCapture log;
        WebSettingsStore store(storage);
        EXPECT_EQ(store.GetInt("MMP"), 20);
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains("kept it under 'flinch-settings.bad-1' and loaded the save "
                                 "before them, from 'flinch-settings.previous'"))
            << log.Lines()[0];
    }
    storage.items.erase(WebSettingsStore::PreviousItem);
    LogCapture log;
    WebSettingsStore store(storage);
    EXPECT_EQ(store.GetString("UnlockedHands"), "1#4#6");
    EXPECT_FALSE(store.HasKey("MMP"));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("kept it under 'flinch-settings.bad-2' and kept the 1 entry that is "
                             "whole, dropping line 2 has no int value for 'MMP'"))
        << log.Lines()[0];
    EXPECT_EQ(storage.items["flinch-settings.bad-1"], handEdited);
    EXPECT_EQ(storage.items["flinch-settings.bad-2"], handEdited);
}

TEST(WebSettingsStore, ADamagedTableThatCannotBeKeptAsideIsNeverSavedOver) {
    MapStorage storage;
    storage.items[WebSettingsStore::Item] = "garbage\n";
    storage.full = true;
    LogCapture log;
    WebSettingsStore store(storage);
    EXPECT_TRUE(log.Contains("could not keep it aside"));
    store.SetInt("MMP", 1);
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(storage.items[WebSettingsStore::Item], "garbage\n");
    storage.full = false;
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(storage.items["flinch-settings.bad-1"], "garbage\n");
    EXPECT_EQ(WebSettingsStore(storage).GetInt("MMP"), 1);
}

// Two tabs of the game share one local storage. Each loaded the table when it opened; a tab
// that saves later must not put back its old copy of what the other tab changed in between.
TEST(WebSettingsStore, TwoTabsSavingInTurnKeepEachOthersChanges) {
    MapStorage storage;
    {
        WebSettingsStore first(storage);
        first.SetInt("coins", 10);
        first.SetInt("Sound", 1);
        first.SetString("hand", "Crab");
        first.SetInt("daily", 3);
        ASSERT_TRUE(first.Save());
    }
    WebSettingsStore a(storage);
    WebSettingsStore b(storage);
    a.SetInt("coins", 60); // a unlocks a hand with its coins
    a.SetInt("unlocked Dino", 1);
    a.DeleteKey("daily");
    ASSERT_TRUE(a.Save());
    LogCapture log;
    b.SetInt("Sound", 0); // b only turns the sound off
    b.SetString("hand", "Lobster");
    ASSERT_TRUE(b.Save());
    EXPECT_TRUE(log.Contains("another tab"));
    // b now holds a's changes as well, and so does the next visit.
    auto holdsBoth = [](const WebSettingsStore& t) {
        EXPECT_EQ(t.GetInt("coins"), 60);
        EXPECT_EQ(t.GetInt("unlocked Dino"), 1);
        EXPECT_FALSE(t.HasKey("daily"));
        EXPECT_EQ(t.GetInt("Sound", 1), 0);
        EXPECT_EQ(t.GetString("hand"), "Lobster");
    };
    holdsBoth(b);
    holdsBoth(WebSettingsStore(storage));
    // What both changed goes to the one that saved last, and the table it replaced is kept.
    a.SetString("hand", "Dino");
    ASSERT_TRUE(a.Save());
    EXPECT_EQ(WebSettingsStore(storage).GetString("hand"), "Dino");
    EXPECT_EQ(WebSettingsStore(storage).GetInt("Sound", 1), 0);
    SettingEntries previous;
    std::string error;
    ASSERT_TRUE(
        WebSettingsStore::Decode(storage.items[WebSettingsStore::PreviousItem], previous, error));
    EXPECT_EQ(std::get<std::string>(previous["hand"]), "Lobster");
}

// A table another tab damaged is kept aside like any damaged table, not merged and not lost.
TEST(WebSettingsStore, ATableDamagedSinceItWasLoadedIsKeptAsideBeforeSaving) {
    MapStorage storage;
    WebSettingsStore a(storage);
    a.SetInt("coins", 5);
    ASSERT_TRUE(a.Save());
    storage.items[WebSettingsStore::Item] = "flinch-settings 1\ni coins";
    a.SetInt("coins", 6);
    ASSERT_TRUE(a.Save());
    EXPECT_EQ(storage.items["flinch-settings.bad-1"], "flinch-settings 1\ni coins");
    EXPECT_EQ(WebSettingsStore(storage).GetInt("coins"), 6);
}

} // namespace
} // namespace engine
