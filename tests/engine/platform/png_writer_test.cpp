#include "engine/platform/png_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"

// stb's reader, private to this test: the pictures are decoded by other code than wrote them.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace engine {
namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t BigEndian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::vector<std::string> chunkTypes;
};

// Checks the container as a strict reader does (signature, each chunk's CRC, IHDR) and
// decodes the pixels with stb's reader, a decoder of its own, not the writer's.
Decoded Decode(const std::vector<uint8_t>& file) {
    Decoded d;
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) {
        ADD_FAILURE() << "bad signature";
        return d;
    }
    size_t pos = 8;
    while (pos + 12 <= file.size()) {
        uint32_t len = BigEndian(&file[pos]);
        if (pos + 12 + len > file.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            return d;
        }
        std::string type(file.begin() + pos + 4, file.begin() + pos + 8);
        d.chunkTypes.push_back(type);
        std::string_view checked(reinterpret_cast<const char*>(&file[pos + 4]), len + 4);
        EXPECT_EQ(Crc32(checked), BigEndian(&file[pos + 8 + len])) << "CRC of " << type;
        const uint8_t* body = &file[pos + 8];
        if (type == "IHDR") {
            EXPECT_EQ(len, 13u);
            d.width = static_cast<int>(BigEndian(body));
            d.height = static_cast<int>(BigEndian(body + 4));
            EXPECT_EQ(body[8], 8);  // bit depth
            EXPECT_EQ(body[9], 6);  // RGBA
            EXPECT_EQ(body[10], 0); // deflate
            EXPECT_EQ(body[11], 0); // adaptive filters
            EXPECT_EQ(body[12], 0); // no interlace
        }
        pos += 12 + len;
    }
    EXPECT_EQ(pos, file.size());
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) {
        ADD_FAILURE() << "stb cannot decode it: " << stbi_failure_reason();
        return d;
    }
    EXPECT_EQ(w, d.width);
    EXPECT_EQ(h, d.height);
    EXPECT_EQ(channels, 4);
    d.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    d.ok = true;
    return d;
}

std::string TempPath(const char* name) {
    return testing::TempDir() + "flinch_png_" + std::to_string(getpid()) + "_" + name;
}

TEST(PngWriter, RoundTripsEveryPixelThroughTheFile) {
    // Flat areas (long matches), gradients (the Sub/Up/Paeth filters), noise (literals), a
    // transparent corner, and a stride wider than the row.
    const int w = 97, h = 61, stride = w * 4 + 12;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * h, 0xEE);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[y * stride + x * 4];
            if (y < 20) {
                p[0] = 200, p[1] = 30, p[2] = 40, p[3] = 255;
            } else if (y < 40) {
                p[0] = static_cast<uint8_t>(x * 2), p[1] = static_cast<uint8_t>(y * 4);
                p[2] = static_cast<uint8_t>(x + y), p[3] = 255;
            } else {
                noise = noise * 1103515245u + 12345u;
                p[0] = static_cast<uint8_t>(noise >> 24), p[1] = static_cast<uint8_t>(noise >> 16);
                p[2] = static_cast<uint8_t>(noise >> 8), p[3] = x < 10 ? 0 : 128;
            }
        }
    }
    std::string path = TempPath("roundtrip.png");
    ASSERT_TRUE(WritePng(path, w, h, pixels.data(), stride));
    Decoded d = Decode(ReadFile(path));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.chunkTypes, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w * 4; ++x) {
            ASSERT_EQ(d.rgba[y * w * 4 + x], pixels[y * stride + x]) << "at " << x / 4 << "," << y;
        }
    }
    std::string folder = path.substr(0, path.rfind('/'));
    std::string tempPrefix = path.substr(folder.size() + 1) + ".tmp";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_NE(entry.path().filename().string().rfind(tempPrefix, 0), 0u)
            << "the temporary file is renamed away: " << entry.path();
    }
    std::remove(path.c_str());
}

TEST(PngWriter, AFlatScreenshotCompressesToAFewKilobytes) {
    const int w = 540, h = 960;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 20, pixels[i + 1] = 23, pixels[i + 2] = 31, pixels[i + 3] = 255;
    }
    std::string path = TempPath("flat.png");
    ASSERT_TRUE(WritePng(path, w, h, pixels.data(), w * 4));
    std::vector<uint8_t> file = ReadFile(path);
    // 2 MB of pixels; stb's deflate (fixed codes, matches of at most 258 bytes) makes about
    // 22 KB of them.
    EXPECT_LT(file.size(), 32u * 1024u);
    Decoded d = Decode(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba, pixels);
    std::remove(path.c_str());
}

TEST(PngWriter, RefusesBadArgumentsWithALogLine) {
    std::vector<uint8_t> pixel(4 * 4, 255);
    struct Case {
        const char* name;
        int w, h, stride;
        const uint8_t* data;
        const char* expect;
    } cases[] = {
        {"zero width", 0, 2, 8, pixel.data(), "larger than"},
        {"negative height", 2, -1, 8, pixel.data(), "larger than"},
        {"no pixels", 2, 2, 8, nullptr, "larger than"},
        {"huge", 20000, 1, 80000, pixel.data(), "larger than"},
        {"short stride", 2, 2, 7, pixel.data(), "stride"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        std::string path = TempPath("bad.png");
        EXPECT_FALSE(WritePng(path, c.w, c.h, c.data, c.stride)) << c.name;
        EXPECT_TRUE(log.Contains(c.expect)) << c.name;
        EXPECT_NE(access(path.c_str(), F_OK), 0) << c.name;
    }
}

TEST(PngWriter, AnUnwritableFolderFailsWithALogLineAndLeavesNothing) {
    std::vector<uint8_t> pixel(4, 255);
    LogCapture log;
    EXPECT_FALSE(WritePng("/nonexistent-folder/shot.png", 1, 1, pixel.data(), 4));
    EXPECT_TRUE(log.Contains("/nonexistent-folder/shot.png"));
    EXPECT_FALSE(WritePng("", 1, 1, pixel.data(), 4));
}

// A screenshot's name is often given on a command line: whatever is planted beside it or at
// it, no other file is written through a link, and nothing that is not a file is replaced.
TEST(PngWriter, NeverWritesThroughAPlantedLinkNorReplacesAFifoOrFolder) {
    std::vector<uint8_t> pixel(4, 255);
    const std::string victim = TempPath("victim");
    { std::ofstream(victim) << "precious"; }
    auto victimIntact = [&] {
        std::vector<uint8_t> bytes = ReadFile(victim);
        return std::string(bytes.begin(), bytes.end()) == "precious";
    };

    // The temp name older builds used, planted as a link: not used any more.
    const std::string shot = TempPath("shot.png");
    ASSERT_EQ(symlink(victim.c_str(), (shot + ".tmp").c_str()), 0);
    EXPECT_TRUE(WritePng(shot, 1, 1, pixel.data(), 4));
    EXPECT_TRUE(victimIntact());
    EXPECT_TRUE(Decode(ReadFile(shot)).ok);

    // A link at the name itself is replaced by the picture, never followed.
    const std::string linked = TempPath("linked.png");
    ASSERT_EQ(symlink(victim.c_str(), linked.c_str()), 0);
    EXPECT_TRUE(WritePng(linked, 1, 1, pixel.data(), 4));
    EXPECT_TRUE(victimIntact());
    EXPECT_TRUE(Decode(ReadFile(linked)).ok);
    std::remove(linked.c_str());

    // A FIFO (standing in for a device node) or a folder there is left alone.
    struct Case {
        const char* name;
        bool (*plant)(const std::string& at);
        const char* says;
    } cases[] = {
        {"fifo", [](const std::string& at) { return mkfifo(at.c_str(), 0644) == 0; },
         "is a device, FIFO or socket"},
        {"folder", [](const std::string& at) { return mkdir(at.c_str(), 0755) == 0; },
         "is a folder"},
    };
    for (const Case& c : cases) {
        const std::string at = TempPath((std::string("planted-") + c.name + ".png").c_str());
        ASSERT_TRUE(c.plant(at)) << c.name;
        LogCapture log;
        EXPECT_FALSE(WritePng(at, 1, 1, pixel.data(), 4)) << c.name;
        EXPECT_TRUE(log.Contains(c.says)) << c.name;
        EXPECT_TRUE(log.Contains("remove it or move it away")) << c.name;
        EXPECT_TRUE(std::filesystem::exists(at)) << c.name;
        std::filesystem::remove(at);
    }
    std::remove((shot + ".tmp").c_str());
    std::remove(shot.c_str());
    std::remove(victim.c_str());
}

} // namespace
} // namespace engine
