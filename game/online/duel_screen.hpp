#pragma once
// One online duel on a device's screen, a frame at a time: whoever owns the frame loop (the
// desktop window's loop, the page's animation frame) hands it the device's events and the
// clock, and shows the picture it gives back. Inside: the duel session in lockstep over a link
// to the relay, this device's side of the match (its seat, seen turned when it is player 2,
// every finger and key of the device played for that seat), what the duel waits for said on
// the screen (connecting, the code to give the friend, a slow connection, the opponent left)
// and the end. A finished match's result stays while a rematch may be agreed: this player's
// Rematch asks for one (the friend is told so), and once both have asked the next match
// starts on both devices; Menu, Escape or Back leaves the duel (the friend is told so). An
// end without a result goes by a tap; otherwise the end stays a few seconds.
//
//   online::DuelScreen duel;
//   duel.Start(options, link);
//   while (!duel.Over()) { backend.Present(duel.Step(events, nowMicros)); ... }
//
// The match runs on a game of its own (its own Host, in-memory settings): only one game may
// exist in a process at a time, so a game that was running is put away before Start and
// made again after the duel.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/draw.hpp"
#include "engine/core/input.hpp"
#include "engine/net/duel_link.hpp"
#include "engine/net/duel_session.hpp"

namespace engine {
class Backend;
}

namespace game::online {

class DuelSide;

struct DuelScreenOptions {
    bool create = true; // make a room (its code is shown) or join `code`
    std::string code;
    int hand = 0;       // this player's hand
    uint32_t seed = 0;  // the match's seed when making the room; 0: drawn
    bool trace = false; // the match's trace and the duel's own lines through `line`
    // Where the lines go (without the newline): the trace when asked for, and always the
    // room's code ("duel code K7RM2Q"); `out` when not set.
    std::function<void(std::string_view)> line;
    std::FILE* out = stdout;
    std::string scenesDir;            // empty: the folder the build was configured with
    engine::Backend* sound = nullptr; // plays the match's sound; null: none
    float endSeconds = 4;             // how long the end stays on the screen
    // How long a finished match's result waits for both players to choose a rematch before
    // this device leaves the duel (the end then stays endSeconds).
    float resultSeconds = 60;
};

// How a duel ended, for whoever started it.
struct DuelResult {
    engine::net::DuelEnd end = engine::net::DuelEnd::None;
    int winner = 0; // 1 or 2 once the game-over pop-up names one
    int score1 = 0, score2 = 0;
    int seat = 0;       // this device's (0: player 1)
    std::string status; // in words
    // The duel was played to its end or won because the opponent left.
    bool Played() const;
};

class DuelScreen {
  public:
    DuelScreen();
    ~DuelScreen();
    DuelScreen(const DuelScreen&) = delete;
    DuelScreen& operator=(const DuelScreen&) = delete;

    // Starts the duel over `link` (connecting or open; it must outlive this).
    void Start(const DuelScreenOptions& options, engine::net::DuelLink& link);

    // One frame of the device: its events (a Quit leaves the duel), then as many frames of
    // the match as are due by `nowMicros` (monotonic; at most a few at once, a late frame
    // moving the clock on rather than being made up for), then the picture to show.
    const engine::DrawList& Step(const std::vector<engine::PlatformEvent>& events,
                                 int64_t nowMicros);
    // How long the caller may wait for the link before the next Step is due, in ms.
    int WaitMs(int64_t nowMicros) const;

    engine::net::DuelPhase Phase() const;
    // The duel is over and its end has been shown (or the device quit): the caller goes on.
    bool Over() const { return done; }
    DuelResult Result() const;
    // This player leaves (the menu, the window closed): the other side wins, or, from a
    // finished match's result, is told this player left.
    void Leave();
    // The player chose to leave by the result's Menu (or Escape, Back, or a tap where the
    // duel stopped without a result) or the paused match's Menu, rather than the end going by
    // itself.
    bool LeftByChoice() const { return leftByChoice; }
    // How long the end stays on the screen once no rematch can come (the caller's choice).
    void SetEndSeconds(float seconds) { options.endSeconds = seconds; }
    // The device's whole screen in reference units (the backend's VisibleArea): the match
    // keeps the reference screen, so that both devices lay it out alike, and its background
    // fills the bars of a screen of another shape.
    void SetScreenArea(const engine::ScreenArea& area) { screenArea = area; }

    // For the loops that drive it and their tests.
    uint32_t Frame() const;
    float MatchSeconds() const; // the match's clock (0 before it starts)
    bool HasMatch() const;
    const engine::net::DuelSession* Session() const { return session.get(); }
    DuelSide* Side() { return side.get(); }

  private:
    void Say(std::string_view line);
    void Draw();
    // An event of the device once the match is over: the result's choices.
    void OnResultEvent(const engine::PlatformEvent& e);
    // A press on the paused match's pop-up that this device answers itself (Continue, Menu);
    // false for an event that is the match's.
    bool OnPauseEvent(const engine::PlatformEvent& e);

    DuelScreenOptions options;
    engine::net::DuelLink* link = nullptr;
    std::unique_ptr<DuelSide> side;
    std::unique_ptr<engine::net::DuelSession> session;
    int64_t stepMicros = 16667;
    int64_t now = 0; // the last Step's clock
    int64_t due = -1;
    int64_t overAt = -1;
    int64_t closedAt = -1; // when no rematch could come any more (-1: one still may)
    bool stalled = false;
    bool quit = false;
    bool done = false;
    bool leftByChoice = false;
    std::vector<int> pauseFingers; // fingers that went down on the pause pop-up's buttons
    engine::DrawList shown;
    engine::ScreenArea screenArea;
    std::string banner;
};

} // namespace game::online
