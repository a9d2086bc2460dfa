#pragma once
// The browser's local storage for the browser build's settings store, run natively: a map of
// items. `full` makes every write fail, as a browser whose quota is used up.
#include <map>
#include <string>

#include "engine/platform/web/web_settings_store.hpp"

namespace engine::testing {

struct MapStorage : WebStorage {
    std::map<std::string, std::string> items;
    bool full = false;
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

} // namespace engine::testing
