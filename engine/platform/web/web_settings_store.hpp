#pragma once
// The settings store of the browser build: the whole table lives under one local-storage key,
// so that a save replaces every value at once (local storage writes one item atomically).
//
//   flinch-settings 1
//   i <key> <decimal int>
//   s <key> <value>
//
// Keys and values are escaped as in the desktop file ('!'..'~' but '%' stand for themselves,
// every other byte is %XX): any bytes round-trip through the browser's UTF-16 strings. An item
// that does not read back is kept aside under `<item>.bad`, logged, and the store starts empty.
#include <string>

#include "engine/settings/settings_store.hpp"

namespace engine {

// Where the bytes go: the page's local storage in the browser, a map in native tests.
struct WebStorage {
    virtual ~WebStorage() = default;
    // False when the item is missing or storage cannot be read (disabled, private mode).
    virtual bool Get(const std::string& item, std::string& out) = 0;
    // False when the browser refused (quota, disabled storage).
    virtual bool Set(const std::string& item, const std::string& value) = 0;
};

// The browser's window.localStorage (only in a build for the browser).
WebStorage& BrowserLocalStorage();

class WebSettingsStore : public SettingsStore {
  public:
    static constexpr const char* Item = "flinch-settings";
    static constexpr const char* AsideSuffix = ".bad";

    explicit WebSettingsStore(WebStorage& storage = BrowserLocalStorage());
    WebSettingsStore(const WebSettingsStore&) = delete;
    WebSettingsStore& operator=(const WebSettingsStore&) = delete;

    // The text Save writes and the constructor reads.
    static std::string Encode(const SettingEntries& entries);
    // False with `error` set when `text` is not a whole settings table.
    static bool Decode(const std::string& text, SettingEntries& out, std::string& error);

  protected:
    bool Persist(std::string& why) override;

  private:
    WebStorage& storage;
};

} // namespace engine
