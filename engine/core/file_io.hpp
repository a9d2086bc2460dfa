#pragma once
// Whole-file reads with stdio: the browser build stays free of iostream.
#include <cstddef>
#include <string>

namespace engine {

// False when the file cannot be opened or read, or is larger than `limit` bytes.
bool ReadWholeFile(const std::string& path, std::string& out, size_t limit = 16u << 20);

} // namespace engine
