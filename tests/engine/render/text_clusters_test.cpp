// UTF-8 clusters as the fonts see them.
#include "engine/render/text_clusters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

TEST(TextClusters, KeepSequencesTogetherAndReadBrokenBytesAsReplacements) {
    struct Case {
        std::string text;
        std::vector<std::string> clusters;
        bool joinedFirst;
    };
    const std::vector<Case> cases = {
        {"ab", {"a", "b"}, false},
        {"\xC3\xA9x", {"\xC3\xA9", "x"}, false},
        // Waving hand with a skin tone; a flag (two regional indicators); a ZWJ family.
        {"\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD!", {"\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD", "!"}, true},
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"}, true},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
         {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"},
         true},
        {"\xFFz", {"\xFF", "z"}, false},
    };
    for (const Case& c : cases) {
        std::vector<Cluster> got = SplitClusters(c.text);
        std::vector<std::string> texts;
        for (const Cluster& k : got) {
            texts.push_back(k.text);
        }
        EXPECT_EQ(texts, c.clusters) << c.text;
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].joined, c.joinedFirst) << c.text;
    }
    size_t i = 0;
    EXPECT_EQ(NextCodepoint("\xFF", i), 0xFFFDu);
    EXPECT_EQ(i, 1u);
    EXPECT_TRUE(HasEmojiPresentation(0x2B50));  // star
    EXPECT_FALSE(HasEmojiPresentation(0x2605)); // black star: a text form
}

} // namespace
} // namespace engine
