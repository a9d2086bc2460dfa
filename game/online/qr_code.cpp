/*
 * Turns a short text into a square of dark and light modules. Encode picks the smallest version
 * with room, packs the text into data codewords, adds Reed-Solomon codewords block by block and
 * interleaves the blocks. The fixed patterns are drawn first because they mark their modules in
 * isFunction, and both codeword placement and masking steer around those marks. The masks are then
 * tried on the finished grid, scored by Penalty and undone, until the chosen one is applied for
 * good. All drawing methods share modules, isFunction, size and version, so Encode must have set
 * these before calling them.
 */
#include "game/online/qr_code.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace game::online {

namespace {

// Level M, by version: error-correction codewords per block, and the blocks of each of the
// two groups with their data codewords.
struct Blocks {
    int ecPerBlock;
    int count1, data1;
    int count2, data2;
};
// Indexed by version directly, so entry 0 is only a filler. Version 10 reads as four blocks of 43
// data codewords and one of 44, each with 26 codewords of error correction.
constexpr Blocks LevelM[QrCode::MaxVersion + 1] = {
    {0, 0, 0, 0, 0},    {10, 1, 16, 0, 0},  {16, 1, 28, 0, 0},  {26, 1, 44, 0, 0},
    {18, 2, 32, 0, 0},  {24, 2, 43, 0, 0},  {16, 4, 27, 0, 0},  {18, 4, 31, 0, 0},
    {22, 2, 38, 2, 39}, {22, 3, 36, 2, 37}, {26, 4, 43, 1, 44},
};
// Centres of the alignment patterns along each axis.
constexpr int Alignment[QrCode::MaxVersion + 1][3] = {
    {0, 0, 0},  {0, 0, 0},   {6, 18, 0},  {6, 22, 0},  {6, 26, 0},  {6, 30, 0},
    {6, 34, 0}, {6, 22, 38}, {6, 24, 42}, {6, 26, 46}, {6, 28, 50},
};
constexpr int LevelMFormatBits = 0; // the two bits that name level M in the format

// Version 8 gives 2 * 38 + 2 * 39 = 154.
int DataCodewords(int version) {
    const Blocks& b = LevelM[version];
    return b.count1 * b.data1 + b.count2 * b.data2;
}

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
uint8_t Multiply(uint8_t x, uint8_t y) {
    // Works through y from its top bit, doubling z each round and adding x where the bit is set.
    // Addition in this field is XOR. When doubling pushes a bit out at the top, 0x11d cancels it,
    // so z stays below 256: 0x80 times 2 becomes 0x100 ^ 0x11d = 0x1d.
    int z = 0;
    for (int i = 7; i >= 0; --i) {
        z = (z << 1) ^ ((z >> 7) * 0x11d);
        z ^= ((y >> i) & 1) * x;
    }
    return static_cast<uint8_t>(z);
}

// The Reed-Solomon generator of `degree`, highest coefficient (always 1) left out.
std::vector<uint8_t> Divisor(int degree) {
    // Starts as the polynomial 1 and is multiplied by (x + root) for the roots 1, 2, 4 and so on,
    // each twice the last in the field. For degree 2 it goes from {0, 1} to {1, 1} to {3, 2},
    // which stands for x^2 + 3x + 2. The degree must be at least 1, since d.back() needs an
    // element.
    std::vector<uint8_t> d(static_cast<size_t>(degree), 0);
    d.back() = 1;
    uint8_t root = 1;
    for (int i = 0; i < degree; ++i) {
        for (size_t j = 0; j < d.size(); ++j) {
            d[j] = Multiply(d[j], root);
            if (j + 1 < d.size()) {
                d[j] ^= d[j + 1];
            }
        }
        root = Multiply(root, 2);
    }
    return d;
}

// Polynomial long division, one data byte at a time, with r holding the running remainder. The
// divisor's leading 1 is not stored, so the front byte it would cancel is simply dropped. The
// result has as many bytes as the divisor, highest coefficient first.
std::vector<uint8_t> Remainder(const std::vector<uint8_t>& data, const std::vector<uint8_t>& d) {
    std::vector<uint8_t> r(d.size(), 0);
    for (uint8_t b : data) {
        const uint8_t factor = b ^ r.front();
        r.erase(r.begin());
        r.push_back(0);
        for (size_t i = 0; i < r.size(); ++i) {
            r[i] ^= Multiply(d[i], factor);
        }
    }
    return r;
}

// Says whether a mask flips the module in column x and row y. Masks 0 to 6 have their own case and
// 7 falls to the default. In mask 5 both remainders must be 0, so it flips where x * y is a
// multiple of 6.
bool MaskBit(int mask, int x, int y) {
    switch (mask) {
    case 0:
        return (x + y) % 2 == 0;
    case 1:
        return y % 2 == 0;
    case 2:
        return x % 3 == 0;
    case 3:
        return (x + y) % 3 == 0;
    case 4:
        return (x / 3 + y / 2) % 2 == 0;
    case 5:
        return x * y % 2 + x * y % 3 == 0;
    case 6:
        return (x * y % 2 + x * y % 3) % 2 == 0;
    default:
        return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
}

} // namespace

// The function flag is only ever raised here, so redrawing the format later keeps its modules
// reserved. x and y must lie inside the symbol, as there is no range check.
void QrCode::Set(int x, int y, bool dark, bool function) {
    const size_t i = static_cast<size_t>(y * size + x);
    modules[i] = dark ? 1 : 0;
    if (function) {
        isFunction[i] = 1;
    }
}

// The order matters: the timing lines run the full width and height, and the finders then
// overwrite their ends.
void QrCode::DrawFunctionPatterns() {
    for (int i = 0; i < size; ++i) {
        Set(6, i, i % 2 == 0, true); // timing patterns
        Set(i, 6, i % 2 == 0, true);
    }
    // The three finders with their light separators.
    const int corners[3][2] = {{3, 3}, {size - 4, 3}, {3, size - 4}};
    for (const auto& c : corners) {
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = c[0] + dx, y = c[1] + dy;
                // The outermost ring is the separator, and on two sides of each finder it falls
                // outside the symbol.
                if (x < 0 || y < 0 || x >= size || y >= size) {
                    continue;
                }
                // Distance from the centre counted in square rings: 0 and 1 make the dark 3x3
                // core, 2 a light ring, 3 the dark border and 4 the light separator.
                const int ring = std::max(std::abs(dx), std::abs(dy));
                Set(x, y, ring != 2 && ring != 4, true);
            }
        }
    }
    // Alignment patterns, except where they would lie on a finder.
    const int* centres = Alignment[version];
    // A zero third centre means that the version has two. Version 2 then draws a single pattern,
    // at (18, 18), and version 7 draws 3 * 3 - 3 = 6.
    const int n = version == 1 ? 0 : (centres[2] != 0 ? 3 : 2);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) {
                continue;
            }
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    Set(centres[i] + dx, centres[j] + dy, std::max(std::abs(dx), std::abs(dy)) != 1,
                        true);
                }
            }
        }
    }
    DrawFormat(0); // reserves the format areas; drawn again with the mask chosen
    DrawVersion();
}

// Writes the level and mask as five bits followed by a ten-bit remainder, in two copies so that
// either can be read if the other is damaged. For mask 0 the data and the remainder are both 0,
// and the final XOR keeps the fifteen modules from being all light.
void QrCode::DrawFormat(int withMask) {
    const int data = LevelMFormatBits << 3 | withMask;
    int rem = data;
    for (int i = 0; i < 10; ++i) {
        rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    }
    const int bits = (data << 10 | rem) ^ 0x5412;
    auto bit = [&](int i) { return ((bits >> i) & 1) != 0; };
    // First copy, around the top left finder. It steps over row 6 and column 6, which belong to
    // the timing patterns, hence the single placements of bits 6 to 8.
    for (int i = 0; i <= 5; ++i) {
        Set(8, i, bit(i), true);
    }
    Set(8, 7, bit(6), true);
    Set(8, 8, bit(7), true);
    Set(7, 8, bit(8), true);
    for (int i = 9; i < 15; ++i) {
        Set(14 - i, 8, bit(i), true);
    }
    // Second copy, split between the other two finders: bits 0 to 7 run left from the right edge
    // along row 8, and bits 8 to 14 run down column 8 to the bottom edge.
    for (int i = 0; i < 8; ++i) {
        Set(size - 1 - i, 8, bit(i), true);
    }
    for (int i = 8; i < 15; ++i) {
        Set(8, size - 15 + i, bit(i), true);
    }
    Set(8, size - 8, true, true); // the dark module
}

// Versions below 7 carry no version block. The others store six version bits and a twelve-bit
// remainder, 0x7c94 for version 7, in two blocks that mirror each other across the diagonal.
void QrCode::DrawVersion() {
    if (version < 7) {
        return;
    }
    int rem = version;
    for (int i = 0; i < 12; ++i) {
        rem = (rem << 1) ^ ((rem >> 11) * 0x1f25);
    }
    const long bits = static_cast<long>(version) << 12 | rem;
    for (int i = 0; i < 18; ++i) {
        const bool dark = ((bits >> i) & 1) != 0;
        const int a = size - 11 + i % 3, b = i / 3;
        Set(a, b, dark, true);
        Set(b, a, dark, true);
    }
}

// Fills the free modules in a zigzag of two-column strips from the right edge, the first going up
// and the next down. Needs the function patterns in place, or data would land under them.
void QrCode::DrawCodewords(const std::vector<unsigned char>& codewords) {
    size_t i = 0;
    const size_t bits = codewords.size() * 8;
    for (int right = size - 1; right >= 1; right -= 2) {
        if (right == 6) {
            right = 5; // the vertical timing pattern's column is skipped
        }
        // size is always one more than a multiple of 4, so the rightmost strip goes up, and moving
        // right by two flips the direction.
        const bool upward = ((right + 1) & 2) == 0;
        for (int vert = 0; vert < size; ++vert) {
            for (int j = 0; j < 2; ++j) {
                const int x = right - j;
                const int y = upward ? size - 1 - vert : vert;
                const size_t at = static_cast<size_t>(y * size + x);
                // The codewords may end before the free modules do. Version 2 has 359 free modules
                // for 352 bits, and the last 7 stay light until the mask is applied.
                if (isFunction[at] == 0 && i < bits) {
                    modules[at] = (codewords[i >> 3] >> (7 - (i & 7))) & 1;
                    ++i;
                }
            }
        }
    }
}

void QrCode::ApplyMask(int withMask) {
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t at = static_cast<size_t>(y * size + x);
            if (isFunction[at] == 0 && MaskBit(withMask, x, y)) {
                modules[at] ^= 1;
            }
        }
    }
}

long QrCode::Penalty() const {
    long penalty = 0;
    // Runs of five or more of one colour in a row or a column, and the finder's 1:1:3:1:1
    // with four light modules on one side.
    auto line = [&](bool rows) {
        for (int a = 0; a < size; ++a) {
            int run = 0;
            bool last = false;
            std::vector<int> pattern; // bits of the line, for the finder look-alikes
            for (int b = 0; b < size; ++b) {
                const bool dark = rows ? Dark(b, a) : Dark(a, b);
                pattern.push_back(dark ? 1 : 0);
                if (b > 0 && dark == last) {
                    ++run;
                    // A run of 7 costs 3 + 1 + 1 = 5.
                    if (run == 5) {
                        penalty += 3;
                    } else if (run > 5) {
                        penalty += 1;
                    }
                } else {
                    run = 1;
                    last = dark;
                }
            }
            static const int finder[7] = {1, 0, 1, 1, 1, 0, 1};
            for (int b = 0; b + 7 <= size; ++b) {
                if (!std::equal(finder, finder + 7, pattern.begin() + b)) {
                    continue;
                }
                auto light = [&](int from, int to) {
                    for (int k = from; k < to; ++k) {
                        if (k >= 0 && k < size && pattern[static_cast<size_t>(k)] != 0) {
                            return false;
                        }
                    }
                    return true;
                };
                // Outside the symbol counts as light (the quiet zone).
                if (light(b - 4, b) || light(b + 7, b + 11)) {
                    penalty += 40;
                }
            }
        }
    };
    line(true);
    line(false);
    // 2x2 blocks of one colour.
    for (int y = 0; y + 1 < size; ++y) {
        for (int x = 0; x + 1 < size; ++x) {
            const bool c = Dark(x, y);
            // Blocks may overlap, so a plain 3x3 area counts as four of them and costs 12.
            if (c == Dark(x + 1, y) && c == Dark(x, y + 1) && c == Dark(x + 1, y + 1)) {
                penalty += 3;
            }
        }
    }
    // How far the share of dark modules is from half, in steps of 5%.
    long dark = 0;
    for (unsigned char m : modules) {
        dark += m;
    }
    const long total = static_cast<long>(size) * size;
    // Rounds the distance up to whole 5% steps and takes one off, so a share within 5% of half
    // costs nothing. With 245 dark modules of 441 (55.6%) the sum gives 2 - 1 = 1, a penalty of
    // 10. An exact half gives -1, which the max below turns into 0.
    const long k = (std::labs(dark * 20 - total * 10) + total - 1) / total - 1;
    penalty += std::max(0L, k) * 10;
    return penalty;
}

bool QrCode::Encode(std::string_view text, int forcedMask, int minVersion) {
    // Everything is cleared first, so a text that does not fit leaves an empty code and not the
    // previous one.
    version = 0;
    size = 0;
    mask = -1;
    modules.clear();
    isFunction.clear();
    // Mode 4 bits, count 8 bits (16 from version 10), the bytes.
    int v = std::clamp(minVersion, 1, MaxVersion);
    for (; v <= MaxVersion; ++v) {
        const int countBits = v < 10 ? 8 : 16;
        // Version 10 holds 216 * 8 = 1728 bits. A text of 213 bytes needs 4 + 16 + 1704 = 1724 and
        // fits, while 214 bytes would need 1732.
        if (4 + countBits + 8 * static_cast<long>(text.size()) <= DataCodewords(v) * 8L) {
            break;
        }
    }
    if (v > MaxVersion) {
        return false;
    }
    version = v;
    size = 17 + 4 * v;
    std::vector<int> bitsOut;
    auto put = [&](long value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            bitsOut.push_back(static_cast<int>((value >> i) & 1));
        }
    };
    put(4, 4);
    put(static_cast<long>(text.size()), v < 10 ? 8 : 16);
    for (char c : text) {
        put(static_cast<unsigned char>(c), 8);
    }
    const size_t capacity = static_cast<size_t>(DataCodewords(v)) * 8;
    // The mode and count take 12 or 20 bits, so these four zeros also bring the stream to a whole
    // byte.
    put(0, static_cast<int>(std::min<size_t>(4, capacity - bitsOut.size()))); // terminator
    while (bitsOut.size() % 8 != 0) {
        bitsOut.push_back(0);
    }
    std::vector<uint8_t> data;
    for (size_t i = 0; i < bitsOut.size(); i += 8) {
        int b = 0;
        for (size_t j = 0; j < 8; ++j) {
            b = b << 1 | bitsOut[i + j];
        }
        data.push_back(static_cast<uint8_t>(b));
    }
    // The two pad bytes alternate until the version's data codewords are filled. One byte of text
    // in version 1 makes 3 codewords, so 13 pads follow.
    for (uint8_t pad = 0xec; data.size() < static_cast<size_t>(DataCodewords(v));
         pad ^= 0xec ^ 0x11) {
        data.push_back(pad);
    }
    // Split into blocks, add each block's error correction, interleave.
    const Blocks& layout = LevelM[v];
    const std::vector<uint8_t> divisor = Divisor(layout.ecPerBlock);
    std::vector<std::vector<uint8_t>> dataBlocks, ecBlocks;
    size_t at = 0;
    for (int g = 0; g < 2; ++g) {
        const int count = g == 0 ? layout.count1 : layout.count2;
        const int length = g == 0 ? layout.data1 : layout.data2;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> block(data.begin() + static_cast<long>(at),
                                       data.begin() + static_cast<long>(at) + length);
            at += static_cast<size_t>(length);
            // The remainder has to be taken before the block is moved away on the next line.
            ecBlocks.push_back(Remainder(block, divisor));
            dataBlocks.push_back(std::move(block));
        }
    }
    std::vector<unsigned char> codewords;
    const size_t longest = static_cast<size_t>(std::max(layout.data1, layout.data2));
    // Takes the first codeword of each block, then the second, and so on, which spreads local
    // damage over several blocks. Shorter blocks drop out at the end: in version 10 only the last
    // block has a 44th codeword.
    for (size_t i = 0; i < longest; ++i) {
        for (const auto& block : dataBlocks) {
            if (i < block.size()) {
                codewords.push_back(block[i]);
            }
        }
    }
    for (size_t i = 0; i < static_cast<size_t>(layout.ecPerBlock); ++i) {
        for (const auto& block : ecBlocks) {
            codewords.push_back(block[i]);
        }
    }
    modules.assign(static_cast<size_t>(size * size), 0);
    isFunction.assign(static_cast<size_t>(size * size), 0);
    DrawFunctionPatterns();
    DrawCodewords(codewords);
    // A value outside 0 to 7 is treated like -1, and all eight masks are tried.
    if (forcedMask >= 0 && forcedMask <= 7) {
        mask = forcedMask;
    } else {
        long best = -1;
        for (int m = 0; m < 8; ++m) {
            ApplyMask(m);
            // The format modules differ from mask to mask and count in the penalty, so they are
            // drawn before scoring.
            DrawFormat(m);
            const long p = Penalty();
            // On a tie the lower mask number stays.
            if (best < 0 || p < best) {
                best = p;
                mask = m;
            }
            ApplyMask(m); // undone: the mask is its own inverse
        }
    }
    ApplyMask(mask);
    DrawFormat(mask);
    return true;
}

std::string QrCode::Rows() const {
    std::string out;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            out += Dark(x, y) ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

} // namespace game::online
