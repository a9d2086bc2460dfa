#pragma once
// Screenshots as PNG files: 8-bit RGBA, encoded by stb's image writer (libstb-dev, header
// only, so the headless, desktop, browser and ARM builds need no zlib or libpng).
#include <cstdint>
#include <string>

namespace engine {

// Writes `height` rows of `width` RGBA pixels (4 bytes each, rows `stride` bytes apart) to
// `path` with WriteFileAtomically: a new temp file of its own beside the target, renamed into
// place, so a reader never sees half a picture; a link at the target is replaced, never
// written through, and a device node or FIFO there is left alone. False, with a log line, on
// bad arguments, such a target or an I/O error.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba, int stride);

} // namespace engine
