#include "engine/platform/png_writer.hpp"

#include <string_view>
#include <vector>

#include "engine/core/file_io.hpp"
#include "engine/core/log.hpp"

// stb's writer is compiled here and nowhere else, its functions private to this file. It
// only encodes into memory: the file is written below, atomically, never by stb itself.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace engine {

namespace {

// Screenshots are at most a few window sizes; refusing larger keeps the buffers bounded.
constexpr int MaxDimension = 16384;
constexpr size_t MaxPixels = size_t{1} << 26;

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba, int stride) {
    if (path.empty()) {
        Log("png: no file name given for the screenshot");
        return false;
    }
    if (rgba == nullptr || width <= 0 || height <= 0 || width > MaxDimension ||
        height > MaxDimension || static_cast<size_t>(width) * height > MaxPixels) {
        Log("png: cannot write '" + path + "': the picture is empty or larger than " +
            std::to_string(MaxDimension) + " pixels a side (" + std::to_string(width) + " x " +
            std::to_string(height) + ")");
        return false;
    }
    if (stride < width * 4) {
        Log("png: cannot write '" + path + "': row stride " + std::to_string(stride) +
            " is shorter than a row of " + std::to_string(width) + " RGBA pixels");
        return false;
    }

    std::vector<uint8_t> file;
    if (stbi_write_png_to_func(Append, &file, width, height, 4, rgba, stride) == 0 ||
        file.empty()) {
        Log("png: could not encode '" + path + "' (" + std::to_string(width) + " x " +
            std::to_string(height) + "): out of memory");
        return false;
    }

    // Through a temp file of its own beside the target: nothing planted at either name is
    // ever written through.
    WriteFailure failure;
    std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
    if (!WriteFileAtomically(DefaultFileOps(), path, bytes, failure)) {
        Log("png: could not save '" + path + "': " + failure.why);
        return false;
    }
    return true;
}

} // namespace engine
