// Typing a friend's room code: keypad characters and keyboard keys, what no code holds, the
// delete key, a whole code, and the words for the relay's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/duel_message.hpp"
#include "game/online/duel_code_entry.hpp"

namespace game::testing {

namespace {

using game::online::DuelCodeEntry;

TEST(DuelCodeEntry, KeysGoInAsACodeHoldsThem) {
    struct Case {
        std::vector<std::string> keys;
        std::string code;
    };
    const std::vector<Case> cases = {
        {{"KeyK", "Digit7", "KeyR", "KeyM", "Numpad2", "KeyQ"}, "K7RM2Q"},
        // Characters read wrong aloud are no code's: 0, 1, O, I, L.
        {{"Digit0", "Digit1", "KeyO", "KeyI", "KeyL", "KeyA"}, "A"},
        // Keys that are no character, or that only look like one.
        {{"Space", "Enter", "Escape", "ArrowLeft", "KeyAB", "Key", "Digit", "F2", "KeyB"}, "B"},
        {{"KeyA", "Backspace", "KeyB", "KeyC", "Delete"}, "B"},
        {{"Backspace", "KeyZ"}, "Z"},
        // A seventh character is refused: the code stays whole.
        {{"KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG"}, "ABCDEF"},
    };
    for (const Case& c : cases) {
        DuelCodeEntry entry;
        for (const std::string& key : c.keys) {
            entry.Key(key);
        }
        EXPECT_EQ(entry.Code(), c.code) << c.keys.front() << "...";
    }
}

TEST(DuelCodeEntry, EveryKeypadCharacterGoesInAndNothingElse) {
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        DuelCodeEntry entry;
        char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        const bool held = engine::net::DuelCodeAlphabet.find(upper) != std::string_view::npos;
        EXPECT_EQ(entry.Add(c), held) << i;
        EXPECT_EQ(entry.Code(), held ? std::string(1, upper) : "") << i;
    }
}

TEST(DuelCodeEntry, AWholeCodeIsOneTheRelayTakes) {
    DuelCodeEntry entry;
    EXPECT_EQ(entry.Shown(), "______");
    EXPECT_FALSE(entry.Delete());
    for (char c : std::string("k7rm2")) {
        EXPECT_TRUE(entry.Add(c));
        EXPECT_FALSE(entry.Whole());
    }
    EXPECT_EQ(entry.Shown(), "K7RM2_");
    EXPECT_TRUE(entry.Add('q'));
    EXPECT_TRUE(entry.Whole());
    EXPECT_TRUE(engine::net::IsValidDuelCode(entry.Code()));
    EXPECT_FALSE(entry.Add('A'));
    EXPECT_TRUE(entry.Key("Backspace"));
    EXPECT_FALSE(entry.Whole());
    entry.Clear();
    EXPECT_EQ(entry.Shown(), "______");
}

TEST(DuelCodeEntry, RefusalsAreSaidInWordsOfTheirOwn) {
    using engine::net::DuelError;
    const std::string wrong = game::online::DuelErrorWords(DuelError::UnknownCode);
    const std::string ended = game::online::DuelErrorWords(DuelError::ExpiredCode);
    const std::string version = game::online::DuelErrorWords(DuelError::Version);
    EXPECT_NE(wrong.find("code"), std::string::npos);
    EXPECT_NE(ended.find("ended"), std::string::npos);
    EXPECT_NE(version.find("version"), std::string::npos);
    EXPECT_NE(wrong, ended);
    EXPECT_NE(ended, version);
    // Every error the relay may send has words; none is empty.
    for (int e = 1; e <= 11; ++e) {
        EXPECT_STRNE(game::online::DuelErrorWords(static_cast<DuelError>(e)), "") << e;
    }
}

} // namespace

} // namespace game::testing
