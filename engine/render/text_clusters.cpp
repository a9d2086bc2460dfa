/*
 * Decodes UTF-8 and groups the codepoints into clusters, so that a text can be measured or broken
 * without cutting an emoji sequence in two. SplitClusters drives the work: NextCodepoint moves a
 * byte index forward, and two small classifiers tell whether the codepoint just read belongs to
 * the open cluster. No state is kept between calls. HasEmojiPresentation stands apart as a plain
 * range lookup.
 */
#include "engine/render/text_clusters.hpp"

#include <array>
#include <utility>

namespace engine {

// Needs i < s.size(), since the first byte is read unchecked. The lead byte's high bits give the
// number of continuation bytes, and each of those adds six bits: E2 82 AC starts as 2, becomes
// 0x82, then 0x20AC.
uint32_t NextCodepoint(const std::string& s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    uint32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        uint8_t b = byte(i + k);
        // Stepping over the lead byte alone lets a valid character right after a broken sequence
        // still be decoded.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

bool IsRegionalIndicator(uint32_t cp) {
    return cp >= 0x1F1E6 && cp <= 0x1F1FF;
}

bool IsEmojiExtender(uint32_t cp) {
    return cp == 0xFE0F || cp == 0xFE0E || cp == 0x20E3 || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
           (cp >= 0xE0020 && cp <= 0xE007F);
}

bool HasEmojiPresentation(uint32_t cp) {
    static constexpr std::array<std::pair<uint32_t, uint32_t>, 37> ranges = {{
        {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
        {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
        {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},
        {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
        {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
        {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},
        {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
        {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
        {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
        {0x1F191, 0x1F19A},
    }};
    // This whole span counts as emoji, so the table lists ranges outside it.
    if (cp >= 0x1F300 && cp <= 0x1FAFF) {
        return true;
    }
    for (const auto& r : ranges) {
        if (cp >= r.first && cp <= r.second) {
            return true;
        }
    }
    return false;
}

// Each cluster's text is the bytes from its start to the next one's, so joining the texts gives
// back s exactly, malformed bytes included.
std::vector<Cluster> SplitClusters(const std::string& s) {
    std::vector<Cluster> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t start = i;
        Cluster c;
        c.base = NextCodepoint(s, i);
        bool flagPending = IsRegionalIndicator(c.base);
        while (i < s.size()) {
            size_t save = i;
            uint32_t cp = NextCodepoint(s, i);
            if (IsEmojiExtender(cp)) {
                c.emojiSelector |= cp == 0xFE0F || cp == 0x20E3;
                c.textSelector |= cp == 0xFE0E;
                c.joined |= cp != 0xFE0F && cp != 0xFE0E && cp != 0x20E3;
                continue;
            }
            // Clearing the flag after one partner pairs indicators two by two: three in a row make
            // a pair and a single.
            if (flagPending && IsRegionalIndicator(cp)) {
                flagPending = false;
                c.joined = true;
                continue;
            }
            // A joiner that ends the string fails this test and becomes a cluster of its own.
            if (cp == 0x200D && i < s.size()) {
                NextCodepoint(s, i); // the joined partner
                c.joined = true;
                continue;
            }
            // The codepoint was read ahead; stepping back makes it the base of the next cluster.
            i = save;
            break;
        }
        c.text = s.substr(start, i - start);
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace engine
