#pragma once
// A self-contained PNG writer for screenshots, so neither the headless build nor the desktop
// one needs zlib or libpng. Output is 8-bit RGBA, deflated with fixed Huffman codes.
#include <cstdint>
#include <string>

namespace engine {

// Writes `height` rows of `width` RGBA pixels (4 bytes each, rows `stride` bytes apart) to
// `path`. The file is written beside the target under a temporary name and renamed into
// place, so a reader never sees half a picture. False, with a log line, on bad arguments or
// an I/O error.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba, int stride);

// The checksums PNG uses, exposed for tests and for anyone checking a written file.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

} // namespace engine
