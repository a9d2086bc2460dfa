// What every store shares: typed keys, fallbacks, size limits. Run on the in-memory store; the
// file store adds only persistence (file_settings_store_test.cpp).
#include "engine/settings/settings_store.hpp"

#include <climits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/log.hpp"

namespace {

using engine::MaxSettingsKeyBytes;
using engine::MaxSettingsValueBytes;
using engine::MemorySettingsStore;

// With no fallback argument, a missing key reads as 0 or as the empty string, so a caller who must
// tell "unset" from "set to 0" needs HasKey.
TEST(SettingsStore, MissingKeysGiveTheFallback) {
    MemorySettingsStore store;
    EXPECT_FALSE(store.HasKey("coins"));
    EXPECT_EQ(store.GetInt("coins"), 0);
    EXPECT_EQ(store.GetInt("coins", 42), 42);
    EXPECT_EQ(store.GetString("name"), "");
    EXPECT_EQ(store.GetString("name", "Player 1"), "Player 1");
}

TEST(SettingsStore, AKeyKeepsTheTypeItWasLastSetWith) {
    MemorySettingsStore store;
    store.SetInt("level", 3);
    store.SetString("label", "3");

    // Reading a key as the other type counts as missing and gives the fallback: the string "3"
    // under "label" is not parsed, so GetInt returns -1, not 3. HasKey ignores the type.
    EXPECT_EQ(store.GetInt("level", -1), 3);
    EXPECT_EQ(store.GetString("level", "none"), "none");
    EXPECT_EQ(store.GetString("label", "none"), "3");
    EXPECT_EQ(store.GetInt("label", -1), -1);
    EXPECT_TRUE(store.HasKey("level"));
    EXPECT_TRUE(store.HasKey("label"));

    // Setting the other type replaces the value and its type.
    store.SetString("level", "max");
    EXPECT_EQ(store.GetInt("level", -1), -1);
    EXPECT_EQ(store.GetString("level"), "max");
    // INT_MIN is the edge of the range and has no positive counterpart in an int, so it must come
    // back exactly.
    store.SetInt("level", INT_MIN);
    EXPECT_EQ(store.GetInt("level"), INT_MIN);
    EXPECT_EQ(store.GetString("level", "none"), "none");
}

TEST(SettingsStore, DeleteKeyAndDeleteAll) {
    MemorySettingsStore store;
    store.SetInt("a", 1);
    store.SetString("b", "two");
    store.SetInt("c", 3);

    store.DeleteKey("a");
    // Deleting a key that was never set does nothing, and "b" must still be there afterwards.
    store.DeleteKey("never-set");
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_EQ(store.GetInt("a", 9), 9);
    EXPECT_TRUE(store.HasKey("b"));

    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_FALSE(store.HasKey("c"));
    EXPECT_TRUE(store.Entries().empty());
}

// One row of the size table; `fits` is the result SetString must return for a key and value of
// these lengths.
struct SizeCase {
    const char* name;
    size_t keyBytes;
    size_t valueBytes;
    bool fits;
};

class SettingsStoreSize : public testing::TestWithParam<SizeCase> {};

TEST_P(SettingsStoreSize, OversizedKeysAndValuesAreRefusedAndLogged) {
    const SizeCase& c = GetParam();
    const std::string key(c.keyBytes, 'k');
    MemorySettingsStore store;
    {
        // An oversized key is already refused here and logs its own line. This capture ends with
        // the block, so `log` below sees only the second SetString and can expect exactly one
        // line.
        engine::LogCapture setup;
        store.SetString(key, "old");
    }

    engine::LogCapture log;
    EXPECT_EQ(store.SetString(key, std::string(c.valueBytes, 'v')), c.fits);
    if (c.fits) {
        EXPECT_EQ(store.GetString(key).size(), c.valueBytes);
        EXPECT_TRUE(log.Lines().empty());
    } else {
        // The key may never have been stored at all; if it was, its old value stays.
        EXPECT_EQ(store.GetString(key, "missing"),
                  c.keyBytes > MaxSettingsKeyBytes ? "missing" : "old");
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains("settings: refused"));
        // The message must give the size that broke the limit: the key's length when the key is
        // too long, otherwise the value's length.
        EXPECT_TRUE(log.Contains(
            std::to_string(c.keyBytes > MaxSettingsKeyBytes ? c.keyBytes : c.valueBytes)));
    }
}

// Both limits are inclusive: exactly the maximum fits and one byte more is refused. An empty key
// is accepted too.
INSTANTIATE_TEST_SUITE_P(
    Limits, SettingsStoreSize,
    testing::Values(SizeCase{"LongestKey", MaxSettingsKeyBytes, 1, true},
                    SizeCase{"KeyOneByteTooLong", MaxSettingsKeyBytes + 1, 1, false},
                    SizeCase{"LongestValue", 8, MaxSettingsValueBytes, true},
                    SizeCase{"ValueOneByteTooLong", 8, MaxSettingsValueBytes + 1, false},
                    SizeCase{"EmptyKeyAndValue", 0, 0, true}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of SizeCase.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

TEST(SettingsStore, SetIntRefusesAnOversizedKey) {
    MemorySettingsStore store;
    const std::string key(MaxSettingsKeyBytes + 1, 'k');
    engine::LogCapture log;
    store.SetInt(key, 5);
    EXPECT_FALSE(store.HasKey(key));
    EXPECT_TRUE(log.Contains("settings: refused the key"));
}

TEST(MemorySettingsStore, ARestartSeesOnlyWhatWasSaved) {
    MemorySettingsStore store;
    store.SetInt("coins", 10);
    store.SetString("hand", "glove");
    ASSERT_TRUE(store.Save());
    store.SetInt("coins", 99);
    store.DeleteKey("hand");

    // Restarted starts from what the last successful Save kept, so the 99 and the deletion of
    // "hand" made after it are gone.
    MemorySettingsStore restarted = store.Restarted();
    EXPECT_EQ(restarted.GetInt("coins"), 10);
    EXPECT_EQ(restarted.GetString("hand"), "glove");
    EXPECT_EQ(store.SaveCount(), 1);
}

TEST(MemorySettingsStore, AFailingSaveKeepsTheLastSnapshot) {
    MemorySettingsStore store;
    store.SetInt("coins", 10);
    ASSERT_TRUE(store.Save());

    store.SetSaveFails(true);
    store.SetInt("coins", 20);
    engine::LogCapture log;
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(log.Contains("settings: could not save"));
    // A failed save splits the two states: the snapshot still holds 10 while the live store keeps
    // 20.
    EXPECT_EQ(store.Restarted().GetInt("coins"), 10);
    EXPECT_EQ(store.GetInt("coins"), 20);

    store.SetSaveFails(false);
    // Nothing is set again before this retry, so the 20 that reaches the snapshot is the value
    // that survived the failed save.
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(store.Restarted().GetInt("coins"), 20);
}

} // namespace
