#include "game/online/duel_lobby.hpp"

namespace game::online {

DuelLobby DuelLobby::pending;
DuelPlatform::LinkMaker DuelPlatform::makeLink;
std::string DuelPlatform::defaultRelay = "ws://127.0.0.1:8765";
std::string DuelPlatform::pageAddress;

std::string DuelPlatform::JoinLink(const std::string& code) {
    if (pageAddress.empty()) {
        return std::string();
    }
    // The page's own flags and its fragment are not the friend's.
    std::string base = pageAddress.substr(0, pageAddress.find_first_of("?#"));
    return base + "?join=" + code;
}

} // namespace game::online
