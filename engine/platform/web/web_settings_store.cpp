/*
 * Turns the settings table into lines of text and back, and keeps that text in a storage shared
 * between tabs. Construction decodes the item, then tries the previous table, then salvages single
 * entries. Each save goes through Persist in a fixed order: move a damaged table out of the way,
 * merge another tab's writes, store the replaced table, then write the new one. The members base,
 * stored and seen carry the last known state from one save to the next, so they have to change
 * together with the item.
 */
#include "engine/platform/web/web_settings_store.hpp"

#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/settings/settings_text.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace engine {

namespace {

constexpr std::string_view Header = "flinch-settings 1";

} // namespace

std::string WebSettingsStore::Encode(const SettingEntries& entries) {
    std::string text(Header);
    text += '\n';
    AppendEntryLines(text, entries);
    return text;
}

// Reads strictly: one bad line rejects the whole text. On false, out may still hold the entries
// read before that line, so callers must not use it. If a key appears twice, the later line wins.
bool WebSettingsStore::Decode(const std::string& text, SettingEntries& out, std::string& error) {
    out.clear();
    std::string_view rest(text);
    size_t lineNumber = 0;
    bool sawHeader = false;
    while (!rest.empty()) {
        size_t newline = rest.find('\n');
        if (newline == std::string_view::npos) {
            error = "line " + std::to_string(lineNumber + 1) + " is cut short";
            return false;
        }
        std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline + 1);
        ++lineNumber;
        if (!sawHeader) {
            if (line != Header) {
                error = "it does not start with '" + std::string(Header) + "'";
                return false;
            }
            sawHeader = true;
            continue;
        }
        // An entry has exactly two spaces, so spaces inside keys and values must arrive escaped.
        // For "i volume 80" first is 1 and second is 8. With no space at all both are npos, and
        // the check on second rejects the line.
        size_t first = line.find(' ');
        size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        std::string_view kind = line.substr(0, first);
        if (second == std::string_view::npos || (kind != "i" && kind != "s") ||
            line.find(' ', second + 1) != std::string_view::npos) {
            error = "line " + std::to_string(lineNumber) + " is not an 'i' or 's' entry";
            return false;
        }
        std::string key, value;
        std::string_view valueToken = line.substr(second + 1);
        // The empty key is a key like any other: every store takes it, so it must read back.
        if (!Unescape(line.substr(first + 1, second - first - 1), key) ||
            key.size() > MaxSettingsKeyBytes) {
            error = "line " + std::to_string(lineNumber) + " has a damaged key";
            return false;
        }
        if (kind == "i") {
            int n = 0;
            const char* end = valueToken.data() + valueToken.size();
            auto [ptr, ec] = std::from_chars(valueToken.data(), end, n);
            // from_chars stops at the first character it cannot use, so "12x" parses as 12 with
            // ptr short of the end. A number beyond the range of int sets ec.
            if (valueToken.empty() || ec != std::errc() || ptr != end) {
                error = "line " + std::to_string(lineNumber) + " has no whole number";
                return false;
            }
            out[key] = n;
        } else {
            if (!Unescape(valueToken, value) || value.size() > MaxSettingsValueBytes) {
                error = "line " + std::to_string(lineNumber) + " has a damaged value";
                return false;
            }
            out[key] = std::move(value);
        }
    }
    if (!sawHeader) {
        error = "it is empty";
        return false;
    }
    return true;
}

WebSettingsStore::WebSettingsStore(WebStorage& s) : storage(s) {
    std::string text;
    if (!storage.Get(Item, text)) {
        return; // a first visit, or storage the browser keeps from us: start empty
    }
    // Recorded before decoding, so that a damaged text also counts as seen and the next save does
    // not take it for another tab's write.
    seen = text;
    seenAny = true;
    SettingEntries loaded;
    std::string error;
    if (text.size() > MaxSettingsFileBytes) {
        error = "it is larger than " + std::to_string(MaxSettingsFileBytes >> 10) +
                " KiB, far more than settings take";
    } else if (Decode(text, loaded, error)) {
        // The copy into base must come before loaded is moved away. The two fallbacks below leave
        // base and stored empty: a later merge then treats every entry here as this tab's own
        // change, and damaged text never becomes the previous table.
        base = loaded;
        ReplaceEntries(std::move(loaded));
        stored = std::move(text);
        return;
    }
    std::string aside;
    std::string kept;
    if (KeepAside(text, aside)) {
        kept = "kept it under '" + aside + "'";
    } else {
        damagedInPlace = true;
        // Persist tries again with this copy before it writes anything.
        damagedText = text;
        kept = "could not keep it aside (storage full or disabled), so saving waits until it can";
    }
    std::string previousText;
    SettingEntries previous;
    std::string previousError;
    if (storage.Get(PreviousItem, previousText) && previousText.size() <= MaxSettingsFileBytes &&
        Decode(previousText, previous, previousError)) {
        Log("settings: the saved settings in local storage are damaged (" + error + "); " + kept +
            " and loaded the save before them, from '" + PreviousItem + "'");
        ReplaceEntries(std::move(previous));
        return;
    }
    SettingEntries salvaged;
    std::vector<std::string> dropped;
    // An oversized text is not searched for entries, so without a usable previous table it ends in
    // defaults.
    if (text.size() <= MaxSettingsFileBytes) {
        SalvageEntries(text, salvaged, dropped);
    }
    std::string outcome = "started from defaults";
    if (!salvaged.empty()) {
        outcome = "kept the " + std::to_string(salvaged.size()) +
                  (salvaged.size() == 1 ? " entry that is whole" : " entries that are whole");
        if (!dropped.empty()) {
            outcome += ", dropping " + DroppedList(dropped);
        }
    }
    Log("settings: the saved settings in local storage are damaged (" + error + "); " + kept +
        " and " + outcome);
    ReplaceEntries(std::move(salvaged));
}

void WebSettingsStore::MergeOtherTabs() {
    std::string now;
    // While seenAny is false the item could not be read at construction, so whatever is found now
    // is taken as another tab's, even an empty text that equals seen.
    if (!storage.Get(Item, now) || (seenAny && now == seen)) {
        return; // nobody else wrote the table since this store read or wrote it
    }
    SettingEntries theirs;
    std::string error;
    if (now.size() > MaxSettingsFileBytes || !Decode(now, theirs, error)) {
        std::string aside;
        if (KeepAside(now, aside)) {
            Log("settings: the saved settings in local storage were damaged since this tab "
                "loaded them; kept them under '" +
                aside + "'");
        }
        stored.clear(); // not ours to keep as the previous generation
        return;
    }
    // Three ways: what this tab changed since it loaded wins, the other tab's table gives the
    // rest (its new keys, its changes, the keys it deleted).
    SettingEntries merged = theirs;
    const SettingEntries& ours = Entries();
    for (const auto& [key, value] : ours) {
        auto was = base.find(key);
        if (was == base.end() || was->second != value) {
            merged[key] = value;
        }
    }
    // A key in base but not in ours was deleted in this tab; the deletion wins even if the other
    // tab changed the value.
    for (const auto& [key, value] : base) {
        if (ours.find(key) == ours.end()) {
            merged.erase(key);
        }
    }
    Log("settings: another tab of the game saved its settings since this one loaded them; "
        "kept its changes beside this tab's");
    ReplaceEntries(std::move(merged));
    // Persist will now keep the other tab's table as the previous one, since that is what the save
    // replaces.
    stored = std::move(now);
}

// Only the first free name is tried, and when all of them are taken the result is false. The out
// parameter holds a name even on failure, so it means something only on true.
bool WebSettingsStore::KeepAside(const std::string& text, std::string& aside) {
    std::string existing;
    for (int n = 1; n <= MaxAsideItems; ++n) {
        aside = AsidePrefix + std::to_string(n);
        if (!storage.Get(aside, existing)) {
            return storage.Set(aside, text);
        }
    }
    return false;
}

bool WebSettingsStore::Persist(std::string& why) {
    constexpr const char* Fix = " (storage full or disabled); allow this site to keep data, or "
                                "clear some of the browser's stored site data";
    // A damaged table is never written over: it may be all that is left of someone's progress.
    if (damagedInPlace) {
        std::string aside;
        if (!KeepAside(damagedText, aside)) {
            why = std::string("did not save the settings: the damaged ones in local storage "
                              "could not be kept aside") +
                  Fix;
            return false;
        }
        damagedInPlace = false;
        damagedText.clear();
        Log("settings: kept the damaged settings from local storage under '" + aside + "'");
    }
    // Merging may replace the entries, so it has to run before they are encoded.
    MergeOtherTabs();
    std::string text = Encode(Entries());
    // A save that changes nothing keeps the table before it.
    if (!stored.empty() && stored != text && !storage.Set(PreviousItem, stored)) {
        why = std::string("the browser refused to save the settings") + Fix;
        return false;
    }
    if (!storage.Set(Item, text)) {
        why = std::string("the browser refused to save the settings") + Fix;
        return false;
    }
    // These advance only after the writes have succeeded; after a failed save, changes are still
    // measured from the old base. text is moved from here, which is why seen copies stored.
    stored = std::move(text);
    seen = stored;
    seenAny = true;
    base = Entries();
    return true;
}

#ifdef __EMSCRIPTEN__

namespace {

// In js/storage.js.
extern "C" {
int flinch_storage_length(const char* item);
void flinch_storage_read(const char* item, char* out, int length);
int flinch_storage_write(const char* item, const char* data, int length);
}

struct LocalStorage : WebStorage {
    bool Get(const std::string& item, std::string& out) override {
        // The length is asked first to size the buffer. Negative means no item, while 0 is an item
        // holding an empty text.
        int length = flinch_storage_length(item.c_str());
        if (length < 0) {
            return false;
        }
        out.assign(static_cast<size_t>(length), '\0');
        flinch_storage_read(item.c_str(), out.data(), length);
        return true;
    }
    bool Set(const std::string& item, const std::string& value) override {
        int length = static_cast<int>(value.size());
        return flinch_storage_write(item.c_str(), value.data(), length) != 0;
    }
};

} // namespace

WebStorage& BrowserLocalStorage() {
    static LocalStorage storage;
    return storage;
}

#endif

} // namespace engine
