#pragma once
// An online duel started from the menu, from the moment the friend is there: the menu's game
// gives it here and quits (one game to a process; the duel's match runs on a game of its
// own), whoever owns the frame loop (the desktop app's loop, the page's animation frame) takes
// it, steps it a frame at a time until it is done, and then starts the game again on its main
// menu.
//
// Done comes after the result: the game-over pop-up's Menu button (on this device's side of
// the turned picture), Escape or Back, or a tap anywhere when the duel stopped without a
// result (the relay lost, the two matches differing); or by itself a minute after the result
// can lead to nothing more. The pop-up's Rematch, pressed on both devices, plays the next
// match on the same screen (DuelScreen).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/draw.hpp"
#include "engine/core/input.hpp"
#include "engine/net/duel_link.hpp"
#include "game/online/duel_screen.hpp"

namespace game::online {

class DuelHandoff {
  public:
    DuelHandoff(std::unique_ptr<engine::net::DuelLink> link, std::unique_ptr<DuelScreen> screen);
    ~DuelHandoff();
    DuelHandoff(const DuelHandoff&) = delete;
    DuelHandoff& operator=(const DuelHandoff&) = delete;

    // The menu: the duel on `link` (paired, not yet stepped since) goes to the frame loop.
    static void Give(std::unique_ptr<DuelHandoff> duel);
    // The frame loop: the duel given, or null.
    static std::unique_ptr<DuelHandoff> Take();
    static bool Given() { return given != nullptr; }

    // One frame of the device: its events, the clock (monotonic microseconds), the picture.
    const engine::DrawList& Step(const std::vector<engine::PlatformEvent>& events,
                                 int64_t nowMicros);
    // How long the loop may wait before the next Step, in ms.
    int WaitMs(int64_t nowMicros) const;
    bool Done() const { return done; }
    // The device quit (the window closed) during the duel: the app ends instead of going
    // back to the menu.
    bool Quit() const { return quit; }
    // Waits at most `waitMs` for the link (what the next Step needs may come sooner).
    void Wait(int waitMs);
    // Sends what is still queued (the Leave) before the link goes.
    void Flush(int waitMs);

    DuelScreen& Screen() { return *screen; }

  private:
    static std::unique_ptr<DuelHandoff> given;
    std::unique_ptr<engine::net::DuelLink> link;
    std::unique_ptr<DuelScreen> screen;
    engine::DrawList shown;
    std::string hint;
    bool done = false;
    bool quit = false;
};

} // namespace game::online
