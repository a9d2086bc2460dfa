#pragma once
// The escaping both settings stores write their keys and values with: printable ASCII other
// than '%' stands for itself, every other byte is %XX, so any bytes round-trip and no value
// can start a line of its own.
#include <string>

#include "engine/settings/settings_store.hpp"
#include <string_view>

namespace engine {

bool IsPlain(unsigned char c);
void AppendEscaped(std::string& out, std::string_view s);
// False on a malformed escape or a byte that should have been escaped.
bool Unescape(std::string_view token, std::string& out);

// One line per entry, in key order: "i <key> <int>" or "s <key> <value>".
void AppendEntryLines(std::string& text, const SettingEntries& entries);

} // namespace engine
