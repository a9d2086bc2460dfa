// The browser build's settings table (one local-storage item) on arbitrary text, natively:
// whatever the item holds, the store starts without crashing; a table that reads back is
// re-saved and reads again the same; one that does not is kept aside as it was. The bytes are
// also read as keys and values, which must survive a save and a reload unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/platform/web/web_settings_store.hpp"
#include "engine/settings/settings_store.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

using engine::WebSettingsStore;

struct MapStorage : engine::WebStorage {
    std::map<std::string, std::string> items;
    bool Get(const std::string& item, std::string& out) override {
        auto it = items.find(item);
        if (it == items.end()) {
            return false;
        }
        out = it->second;
        return true;
    }
    bool Set(const std::string& item, const std::string& value) override {
        items[item] = value;
        return true;
    }
};

const std::string Aside = std::string(WebSettingsStore::Item) + WebSettingsStore::AsideSuffix;

using fuzz::Check;
using fuzz::Fail;

void LoadAsItem(std::string_view bytes) {
    MapStorage storage;
    storage.items[WebSettingsStore::Item] = std::string(bytes);
    engine::SettingEntries decoded;
    std::string error;
    bool readable = WebSettingsStore::Decode(std::string(bytes), decoded, error);
    Check(readable || !error.empty(), "an unreadable table gave no reason");
    WebSettingsStore store(storage);
    if (readable) {
        Check(store.Entries() == decoded, "the store did not load what Decode read");
        Check(storage.items.count(Aside) == 0, "a readable table was set aside");
    } else {
        Check(store.Entries().empty(), "an unreadable table left entries in the store");
        Check(storage.items[Aside] == bytes, "the unreadable table was not kept as it was");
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
