#pragma once
// The room code a player types to join a friend's duel: from an on-screen keypad of the code's
// characters (a phone) or from a keyboard. Only characters a code can hold go in, so a code
// read aloud is typed right: lower-case letters count as their capitals, and what no code holds
// (0, O, 1, I, L, anything else) changes nothing. The words a player reads when the relay
// refuses a code or a room are here too, for the same pop-up.
#include <string>
#include <string_view>

#include "engine/net/duel_message.hpp"

namespace game::online {

class DuelCodeEntry {
  public:
    // One character of the keypad or of typed text. False, and nothing changes, for one that
    // no code holds or when the code is already whole.
    bool Add(char c);
    // A key as the keyboard names it ("KeyK", "Digit7", "Numpad7", "Backspace", "Delete"): a
    // character of the code, or the last one taken away. False for any other key.
    bool Key(std::string_view key);
    // Takes the last character away; false when there is none.
    bool Delete();
    void Clear() { code.clear(); }

    const std::string& Code() const { return code; }
    bool Whole() const { return code.size() == engine::net::DuelCodeLength; }
    // The code as the pop-up shows it: what is typed, a mark for each character still to come
    // ("K7R___").
    std::string Shown() const;

  private:
    std::string code;
};

// What a player reads when the relay refuses: a wrong code, an ended duel, another version.
const char* DuelErrorWords(engine::net::DuelError error);

} // namespace game::online
