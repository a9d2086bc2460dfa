// The browser build's settings table (one local-storage item) on arbitrary text, natively:
// whatever the item holds, the store starts without crashing; a table that reads back is
// re-saved and reads again the same; one that does not is kept aside as it was, and the store
// holds the previous table (the bytes after a 0xFE byte) when that reads back, else only
// entries that are lines of the damaged one. The bytes are also read as keys and values,
// which must survive a save and a reload unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/platform/web/web_settings_store.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/settings/settings_text.hpp"
#include "tests/engine/settings/map_web_storage.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

using engine::WebSettingsStore;
using engine::testing::MapStorage;

const std::string Aside = std::string(WebSettingsStore::AsidePrefix) + "1";

using fuzz::Check;
using fuzz::Fail;

void LoadAsItem(std::string_view input) {
    size_t split = input.find('\xFE');
    std::string_view bytes = input.substr(0, split);
    MapStorage storage;
    storage.items[WebSettingsStore::Item] = std::string(bytes);
    engine::SettingEntries previous;
    bool previousReadable = false;
    if (split != std::string_view::npos) {
        std::string previousText(input.substr(split + 1));
        storage.items[WebSettingsStore::PreviousItem] = previousText;
        std::string ignored;
        previousReadable = WebSettingsStore::Decode(previousText, previous, ignored);
    }
    engine::SettingEntries decoded;
    std::string error;
    bool readable = WebSettingsStore::Decode(std::string(bytes), decoded, error) &&
                    bytes.size() <= engine::MaxSettingsFileBytes;
    Check(readable || !error.empty(), "an unreadable table gave no reason");
    WebSettingsStore store(storage);
    if (readable) {
        Check(store.Entries() == decoded, "the store did not load what Decode read");
        Check(storage.items.count(Aside) == 0, "a readable table was set aside");
    } else {
        Check(storage.items[Aside] == bytes, "the unreadable table was not kept as it was");
        if (previousReadable) {
            Check(store.Entries() == previous, "a readable previous table was not loaded");
        } else {
            // Salvage only keeps what the damaged table says, line for line.
            std::set<std::pair<std::string, engine::SettingValue>> lines;
            for (std::string_view rest = bytes; rest.find('\n') != std::string_view::npos;) {
                size_t end = rest.find('\n');
                engine::SettingEntries one;
                if (engine::DecodeEntryLine(rest.substr(0, end), one).empty()) {
                    lines.insert(*one.begin());
                }
                rest.remove_prefix(end + 1);
            }
            for (const auto& entry : store.Entries()) {
                Check(lines.count(entry) != 0, "a salvaged entry is not a line of the table");
            }
        }
    }
    Check(store.Save(), "saving to the map failed");
    fuzz::Note(readable ? "read and saved again" : "set aside: " + error);
    WebSettingsStore reloaded(storage);
    Check(reloaded.Entries() == store.Entries(), "entries changed across a save and a reload");
}

// The bytes as entries (fuzz::SetEntriesFromBytes), saved and loaded again.
void SaveAsEntries(std::string_view bytes) {
    MapStorage storage;
    WebSettingsStore store(storage);
    fuzz::SetEntriesFromBytes(store, bytes);
    Check(store.Save(), "saving entries to the map failed");
    WebSettingsStore reloaded(storage);
    Check(storage.items.count(Aside) == 0, "a table the store wrote was set aside");
    Check(reloaded.Entries() == store.Entries(), "entries changed across a save and a reload");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    LoadAsItem(bytes);
    SaveAsEntries(bytes);
    return 0;
}
