/*
 * Loads the saved points and unlocked hands into process-wide state when the holder wakes, and
 * offers the helpers that read and extend the saved hand list. Awake first has the save checked,
 * then takes the points, then strikes unlocked hands off the holder's own lockedHandsIndices. The
 * list is stored as text with '#' between indices: AppendUnlockedHand writes it, while
 * SplitUnlockedHands and ParseHandIndex take it apart. The static members outlive any one holder,
 * whereas the locked list and the prices belong to the instance.
 */
#include "game/state/global_variables.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <variant>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"
#include "game/state/saved_values.hpp"

namespace game {

namespace {

constexpr const char* MatchMakingPointsKey = "MMP";
constexpr const char* UnlockedHandsKey = "UnlockedHands";

// Looks at the stored variant itself, so text can be told from a number before GetInt or GetString
// reads it. A missing key also gives false, which is why callers test HasKey first.
bool HoldsInt(const engine::SettingsStore& store, const std::string& key) {
    auto it = store.Entries().find(key);
    return it != store.Entries().end() && std::holds_alternative<int>(it->second);
}

bool IsWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int GlobalVariables::player1HandIndex = 0;
int GlobalVariables::player2HandIndex = 0;
int GlobalVariables::matchMakingPoints = 0;
bool GlobalVariables::aiMatch = false;
bool GlobalVariables::playLoadingDepart = false;
engine::Ref<engine::Object> GlobalVariables::objectForUnlocking;
int GlobalVariables::unlockingObjectIndex = 0;
int GlobalVariables::unlockingObjectScrollRectIndex = 0;
engine::Ref<GlobalVariables> GlobalVariables::globalVariables;

// Statics survive the holder, so a new one needs a line here as well as its definition above.
void GlobalVariables::ResetStatics() {
    player1HandIndex = 0;
    player2HandIndex = 0;
    matchMakingPoints = 0;
    aiMatch = false;
    playLoadingDepart = false;
    objectForUnlocking = {};
    unlockingObjectIndex = 0;
    unlockingObjectScrollRectIndex = 0;
    globalVariables = {};
}

void GlobalVariables::Awake() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (store) {
        // The holder is made before any other reader of the save runs.
        CheckSavedValues(*store);
        LoadMatchMakingPoints(*store);
        LoadUnlockedHands(*store);
    } else {
        engine::Log("GlobalVariables at '" + GetObject()->Path() +
                    "': the engine has no settings store; starting with 0 points and every "
                    "scene-locked hand locked");
        matchMakingPoints = 0;
    }
    aiMatch = false;
    // Published after loading, so whoever reaches the holder through this reference finds the
    // locked list already reduced by the save.
    globalVariables = this;
    GetEngine().DontDestroyOnLoad(GetObject());
}

void GlobalVariables::LoadMatchMakingPoints(engine::SettingsStore& store) {
    if (store.HasKey(MatchMakingPointsKey)) {
        if (!HoldsInt(store, MatchMakingPointsKey)) {
            engine::Log("GlobalVariables: the saved \"MMP\" is text, not a number; starting "
                        "from 0 points");
        }
        // A text value comes through here too; the log line is the only difference.
        matchMakingPoints = store.GetInt(MatchMakingPointsKey);
        return;
    }
    // Not saved on its own: the unlocked-hands default below, or the first result, saves it.
    store.SetInt(MatchMakingPointsKey, 0);
    matchMakingPoints = 0;
}

void GlobalVariables::LoadUnlockedHands(engine::SettingsStore& store) {
    // Nothing was ever unlocked: the scene's own locked list stands as it is.
    if (!store.HasKey(UnlockedHandsKey)) {
        store.SetString(UnlockedHandsKey, "");
        store.Save();
        return;
    }
    if (HoldsInt(store, UnlockedHandsKey)) {
        engine::Log("GlobalVariables: the saved \"UnlockedHands\" is a number, not a list of "
                    "hands; no hand is unlocked by it");
    }
    std::string pastTheHands;
    // A piece that does not parse is skipped alone, so damage in one place keeps the rest: "3##x7"
    // still unlocks hand 3.
    for (const std::string& piece : SplitUnlockedHands(store.GetString(UnlockedHandsKey))) {
        int index = 0;
        if (!ParseHandIndex(piece, index)) {
            continue;
        }
        // Named in one line, each index once, as many as a line can hold.
        const std::string named = " " + std::to_string(index) + ",";
        // The space and comma around the number make the search exact: " 12," is not found inside
        // " 112,". The length is tested before appending, so the last entry may carry the text
        // past 200.
        if (index >= static_cast<int>(hands.size()) && pastTheHands.size() < 200 &&
            pastTheHands.find(named) == std::string::npos) {
            pastTheHands += named;
        }
        // An index saved twice finds nothing to erase the second time.
        auto found = std::find(lockedHandsIndices.begin(), lockedHandsIndices.end(), index);
        if (found != lockedHandsIndices.end()) {
            lockedHandsIndices.erase(found);
        }
    }
    if (!pastTheHands.empty()) {
        // Drops the final comma, and substr(1) below drops the leading space: " 12, 15," is logged
        // as "12, 15".
        pastTheHands.pop_back();
        engine::Log("GlobalVariables: the saved \"UnlockedHands\" names hands past the last "
                    "of the " +
                    std::to_string(hands.size()) + " (" + pastTheHands.substr(1) +
                    "); they unlock nothing");
    }
}

// Changes the store only. The live holder's lockedHandsIndices keeps the index, so IsLocked
// answers as before until the list itself is changed.
void GlobalVariables::AppendUnlockedHand(engine::SettingsStore& store, int index) {
    if (index < 0) {
        engine::Log("AppendUnlockedHand: hand index " + std::to_string(index) +
                    " is negative; \"UnlockedHands\" left as it was");
        return;
    }
    std::string stored = store.GetString(UnlockedHandsKey);
    std::string number = std::to_string(index);
    // "3#7" with 5 becomes "3#7#5"; the first hand is stored bare, as a leading '#' would add an
    // empty piece.
    store.SetString(UnlockedHandsKey, stored.empty() ? number : stored + "#" + number);
    store.Save();
}

std::vector<std::string> GlobalVariables::SplitUnlockedHands(const std::string& stored) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t hash = stored.find('#', start);
        if (hash == std::string::npos) {
            // After a trailing '#', start equals the length, which substr accepts: "3#" gives "3"
            // and "".
            pieces.push_back(stored.substr(start));
            return pieces;
        }
        pieces.push_back(stored.substr(start, hash - start));
        start = hash + 1;
    }
}

// `out` is written only on success. " +7 " gives 7; "1 2", "-" and an empty piece are refused.
bool GlobalVariables::ParseHandIndex(const std::string& piece, int& out) {
    size_t begin = 0;
    size_t end = piece.size();
    while (begin < end && IsWhite(piece[begin])) {
        ++begin;
    }
    while (end > begin && IsWhite(piece[end - 1])) {
        --end;
    }
    size_t digits = begin;
    if (digits < end && (piece[digits] == '+' || piece[digits] == '-')) {
        ++digits;
    }
    // Covers blank text and a lone sign, and guarantees that piece[begin] below is a real
    // character.
    if (digits == end) {
        return false;
    }
    for (size_t i = digits; i < end; ++i) {
        if (piece[i] < '0' || piece[i] > '9') {
            return false;
        }
    }
    long long value = 0;
    for (size_t i = digits; i < end; ++i) {
        value = value * 10 + (piece[i] - '0');
        // Checked at each digit, so a long run of digits cannot overflow the 64-bit value. One
        // above the largest int passes for now, because it is valid behind a minus.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return false;
        }
    }
    if (piece[begin] == '-') {
        value = -value;
    }
    // Settles that extra value: "-2147483648" is accepted, "2147483648" is not.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// An entry of 0 or less counts as no entry, so the price returned is always positive.
int GlobalVariables::PriceOf(int index) const {
    if (index >= 0 && index < static_cast<int>(handPrices.size())) {
        const int price = handPrices[static_cast<size_t>(index)];
        if (price > 0) {
            return price;
        }
    }
    return DefaultHandPrice;
}

// An index that is not listed counts as unlocked, even when no hand has it.
bool GlobalVariables::IsLocked(int index) const {
    return std::find(lockedHandsIndices.begin(), lockedHandsIndices.end(), index) !=
           lockedHandsIndices.end();
}

} // namespace game
