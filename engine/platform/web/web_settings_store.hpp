#pragma once
// The settings store of the browser build: the whole table lives under one local-storage key,
// so that a save replaces every value at once (local storage writes one item atomically).
//
//   flinch-settings 1
//   i <key> <decimal int>
//   s <key> <value>
//
// Keys and values are escaped as in the desktop file ('!'..'~' but '%' stand for themselves,
// every other byte is %XX): any bytes round-trip through the browser's UTF-16 strings.
//
// As on the desktop, nothing is lost to a damaged item: each save that changes the table first
// keeps the table it replaces under `<item>.previous`; an item that does not read back is kept
// aside under the first free `<item>.bad-<n>` (never over an earlier one), and the store loads
// the previous table if it is whole, else every well-formed entry of the damaged one, and says
// which entries were dropped. A damaged item that cannot be kept aside is never saved over.
//
// Two tabs of the game share the item. Before a save the store looks whether another tab wrote
// it since; if so it takes that tab's table and puts on it only what this tab changed, so that
// neither tab's progress is undone by the other's older copy.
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
    // The table the last save replaced.
    static constexpr const char* PreviousItem = "flinch-settings.previous";
    // Damaged tables are kept as `flinch-settings.bad-<n>`, n from 1.
    static constexpr const char* AsidePrefix = "flinch-settings.bad-";
    static constexpr int MaxAsideItems = 20;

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
    // Another tab of the game may have saved since this store last read or wrote the table:
    // its changes are taken in, and this store's own changes since then kept over them.
    void MergeOtherTabs();
    // Keeps `text` under the first free aside name (put in `aside`); false when it could not.
    bool KeepAside(const std::string& text, std::string& aside);

    WebStorage& storage;
    // What the item holds, when this store read it whole or wrote it; empty when unknown.
    std::string stored;
    // The table `stored` holds: what this store's changes are measured from.
    SettingEntries base;
    // What the item held when this store last read or wrote it, damaged or not.
    std::string seen;
    bool seenAny = false;
    // A damaged item that could not be kept aside yet, and its text.
    bool damagedInPlace = false;
    std::string damagedText;
};

} // namespace engine
