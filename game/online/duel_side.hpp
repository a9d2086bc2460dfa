#pragma once
// This device's side of an online duel, on the real match: the shipped game assembled with
// time stepped by hand (a Host of its own, in-memory settings, so nothing saved is touched),
// entered straight into "Level" with both players' hands, and stepped one frame at a time by
// the duel session with both seats' inputs. What this device's player does (a person's
// events, turned for their seat; a bot's taps) waits here for the next input this side
// sends. It traces the match like any run ("%8.3f what" lines), so two devices that played
// the same duel print the same lines.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/net/duel_session.hpp"
#include "engine/platform/host.hpp"
#include "game/game_entry.hpp"
#include "game/online/duel_view.hpp"

namespace engine {
class Backend;
class Object;
} // namespace engine

namespace game {
class GameplayManager;
}

namespace game::online {

// The game-over pop-up is up and names its winner (1 or 2).
bool GameOverShown(const GameplayManager& manager, int& winner);

// Asks the game to go from its opening scene straight into "Level" with the mode and the
// hands given (as the command line's --scene Level --players --hands does); false, with the
// reason, when the opening scene does not load.
bool LaunchMatch(engine::Host& host, int players, int hand1, int hand2, std::string& error);
// Steps `host` until a match controller other than the one with `previousId` (0: none) is up
// in "Level", at most 4000 frames; `beforeStep(i)` runs before each. Null, with the reason,
// when none came.
GameplayManager* StepUntilMatch(engine::Host& host, uint64_t previousId, float step,
                                const std::function<void(int)>& beforeStep, std::string& error);

// What a press on a match's result chooses.
enum class ResultChoice { None, Rematch, Menu };
// What a press on the paused match's pop-up chooses, which this device answers itself.
enum class PauseChoice { None, Continue, Menu };

class DuelSide : public engine::net::DuelPlayer {
  public:
    DuelSide();
    ~DuelSide() override;
    DuelSide(const DuelSide&) = delete;
    DuelSide& operator=(const DuelSide&) = delete;

    // Set before the match starts --------------------------------------------------------
    std::string scenesDir;   // empty: the folder the build was configured with
    bool traceMatch = false; // the match's own trace lines through `line`
    // Where the lines go ("%8.3f what", without the newline); `out` when not set.
    std::function<void(std::string_view)> line;
    std::FILE* out = stdout;
    // On a screen: the backend that plays the match's sound (the mixer is started on it when
    // the match is built and stopped when this side goes); headless, the sound goes nowhere.
    engine::Backend* sound = nullptr;
    // The host the match runs on, made for the duel's seed; the game headless when not set
    // (the bots make theirs, which they look at).
    std::function<std::unique_ptr<engine::Host>(uint32_t seed, const std::string& scenesDir)>
        makeHost;
    // After each frame of the match that was not its end (a bot looks at the match there).
    std::function<void(engine::Host&, GameplayManager&)> afterFrame;

    // This device's player ------------------------------------------------------------------
    // A person's event on this device (screen coordinates), turned for this side's seat.
    void Queue(const engine::PlatformEvent& e);
    // An event already in the match's frame of reference (a bot's).
    void QueueMatchEvent(const engine::PlatformEvent& e);
    // A finger down at a point of the match, up in the frame after.
    void QueueMatchTap(engine::Vec2 at);

    // The match ------------------------------------------------------------------------------
    // Builds the match of `setup` on a game of its own; a rematch puts the last one away first.
    void Start(const engine::net::DuelSetup& setup) override;
    std::string TakeLocalInput() override;
    bool RunFrame(uint32_t frame, const std::string& seat0, const std::string& seat1) override;
    uint64_t StateHash() override;
    bool MatchOver() override { return over || !manager; }
    void MatchEnded(engine::net::DuelEnd end) override;
    // `winnerPlayer` (1 or 2) wins the match where it stands, with the game-over pop-up
    // played a second as a person would see it come up.
    void Forfeit(int winnerPlayer);

    // One frame of the match after the duel is over, while its end is on the screen (the
    // game-over pop-up coming up): no one's input, and nothing traced, the match being decided.
    // The result shows this seat's Rematch button while `rematch` is offered, and the other
    // seat's card without its buttons (its player presses them on their own device).
    void RunEndFrame(bool rematch = false);
    // What a device's event (screen coordinates; a key) chooses on the result: this seat's
    // Rematch or Menu button, or their keys (player 1's on every device). None before the
    // result is up, and for Rematch while it is not shown.
    ResultChoice ResultPress(const engine::PlatformEvent& e);
    // What a device's event chooses on the pause pop-up while the match is paused: this
    // player's Continue (a tap anywhere on the button, whichever seat) or Menu (a tap or its
    // key), which leaves the duel instead of taking both devices' matches to the main menu.
    // None otherwise; the pop-up's Restart is put away in a duel.
    PauseChoice PausePress(const engine::PlatformEvent& e);
    // A tap on the pause pop-up's Continue button, in the match's own frame, as a player on
    // one screen would make it.
    void QueueContinue();
    // The matches this side has started (1 for the first).
    int MatchesStarted() const { return matches; }

    // A line of this side's own, at the match's time.
    void Line(float t, std::string_view what);
    float Now() const;
    bool HasMatch() const { return host != nullptr; }
    engine::Host* GetHost() { return host.get(); }
    GameplayManager* Manager() const { return manager; }
    const SeatView& View() const { return view; }
    int Seat() const { return seat; }
    int Winner() const { return winner; } // 0 until the game-over pop-up names one
    bool Over() const { return over; }
    int Score(int player) const;
    // The first thing that stopped the match from being played (empty: none).
    const std::string& Failure() const { return failure; }
    // The match as played so far, for a record: its set-up, every frame's inputs, its end
    // (after a rematch: the match being played).
    std::string Record() const;

  private:
    // The game-over pop-up's buttons by seat, found once the match is up.
    struct ResultButtons {
        engine::Object* rematch[2] = {nullptr, nullptr};
        engine::Object* menu[2] = {nullptr, nullptr};
        std::string rematchKey, menuKey; // player 1's keys for them
        bool found = false;
    };
    // While this side's game runs: its game's statics in place, whatever ran before after.
    class InGame;
    void Advance();
    // The pause pop-up's buttons, found once the match is up.
    struct PauseButtons {
        engine::Object* popUp = nullptr;
        engine::Object* resume = nullptr;
        engine::Object* menu = nullptr;
    };
    void FindResultButtons();
    void FindPauseButtons();
    // The object of this side's game under a device's finger (screen coordinates).
    const engine::Object* UnderFinger(engine::Vec2 screen);
    void ShowResultButtons(bool during, bool rematch);

    std::unique_ptr<engine::Host> host;
    GameplayManager* manager = nullptr;
    SeatView view;
    int seat = 0;
    float step = 1.0f / 60.0f;
    uint32_t frames = 0;
    int forfeitTo = 0;
    int winner = 0;
    bool over = false;
    bool audioStarted = false;
    std::string failure;
    std::string record;
    std::deque<engine::PlatformEvent> pending;
    std::vector<engine::PlatformEvent> releases;
    std::vector<engine::PlatformEvent> events;
    int nextFinger = 0;
    int matches = 0;
    ResultButtons result;
    PauseButtons pauseButtons;
    GameStatics own, outside;
    bool ownSaved = false;
    int inGame = 0;
};

// The first line of a duel's record.
inline constexpr const char* DuelRecordHeader = "flinch duel replay 1";

} // namespace game::online
