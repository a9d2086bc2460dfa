#pragma once
// A self-contained PNG writer for screenshots, so neither the headless build nor the desktop
// one needs zlib or libpng. Output is 8-bit RGBA, deflated with fixed Huffman codes.
#include <cstdint>
#include <string>

namespace engine {

// Writes `height` rows of `width` RGBA pixels (4 bytes each, rows `stride` bytes apart) to
// `path` with WriteFileAtomically: a new temp file of its own beside the target, renamed into
// place, so a reader never sees half a picture; a link at the target is replaced, never
// written through, and a device node or FIFO there is left alone. False, with a log line, on
// bad arguments, such a target or an I/O error.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba, int stride);

// The checksums PNG uses, exposed for tests and for anyone checking a written file.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

} // namespace engine
