#pragma once
// The escaping both settings stores write their keys and values with: printable ASCII other
// than '%' stands for itself, every other byte is %XX, so any bytes round-trip and no value
// can start a line of its own.
#include <string>
#include <string_view>
#include <vector>

#include "engine/settings/settings_store.hpp"

namespace engine {

bool IsPlain(unsigned char c);
void AppendEscaped(std::string& out, std::string_view s);
// False on a malformed escape or a byte that should have been escaped.
bool Unescape(std::string_view token, std::string& out);

// One line per entry, in key order: "i <key> <int>" or "s <key> <value>".
void AppendEntryLines(std::string& text, const SettingEntries& entries);

// The fields of a line, split at every single space (empty fields kept).
std::vector<std::string_view> SplitOnSpaces(std::string_view line);

// A key as it can appear in a log line: escaped like the file, and short enough to read.
std::string ShownKey(const std::string& key);

// Empty when `line` is a well-formed entry (put in `out`); otherwise what is wrong with it
// ("has no int value for 'a'", "repeats the key 'a'").
std::string DecodeEntryLine(std::string_view line, SettingEntries& out);

// What can be saved from a damaged table: every line of `text` that is a well-formed entry
// goes into `out` (the first of a repeated key wins); every other line but the header and the
// end line is described in `dropped` ("line 4 has no int value for 'SoundOn'"). A last line
// without its line break is dropped: it may be a value cut short.
void SalvageEntries(std::string_view text, SettingEntries& out, std::vector<std::string>& dropped);

// The dropped lines for a log line: the first few, then how many more.
std::string DroppedList(const std::vector<std::string>& dropped);

} // namespace engine
