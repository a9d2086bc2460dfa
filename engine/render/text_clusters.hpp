#pragma once
// UTF-8 and the characters fonts see: codepoints, emoji classification, and clusters (one
// user-perceived character as far as fonts are concerned).
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Decodes one codepoint at `i` and advances; malformed bytes read as U+FFFD, one byte each.
uint32_t NextCodepoint(const std::string& s, size_t& i);

bool IsRegionalIndicator(uint32_t cp);

// Codepoints that attach to the one before them inside an emoji sequence.
bool IsEmojiExtender(uint32_t cp);

// Unicode's Emoji_Presentation=Yes below the supplementary planes: these show as colour
// emoji even without U+FE0F, although DejaVu has text forms of several of them.
bool HasEmojiPresentation(uint32_t cp);

// A base codepoint with its variation selector, skin tone, keycap or tag characters,
// ZWJ-joined partners, or a pair of regional indicators (a flag).
struct Cluster {
    std::string text;
    uint32_t base = 0;
    bool emojiSelector = false; // U+FE0F or a keycap asks for the colour form
    bool textSelector = false;  // U+FE0E asks for the text form
    bool joined = false;        // ZWJ sequence, skin tone or flag: only the emoji font has it
};

std::vector<Cluster> SplitClusters(const std::string& s);

} // namespace engine
