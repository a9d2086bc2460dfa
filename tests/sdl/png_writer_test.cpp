/*
 * Writes pictures with the PNG writer, reads the files back and decodes them with a small decoder
 * of its own, so that the writer is not checked by its own logic. A file passes from ReadFile to
 * Decode, which walks the chunks, joins the image data, hands it to Inflater and undoes the row
 * filters to get plain RGBA bytes. The remaining tests cover the checksums, refused arguments, an
 * unusable path, and links, FIFOs or folders already standing at the target. They work on real
 * files in the temporary folder, named by process id, and remove them at the end.
 */
#include "engine/platform/png_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/log.hpp"

namespace engine {
namespace {

// A file that cannot be opened gives an empty vector, which Decode then reports as a bad
// signature.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG stores its numbers with the highest byte first: 00 00 00 0D is 13. Each byte is widened
// before the shift so that a high bit never lands in the sign of an int.
uint32_t BigEndian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Bit-at-a-time CRC, deliberately unlike the writer's table so a shared mistake cannot hide.
uint32_t SlowCrc(const uint8_t* data, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // Subtracting the low bit from zero gives a mask of all ones when it is set and zero
            // otherwise, so the polynomial is applied only when a 1 is shifted out.
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
    }
    return ~c;
}

// A small inflater for what the writer may emit (stored and fixed-Huffman blocks).
class Inflater {
  public:
    // Only a reference is kept, so the caller's vector must outlive the object.
    explicit Inflater(const std::vector<uint8_t>& in_) : in(in_) {}
    // Decodes block after block until one is marked as the last. The first three bits of a block
    // are the last-block flag and the type: a first byte of 0x03 gives flag 1 and type 1, a final
    // fixed-Huffman block.
    bool Run(std::vector<uint8_t>& out) {
        bool last = false;
        while (!last) {
            last = Bits(1) != 0;
            uint32_t type = Bits(2);
            if (type == 0) {
                bit = 0;
                ++pos;
                if (pos + 4 > in.size()) {
                    return false;
                }
                // The length is stored low byte first, unlike the numbers in the PNG chunks, and
                // is followed by its complement: 5 comes as 0x0005 and 0xFFFA.
                uint32_t len = in[pos] | (in[pos + 1] << 8);
                uint32_t nlen = in[pos + 2] | (in[pos + 3] << 8);
                if ((len ^ 0xFFFF) != nlen || pos + 4 + len > in.size()) {
                    return false;
                }
                out.insert(out.end(), in.begin() + pos + 4, in.begin() + pos + 4 + len);
                pos += 4 + len;
            } else if (type == 1) {
                if (!Fixed(out)) {
                    return false;
                }
            } else {
                // Blocks with their own Huffman tables (type 2) end up here, so a writer that
                // starts to emit them needs a larger inflater in this test.
                return false;
            }
        }
        return !overrun;
    }

  private:
    // Reads bits from the lowest of each byte upwards, and the first bit read becomes the lowest
    // of the result. Past the end it returns 0 and sets a flag that is never cleared, so callers
    // may check for it later than the read itself.
    uint32_t Bits(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            if (pos >= in.size()) {
                overrun = true;
                return 0;
            }
            v |= ((in[pos] >> bit) & 1u) << i;
            if (++bit == 8) {
                bit = 0;
                ++pos;
            }
        }
        return v;
    }
    // Reads one symbol of deflate's fixed code. Huffman codes arrive highest bit first, the
    // reverse of what Bits assembles, so they are built one bit at a time. The length at which a
    // code falls into a known range decides its meaning: the eight bits 0x91 are the literal 0x61,
    // since 0x91 - 0x30 = 0x61.
    int LiteralOrLength() {
        int code = 0;
        for (int len = 1; len <= 9; ++len) {
            code = (code << 1) | static_cast<int>(Bits(1));
            if (len == 7 && code <= 0x17) {
                return 256 + code;
            }
            if (len == 8 && code >= 0x30 && code <= 0xBF) {
                return code - 0x30;
            }
            if (len == 8 && code >= 0xC0 && code <= 0xC7) {
                return 280 + code - 0xC0;
            }
            if (len == 9 && code >= 0x190) {
                return 144 + code - 0x190;
            }
        }
        return -1;
    }
    // Expands one block into the output until the end symbol 256. Symbols below 256 are bytes;
    // those above start a copy of earlier output, given by a length and a distance. Each has a
    // base from a table plus extra bits: symbol 266 has index 9, base 13 and one extra bit, so it
    // means 13 or 14 bytes.
    bool Fixed(std::vector<uint8_t>& out) {
        static const int lengthBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                         15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                         67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int lengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int distBase[] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const int distExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int sym = LiteralOrLength();
            // The flag matters here because the zeros returned past the end form seven-bit code 0,
            // which is symbol 256 and would pass for a proper end of block.
            if (sym < 0 || overrun) {
                return false;
            }
            if (sym < 256) {
                out.push_back(static_cast<uint8_t>(sym));
                continue;
            }
            if (sym == 256) {
                return true;
            }
            int li = sym - 257;
            // Symbols 286 and 287 have codes but no length, and would index past the tables.
            if (li >= 29) {
                return false;
            }
            int length = lengthBase[li] + static_cast<int>(Bits(lengthExtra[li]));
            int dcode = 0;
            for (int k = 0; k < 5; ++k) {
                dcode = (dcode << 1) | static_cast<int>(Bits(1));
            }
            // Five bits can also give 30 and 31, which have no entry in the distance tables.
            if (dcode >= 30) {
                return false;
            }
            size_t distance = distBase[dcode] + Bits(distExtra[dcode]);
            // A copy may not reach back before the first byte of output.
            if (distance > out.size()) {
                return false;
            }
            for (int k = 0; k < length; ++k) {
                // The source is found anew for each byte because the output grows as it is copied.
                // A distance shorter than the length therefore repeats: distance 1 and length 4
                // write the last byte four more times.
                out.push_back(out[out.size() - distance]);
            }
        }
    }
    const std::vector<uint8_t>& in;
    size_t pos = 0;
    // Next unread bit within the current byte, from 0 to 7; Bits moves on to the next byte when it
    // reaches 8.
    int bit = 0;
    bool overrun = false;
};

struct Decoded {
    // Set only once all rows are unfiltered. A wrong CRC or header field fails the test through
    // EXPECT but does not clear it.
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::vector<std::string> chunkTypes;
};

// Checks the container (signature, chunk CRCs, IHDR, zlib header and Adler-32) and undoes
// the row filters.
Decoded Decode(const std::vector<uint8_t>& file) {
    Decoded d;
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) {
        ADD_FAILURE() << "bad signature";
        return d;
    }
    std::vector<uint8_t> zlib;
    size_t pos = 8;
    // Twelve bytes are the least a chunk can take: four each for length, type and CRC, around an
    // empty body.
    while (pos + 12 <= file.size()) {
        uint32_t len = BigEndian(&file[pos]);
        if (pos + 12 + len > file.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            return d;
        }
        std::string type(file.begin() + pos + 4, file.begin() + pos + 8);
        d.chunkTypes.push_back(type);
        // The CRC covers the type and the body but not the length field, hence the start at offset
        // 4 and the four extra bytes.
        EXPECT_EQ(SlowCrc(&file[pos + 4], len + 4), BigEndian(&file[pos + 8 + len]))
            << "CRC of " << type;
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
        } else if (type == "IDAT") {
            // Image data may be spread over several chunks that form one zlib stream, so the
            // bodies are joined before inflating.
            zlib.insert(zlib.end(), body, body + len);
        }
        pos += 12 + len;
    }
    // Leftover bytes too few to form a chunk end the loop and show up here.
    EXPECT_EQ(pos, file.size());
    // The zlib wrapper alone needs six bytes, two of header and four of Adler-32, and both are cut
    // off below.
    if (zlib.size() < 6) {
        ADD_FAILURE() << "no image data";
        return d;
    }
    // The two header bytes read as one number must divide by 31: 0x78 0x01 is 30721, or 31 * 991.
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0) << "zlib header check bits";
    EXPECT_EQ(zlib[0] & 0x0F, 8) << "deflate method";
    std::vector<uint8_t> deflated(zlib.begin() + 2, zlib.end() - 4);
    std::vector<uint8_t> raw;
    if (!Inflater(deflated).Run(raw)) {
        ADD_FAILURE() << "inflate failed";
        return d;
    }
    EXPECT_EQ(Adler32(raw.data(), raw.size()), BigEndian(&zlib[zlib.size() - 4]));
    size_t rowBytes = static_cast<size_t>(d.width) * 4;
    // Each row is preceded by one byte that names its filter, so a picture 97 wide and 61 high
    // inflates to 389 * 61 = 23729 bytes.
    if (raw.size() != (rowBytes + 1) * d.height) {
        ADD_FAILURE() << "raw size " << raw.size();
        return d;
    }
    d.rgba.resize(rowBytes * d.height);
    for (int y = 0; y < d.height; ++y) {
        uint8_t filter = raw[y * (rowBytes + 1)];
        const uint8_t* src = &raw[y * (rowBytes + 1) + 1];
        uint8_t* row = &d.rgba[y * rowBytes];
        const uint8_t* up = y > 0 ? row - rowBytes : nullptr;
        for (size_t x = 0; x < rowBytes; ++x) {
            // The neighbours are taken from bytes already restored, not from the filtered input,
            // so rows and bytes must be processed in order. Left means four bytes back, the same
            // channel of the previous pixel; neighbours outside the picture count as 0.
            int a = x >= 4 ? row[x - 4] : 0;
            int b = up ? up[x] : 0;
            int c = (up && x >= 4) ? up[x - 4] : 0;
            int pred = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                pred = a;
                break;
            case 2:
                pred = b;
                break;
            case 3:
                pred = (a + b) / 2;
                break;
            case 4: {
                // Paeth picks the neighbour closest to left + up - corner, and on a tie prefers
                // left, then up. With 10, 20 and 15 the estimate is 15, so the corner wins.
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default:
                ADD_FAILURE() << "filter " << int(filter);
                return d;
            }
            // The sum wraps at 256 as the format demands: 250 + 10 gives 4.
            row[x] = static_cast<uint8_t>(src[x] + pred);
        }
    }
    d.ok = true;
    return d;
}

std::string TempPath(const char* name) {
    return testing::TempDir() + "flinch_png_" + std::to_string(getpid()) + "_" + name;
}

TEST(Checksums, MatchTheStandardCheckValues) {
    const std::string digits = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(digits.data());
    EXPECT_EQ(Crc32(p, digits.size()), 0xCBF43926u);
    // Continuing a CRC over a second part gives the CRC of the whole.
    EXPECT_EQ(Crc32(p + 4, 5, Crc32(p, 4)), 0xCBF43926u);
    const std::string wiki = "Wikipedia";
    EXPECT_EQ(Adler32(reinterpret_cast<const uint8_t*>(wiki.data()), wiki.size()), 0x11E60398u);
}

TEST(PngWriter, RoundTripsEveryPixelThroughTheFile) {
    // Flat areas (long matches), gradients (the Sub/Up/Paeth filters), noise (literals), a
    // transparent corner, and a stride wider than the row.
    const int w = 97, h = 61, stride = w * 4 + 12;
    // The padding after each row holds 0xEE, so a writer that ignored the stride would bring it
    // into the picture and fail the comparison.
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * h, 0xEE);
    // A fixed seed gives the same noise on every run.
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
            // The decoded rows are packed at 388 bytes while the source rows are 400 apart, so
            // each side needs its own row offset.
            ASSERT_EQ(d.rgba[y * w * 4 + x], pixels[y * stride + x]) << "at " << x / 4 << "," << y;
        }
    }
    std::string folder = path.substr(0, path.rfind('/'));
    std::string tempPrefix = path.substr(folder.size() + 1) + ".tmp";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // A search limited to position 0 returns 0 only for names that begin with the prefix.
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
    // The pixels take 2,073,600 bytes. Fixed-Huffman matches of at most 258 bytes cost at least 13
    // bits each, which comes to about 13 KB, so the limit leaves little room for shorter matches.
    EXPECT_LT(file.size(), 16u * 1024u);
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
    // The buffer holds only 2 x 2 pixels, so the huge case must be refused before a pixel is read.
    // Its stride matches its width exactly, which leaves the size as the sole reason; the short
    // stride is one byte less than the 8 that two pixels need.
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
    // Reads the file again on each call. A deleted victim reads as empty and so counts as damaged
    // too.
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
        // The lambdas below capture nothing, which lets them convert to this plain function
        // pointer.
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
        // Opening a FIFO for writing normally blocks until a reader appears, so a writer that
        // simply opened the target would hang here instead of failing.
        EXPECT_FALSE(WritePng(at, 1, 1, pixel.data(), 4)) << c.name;
        EXPECT_TRUE(log.Contains(c.says)) << c.name;
        EXPECT_TRUE(log.Contains("remove it or move it away")) << c.name;
        EXPECT_TRUE(std::filesystem::exists(at)) << c.name;
        // Removes a FIFO and an empty folder alike, so both cases share one cleanup.
        std::filesystem::remove(at);
    }
    std::remove((shot + ".tmp").c_str());
    std::remove(shot.c_str());
    std::remove(victim.c_str());
}

} // namespace
} // namespace engine
