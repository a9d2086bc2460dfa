#pragma once
// How one device shows and plays its seat of an online duel. The match itself is the same on
// both devices, player 1 at the bottom; the device of seat 1 (player 2) sees it turned half a
// turn, so that each player has their own hand at the bottom of their own screen. Each plays
// on the whole screen: a finger that lands on the other player's half counts on one's own,
// and the keys are player 1's on both devices (on seat 1's they act for player 2).
#include <map>
#include <string>

#include "engine/core/draw.hpp"
#include "engine/core/input.hpp"

namespace engine {
class Engine;
}

namespace game::online {

class SeatView {
  public:
    // Reads the match scene as it stands: each player's half and the keys bound to each
    // player's controls. Call once the match scene is up.
    void Bind(engine::Engine& engine, int seat);
    int Seat() const { return seat; }

    // A device's event as the match's event for this seat; false when it has none (a key of
    // the other player's, a quit). Positions come in screen coordinates of this device; one
    // beyond the reference screen (a letterbox bar) counts at the screen's edge beside it.
    bool Translate(const engine::PlatformEvent& in, engine::PlatformEvent& out);

    // The match's picture as this seat sees it.
    void Show(const engine::DrawList& match, engine::DrawList& out) const;

  private:
    struct Box {
        float left = 0, top = 0, right = 0, bottom = 0;
        bool Contains(engine::Vec2 p) const {
            return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
        }
    };
    int seat = 0;
    Box otherHalf;
    engine::Vec2 ownCentre;
    bool halves = false;
    std::map<std::string, std::string> keys; // device key -> the match's key
    std::map<std::string, bool> otherKeys;   // keys of the other player's controls
    std::map<int, bool> moved;               // fingers that went down on the other half
};

// Where a banner sits: across the middle of the screen (what the duel waits for, how it
// ended) or along its foot (what a tap does next).
enum class BannerPlace { Middle, Foot };

// A line of text over a picture (the waiting states: "slow connection", "the opponent
// left"), or on its own (before the match: connecting, the room's code). The list points at
// `text`, which must live until the list has been drawn.
void AddStatusBanner(const std::string& text, engine::DrawList& list,
                     BannerPlace place = BannerPlace::Middle);
void StatusScreen(const std::string& text, engine::DrawList& list);

} // namespace game::online
