#include "engine/platform/png_writer.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/file_io.hpp"
#include "engine/core/log.hpp"

namespace engine {

namespace {

// Screenshots are at most a few window sizes; refusing larger keeps the buffers bounded.
constexpr int MaxDimension = 16384;
constexpr size_t MaxPixels = size_t{1} << 26;

const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Deflate writes its bits least significant first; Huffman codes go most significant first,
// so they are reversed on the way in.
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out_) : out(out_) {}
    void Put(uint32_t bits, int count) {
        buffer |= static_cast<uint64_t>(bits) << used;
        used += count;
        while (used >= 8) {
            out.push_back(static_cast<uint8_t>(buffer));
            buffer >>= 8;
            used -= 8;
        }
    }
    void PutCode(uint32_t code, int length) {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) {
            reversed = (reversed << 1) | ((code >> i) & 1);
        }
        Put(reversed, length);
    }
    void Flush() {
        if (used > 0) {
            out.push_back(static_cast<uint8_t>(buffer));
        }
        buffer = 0;
        used = 0;
    }

  private:
    std::vector<uint8_t>& out;
    uint64_t buffer = 0;
    int used = 0;
};

constexpr std::array<uint16_t, 29> LengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                 15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> DistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> DistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                   4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                   9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void PutLiteralOrLength(BitWriter& bits, int symbol) {
    if (symbol < 144) {
        bits.PutCode(0x30 + symbol, 8);
    } else if (symbol < 256) {
        bits.PutCode(0x190 + (symbol - 144), 9);
    } else if (symbol < 280) {
        bits.PutCode(symbol - 256, 7);
    } else {
        bits.PutCode(0xC0 + (symbol - 280), 8);
    }
}

void PutMatch(BitWriter& bits, int length, int distance) {
    int li = 28;
    while (LengthBase[li] > length) {
        --li;
    }
    PutLiteralOrLength(bits, 257 + li);
    if (LengthExtra[li] > 0) {
        bits.Put(length - LengthBase[li], LengthExtra[li]);
    }
    int di = 29;
    while (DistanceBase[di] > distance) {
        --di;
    }
    bits.PutCode(di, 5);
    if (DistanceExtra[di] > 0) {
        bits.Put(distance - DistanceBase[di], DistanceExtra[di]);
    }
}

// One fixed-Huffman block with greedy LZ77 over a 32 KiB window. Screenshots are mostly flat
// colour, where long matches come at once, so a short hash chain is plenty.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    constexpr int WindowSize = 32768;
    constexpr int HashBits = 15;
    constexpr int MaxChain = 48;
    constexpr int MinMatch = 3;
    constexpr int MaxMatch = 258;

    std::vector<uint8_t> out;
    out.reserve(data.size() / 4 + 64);
    BitWriter bits(out);
    bits.Put(1, 1); // final block
    bits.Put(1, 2); // fixed Huffman codes

    std::vector<int32_t> head(size_t{1} << HashBits, -1);
    std::vector<int32_t> prev(WindowSize, -1);
    const size_t n = data.size();
    auto hashAt = [&](size_t i) {
        uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        return (v * 2654435761u) >> (32 - HashBits);
    };
    auto insert = [&](size_t i) {
        if (i + MinMatch <= n) {
            uint32_t h = hashAt(i);
            prev[i % WindowSize] = head[h];
            head[h] = static_cast<int32_t>(i);
        }
    };

    size_t i = 0;
    while (i < n) {
        int bestLength = 0;
        int bestDistance = 0;
        if (i + MinMatch <= n) {
            int32_t candidate = head[hashAt(i)];
            int chain = MaxChain;
            size_t limit = n - i < MaxMatch ? n - i : MaxMatch;
            while (candidate >= 0 && chain-- > 0) {
                size_t c = static_cast<size_t>(candidate);
                if (i - c > WindowSize - 1) {
                    break;
                }
                size_t length = 0;
                while (length < limit && data[c + length] == data[i + length]) {
                    ++length;
                }
                if (static_cast<int>(length) > bestLength) {
                    bestLength = static_cast<int>(length);
                    bestDistance = static_cast<int>(i - c);
                    if (length == limit) {
                        break;
                    }
                }
                int32_t next = prev[c % WindowSize];
                if (next >= candidate) {
                    break; // the slot was reused by a newer position: the chain is stale
                }
                candidate = next;
            }
        }
        if (bestLength >= MinMatch) {
            PutMatch(bits, bestLength, bestDistance);
            for (int k = 0; k < bestLength; ++k) {
                insert(i + k);
            }
            i += bestLength;
        } else {
            PutLiteralOrLength(bits, data[i]);
            insert(i);
            ++i;
        }
    }
    PutLiteralOrLength(bits, 256);
    bits.Flush();
    return out;
}

int Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

// Each row gets the filter whose output has the smallest sum of signed magnitudes, the usual
// heuristic that lets flat and gradient areas both compress.
std::vector<uint8_t> FilterRows(int width, int height, const uint8_t* rgba, int stride) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> out;
    out.reserve((rowBytes + 1) * height);
    std::array<std::vector<uint8_t>, 5> candidates;
    for (auto& c : candidates) {
        c.resize(rowBytes);
    }
    std::vector<uint8_t> zeroRow(rowBytes, 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgba + static_cast<size_t>(y) * stride;
        const uint8_t* up = y > 0 ? rgba + static_cast<size_t>(y - 1) * stride : zeroRow.data();
        for (size_t x = 0; x < rowBytes; ++x) {
            int a = x >= 4 ? row[x - 4] : 0;
            int b = up[x];
            int c = x >= 4 ? up[x - 4] : 0;
            int v = row[x];
            candidates[0][x] = static_cast<uint8_t>(v);
            candidates[1][x] = static_cast<uint8_t>(v - a);
            candidates[2][x] = static_cast<uint8_t>(v - b);
            candidates[3][x] = static_cast<uint8_t>(v - (a + b) / 2);
            candidates[4][x] = static_cast<uint8_t>(v - Paeth(a, b, c));
        }
        int best = 0;
        uint64_t bestCost = UINT64_MAX;
        for (int f = 0; f < 5; ++f) {
            uint64_t cost = 0;
            for (uint8_t byte : candidates[f]) {
                cost += static_cast<uint64_t>(std::abs(static_cast<int8_t>(byte)));
            }
            if (cost < bestCost) {
                bestCost = cost;
                best = f;
            }
        }
        out.push_back(static_cast<uint8_t>(best));
        out.insert(out.end(), candidates[best].begin(), candidates[best].end());
    }
    return out;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutChunk(std::vector<uint8_t>& file, const char type[4], const std::vector<uint8_t>& data) {
    PutBigEndian(file, static_cast<uint32_t>(data.size()));
    size_t typeAt = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    PutBigEndian(file, Crc32(file.data() + typeAt, data.size() + 4));
}

} // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    const auto& table = CrcTable();
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler) {
    constexpr uint32_t Mod = 65521;
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        // 5552 bytes is the most that can be summed before b may overflow 32 bits.
        size_t block = size < 5552 ? size : 5552;
        size -= block;
        while (block-- > 0) {
            a += *data++;
            b += a;
        }
        a %= Mod;
        b %= Mod;
    }
    return (b << 16) | a;
}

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

    std::vector<uint8_t> raw = FilterRows(width, height, rgba, stride);
    std::vector<uint8_t> zlib = {0x78, 0x01};
    std::vector<uint8_t> deflated = Deflate(raw);
    zlib.insert(zlib.end(), deflated.begin(), deflated.end());
    PutBigEndian(zlib, Adler32(raw.data(), raw.size()));

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBigEndian(ihdr, static_cast<uint32_t>(width));
    PutBigEndian(ihdr, static_cast<uint32_t>(height));
    ihdr.push_back(8); // bits per channel
    ihdr.push_back(6); // RGBA
    ihdr.push_back(0); // deflate
    ihdr.push_back(0); // adaptive filtering
    ihdr.push_back(0); // not interlaced
    PutChunk(file, "IHDR", ihdr);
    PutChunk(file, "IDAT", zlib);
    PutChunk(file, "IEND", {});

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
