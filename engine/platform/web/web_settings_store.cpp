#include "engine/platform/web/web_settings_store.hpp"

#include <charconv>
#include <string_view>
#include <system_error>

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
    SettingEntries loaded;
    std::string error;
    if (Decode(text, loaded, error)) {
        ReplaceEntries(std::move(loaded));
        return;
    }
    std::string aside = std::string(Item) + AsideSuffix;
    bool kept = storage.Set(aside, text);
    Log(std::string("settings: the saved settings in local storage could not be read (") + error +
        "); starting from defaults" +
        (kept ? ", the old text is kept under '" + aside + "'" : std::string()));
}

bool WebSettingsStore::Persist(std::string& why) {
    if (storage.Set(Item, Encode(Entries()))) {
        return true;
    }
    why = "the browser refused to save the settings (storage full or disabled)";
    return false;
}

#ifdef __EMSCRIPTEN__

namespace {

// clang-format off
// Local storage holds UTF-16 strings; the stored text is ASCII by construction, so bytes map
// one to one onto code units. A code unit above 127 means someone else wrote the item.
EM_JS(int, flinch_storage_length, (const char* item), {
    try {
        var v = window.localStorage.getItem(UTF8ToString(item));
        return v === null ? -1 : v.length;
    } catch (e) {
        return -1;
    }
});

EM_JS(void, flinch_storage_read, (const char* item, char* out, int length), {
    var v = "";
    try {
        v = window.localStorage.getItem(UTF8ToString(item)) || "";
    } catch (e) {
    }
    for (var i = 0; i < length; ++i) {
        var c = i < v.length ? v.charCodeAt(i) : 63;
        HEAPU8[out + i] = c < 128 ? c : 255;
    }
});

EM_JS(int, flinch_storage_write, (const char* item, const char* data, int length), {
    var s = "";
    for (var i = 0; i < length; i += 4096) {
        var end = Math.min(length, i + 4096);
        s += String.fromCharCode.apply(null, HEAPU8.subarray(data + i, data + end));
    }
    try {
        window.localStorage.setItem(UTF8ToString(item), s);
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

struct LocalStorage : WebStorage {
    bool Get(const std::string& item, std::string& out) override {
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
