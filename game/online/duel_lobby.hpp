#pragma once
// A duel the player asked for from the menu, kept across the scenes of the hand choice: they
// press Create or Join (with the friend's code), pick their hand as for a match against the
// computer, and come back to the menu's Online pop-up, which then connects. And what the
// platform says about reaching the duel relay, set once by the app before the game starts.
#include <functional>
#include <memory>
#include <string>

#include "engine/net/duel_link.hpp"

namespace game::online {

struct DuelLobby {
    enum class Mode { None, Create, Join };
    Mode mode = Mode::None;
    std::string code; // Join: the friend's room
    int hand = -1;    // this player's hand, once picked

    bool Wanted() const { return mode != Mode::None; }

    // The one request of the process; cleared by the game's ResetStatics.
    static DuelLobby pending;
    static void ResetStatics() { pending = DuelLobby{}; }
};

// How this platform reaches the relay. Facts of the build and the page, not game state: the
// game's ResetStatics leaves them.
struct DuelPlatform {
    // Opens a link to the relay at `address` (connecting); null, with the reason, when it
    // cannot. Unset: this build has no way to play online.
    using LinkMaker = std::function<std::unique_ptr<engine::net::DuelLink>(
        const std::string& address, std::string& error)>;
    static LinkMaker makeLink;
    // The relay when the command line (--relay) or the page's address names none.
    static std::string defaultRelay;
    // The page's own address (the browser); empty on the desktop. The Online pop-up shows a
    // link that joins the room, and its QR code, only where there is one.
    static std::string pageAddress;

    // The link a friend opens to join `code`: the page's address with only `?join=CODE`.
    static std::string JoinLink(const std::string& code);
};

} // namespace game::online
