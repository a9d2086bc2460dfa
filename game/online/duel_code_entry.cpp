/*
 * Builds up a duel code one character at a time and turns duel errors into sentences for the
 * player. Key translates key names and hands them to Add or Delete, so the alphabet and length
 * checks sit in Add alone; the bool results tell whether the code changed.
 */
#include "game/online/duel_code_entry.hpp"

namespace game::online {

using engine::net::DuelCodeAlphabet;
using engine::net::DuelCodeLength;
using engine::net::DuelError;

bool DuelCodeEntry::Add(char c) {
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    if (Whole() || DuelCodeAlphabet.find(c) == std::string_view::npos) {
        return false;
    }
    code.push_back(c);
    return true;
}

bool DuelCodeEntry::Key(std::string_view key) {
    if (key == "Backspace" || key == "Delete") {
        return Delete();
    }
    // A name must be a prefix plus exactly one character: "Digit7" is 5 + 1 long and offers '7' to
    // Add, while "NumpadEnter" is too long and is refused.
    for (std::string_view prefix : {"Key", "Digit", "Numpad"}) {
        if (key.size() == prefix.size() + 1 && key.substr(0, prefix.size()) == prefix) {
            const char c = key.back();
            // "KeyA".."KeyZ" are letters, "Digit0".."Digit9" and "Numpad0".."Numpad9" digits.
            const bool letter = prefix == "Key" && c >= 'A' && c <= 'Z';
            const bool digit = prefix != "Key" && c >= '0' && c <= '9';
            return (letter || digit) && Add(c);
        }
    }
    return false;
}

bool DuelCodeEntry::Delete() {
    if (code.empty()) {
        return false;
    }
    code.pop_back();
    return true;
}

std::string DuelCodeEntry::Shown() const {
    std::string shown = code;
    // Underscores fill the open places. The code must not exceed DuelCodeLength, or the unsigned
    // subtraction would wrap to a huge count; Add refuses characters once Whole() holds.
    shown.append(DuelCodeLength - code.size(), '_');
    return shown;
}

const char* DuelErrorWords(DuelError error) {
    switch (error) {
    case DuelError::UnknownCode:
        return "No duel has this code. Check it with your friend and try again.";
    case DuelError::ExpiredCode:
        return "This duel has ended. Ask your friend for a new code.";
    case DuelError::Version:
        return "Your friend's game or the duel server is another version. Update the game.";
    case DuelError::RoomFull:
        return "This duel already has two players.";
    case DuelError::RelayFull:
    case DuelError::TooFast:
        return "The duel server is busy. Try again in a minute.";
    case DuelError::Idle:
        return "The duel waited too long and was closed. Try again.";
    case DuelError::Malformed:
    case DuelError::Oversized:
    case DuelError::NotInRoom:
    case DuelError::AlreadyInRoom:
        break;
    }
    // Reached by the four grouped cases and by values outside the enum, so the caller never gets
    // null.
    return "The duel server could not start this duel. Try again.";
}

} // namespace game::online
