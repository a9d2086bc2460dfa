// The browser build's store, run natively over a map in place of local storage: whatever the
// store takes, it reads back after a reload. (Once, a table holding the empty key was taken for
// damaged at the next visit and set aside, every other value with it.)
#include "engine/platform/web/web_settings_store.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <ostream>
#include <string>

#include "engine/core/log.hpp"

namespace engine {
namespace {

struct MapStorage : WebStorage {
    std::map<std::string, std::string> items;
    bool full = false; // the browser's quota is used up
    bool Get(const std::string& item, std::string& out) override {
        auto it = items.find(item);
        if (it == items.end()) {
            return false;
        }
        out = it->second;
        return true;
    }
    bool Set(const std::string& item, const std::string& value) override {
        if (full) {
            return false;
        }
        items[item] = value;
        return true;
    }
};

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
    EXPECT_EQ(
        storage.items.count(std::string(WebSettingsStore::Item) + WebSettingsStore::AsideSuffix),
        0u);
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

} // namespace
} // namespace engine
