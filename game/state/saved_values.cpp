#include "game/state/saved_values.hpp"

#include <climits>
#include <string>
#include <variant>

#include "engine/core/log.hpp"

namespace game {

namespace {

struct SavedRange {
    const char* key;
    int min;
    int max;
    // An out-of-range value is brought to the nearest end of the range, or, with `drop`, the
    // key is removed, so that the reader takes it for never saved.
    bool drop;
    const char* minMeans;
    const char* maxMeans;
};

// Every saved integer with a range. "MMP" and "Coins" may be any number their readers accept;
// text where a number belongs is named by each reader and read as 0.
constexpr SavedRange Ranges[] = {
    {"SoundOn", 0, 1, false, "off", "on"},
    {"MusicOn", 0, 1, false, "off", "on"},
    {"SoundSwitchesApart", 0, 1, false, "off", "on"},
    {"VibrationOn", 0, 1, false, "off", "on"},
    {"alreadyRated", 0, 1, false, "not answered", "answered"},
    {"appStartedNumber", 0, INT_MAX, false, "no start counted", ""},
    // Reward levels are the days 1 to 6 of the week: a day past it must not pay a bonus.
    {"LevelReward", 0, 6, true, "", ""},
    {"DailyRewardLastLevel", 1, 6, true, "", ""},
};

} // namespace

void CheckSavedValues(engine::SettingsStore& store) {
    for (const SavedRange& r : Ranges) {
        auto it = store.Entries().find(r.key);
        if (it == store.Entries().end()) {
            continue;
        }
        const int* value = std::get_if<int>(&it->second);
        if (value == nullptr || (*value >= r.min && *value <= r.max)) {
            continue;
        }
        std::string range =
            r.max == INT_MAX ? "below " + std::to_string(r.min)
            : r.max == r.min + 1
                ? "not " + std::to_string(r.min) + " or " + std::to_string(r.max)
                : "not from " + std::to_string(r.min) + " to " + std::to_string(r.max);
        std::string line = std::string("settings: the saved \"") + r.key + "\" is " +
                           std::to_string(*value) + ", " + range + "; ";
        if (r.drop) {
            store.DeleteKey(r.key);
            line += "dropped, as if it had never been saved";
        } else {
            const bool low = *value < r.min;
            const int clamped = low ? r.min : r.max;
            store.SetInt(r.key, clamped);
            const char* means = low ? r.minMeans : r.maxMeans;
            line += "it is " + std::to_string(clamped) +
                    (means[0] != '\0' ? std::string(" (") + means + ")" : std::string());
        }
        engine::Log(line);
    }
}

} // namespace game
