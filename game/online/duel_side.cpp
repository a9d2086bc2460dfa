/*
 * Plays this device's copy of a two-player match, one frame per call. Start makes a game, drives
 * it from its opening scene to the match and finds the pop-ups' buttons; local events then gather
 * in `pending` and leave as bytes through TakeLocalInput, while RunFrame takes both seats' bytes,
 * queues them on the engine and steps once. After the end, RunEndFrame keeps the picture moving
 * without input and ResultPress reads the player's choice. `manager` is the sign of a match that
 * can be played: null before Start, after a start that failed and once the scene was left.
 */
#include "game/online/duel_side.hpp"

#include <cstdio>

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/platform/backend.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/key_map.hpp"
#include "game/flow/launch_options.hpp"
#include "game/game_entry.hpp"
#include "game/match/gameplay_manager.hpp"
#include "game/match/player_controls.hpp"
#include "game/online/duel_input.hpp"
#include "game/online/duel_match.hpp"

namespace game::online {

namespace {

using engine::net::DuelEnd;

const char* TypeWord(engine::PlatformEvent::Type t) {
    using Type = engine::PlatformEvent::Type;
    switch (t) {
    case Type::PointerDown:
        return "down";
    case Type::PointerUp:
        return "up";
    case Type::KeyDown:
        return "key-down";
    case Type::KeyUp:
        return "key-up";
    case Type::Pause:
        return "pause";
    case Type::Resume:
        return "resume";
    default:
        return "other";
    }
}

// Two digits a byte, high half first: the bytes 0x1f 0xa0 give "1fa0". No bytes give "-", so that
// a record line keeps both its fields when one seat sent nothing.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // The cast comes first because char may be signed: a byte of 0x80 or more would otherwise
        // index before the digits.
        out += digits[static_cast<uint8_t>(c) >> 4];
        out += digits[static_cast<uint8_t>(c) & 15];
    }
    return out.empty() ? "-" : out;
}

} // namespace

// The winner is read from the states the pop-up's animator has played. Until one of the two win
// states is among them this is false and `winner` keeps its value, even with the pop-up already
// up.
bool GameOverShown(const GameplayManager& manager, int& winner) {
    const engine::Object* popUp = manager.gameFinishedPopup;
    if (!popUp || !popUp->ActiveInHierarchy()) {
        return false;
    }
    const engine::Object* holder = popUp->Find("AnimationHolder");
    const auto* animator = holder ? holder->GetComponent<engine::Animator>() : nullptr;
    if (!animator) {
        return false;
    }
    for (const std::string& s : animator->PlayedStates()) {
        if (s == "Player1Win" || s == "Player2Win") {
            winner = s == "Player1Win" ? 1 : 2;
            return true;
        }
    }
    return false;
}

// True means only that the opening scene loaded; the match comes up over later frames, which
// StepUntilMatch steps.
bool LaunchMatch(engine::Host& host, int players, int hand1, int hand2, std::string& error) {
    LaunchOptions& launch = LaunchOptions::Get();
    launch.startScene = "Level";
    launch.players = players;
    launch.player1Hand = hand1;
    launch.player2Hand = hand2;
    if (!host.GetEngine().LoadScene("Intro")) {
        error = "the opening scene Intro does not load";
        return false;
    }
    return true;
}

GameplayManager* StepUntilMatch(engine::Host& host, uint64_t previousId, float step,
                                const std::function<void(int)>& beforeStep, std::string& error) {
    engine::Engine& engine = host.GetEngine();
    // Written as !(step > 0) so that a NaN is caught along with zero and negative steps.
    if (!(step > 0) || step > 0.25f) {
        step = 1.0f / 60.0f;
    }
    // At 1/60 s a frame the limit is about 67 seconds of game time, so a scene that never comes
    // ends in an error instead of a hang.
    for (int i = 0; i < 4000; ++i) {
        if (beforeStep) {
            beforeStep(i);
        }
        host.Step(step);
        GameplayManager* m = GameplayManager::gameplayManager.Get();
        if (m && m->GetObject()->Id() != previousId && engine.ActiveSceneName() == "Level") {
            return m;
        }
    }
    error = "the match scene Level did not start (active scene '" + engine.ActiveSceneName() + "')";
    return nullptr;
}

// The game's statics are the process's: a side puts its own in place while its game runs and
// gives back what was there, so that two sides can share a process (one game is made and
// unmade with the statics reset around it). Only the outermost entry swaps.
class DuelSide::InGame {
  public:
    // Entries nest by count: a method called from `afterFrame`, inside RunFrame, enters at 1 and
    // swaps nothing, so the statics in use are not overwritten halfway through a frame.
    explicit InGame(DuelSide& side) : side(side) {
        if (side.inGame++ == 0) {
            side.outside.Save();
            // Before the first exit nothing of this side's has been saved, so there is nothing to
            // put back yet.
            if (side.ownSaved) {
                side.own.Restore();
            }
        }
    }
    ~InGame() {
        if (--side.inGame == 0) {
            // Saved before the outside statics return; the other way round, `own` would be filled
            // with theirs.
            side.own.Save();
            side.ownSaved = true;
            side.outside.Restore();
        }
    }
    InGame(const InGame&) = delete;
    InGame& operator=(const InGame&) = delete;

  private:
    DuelSide& side;
};

DuelSide::DuelSide() = default;

DuelSide::~DuelSide() {
    // The sound was started on the host's mixer, so it stops before the host goes.
    if (sound && audioStarted) {
        sound->StopAudio();
    }
    InGame in(*this);
    manager = nullptr;
    // Reset here rather than left to the member's own destruction, which would come after `in` had
    // put the outside statics back.
    host.reset();
}

// Runs again for a rematch, so the last match's state is cleared, the button pointers included,
// since they point into the game just destroyed. When the start fails `manager` stays null:
// MatchOver() is then true at once and Failure() holds the reason.
void DuelSide::Start(const engine::net::DuelSetup& setup) {
    InGame in(*this);
    if (host) {
        // A rematch: the last match goes (its sound first), then the next is made, so that
        // the statics reset around a game's end do not reach the new one.
        if (sound && audioStarted) {
            sound->StopAudio();
            audioStarted = false;
        }
        manager = nullptr;
        host.reset();
    }
    matches += 1;
    frames = 0;
    forfeitTo = 0;
    winner = 0;
    over = false;
    failure.clear();
    pending.clear();
    releases.clear();
    result = ResultButtons{};
    pauseButtons = PauseButtons{};
    record = std::string(DuelRecordHeader) + "\nseed " + std::to_string(setup.seed) + "\nhands " +
             std::to_string(setup.hands[0]) + " " + std::to_string(setup.hands[1]) + "\nstep " +
             std::to_string(setup.stepMicros) + "\n";
    seat = setup.seat;
    // Microseconds to seconds: 16667 becomes 0.016667. The step comes from the set-up and not from
    // a clock, since copies that step by different times would drift apart.
    step = static_cast<float>(setup.stepMicros) / 1e6f;
    host = makeHost ? makeHost(setup.seed, scenesDir)
                    : std::make_unique<engine::Host>(game::HeadlessHost(setup.seed, scenesDir));
    if (traceMatch) {
        host->trace = [this](float t, std::string_view what) { Line(t, what); };
    }
    std::string error;
    if (!LaunchMatch(*host, 2, setup.hands[0], setup.hands[1], error) ||
        !(manager = StepUntilMatch(*host, 0, step, {}, error))) {
        failure = error;
        return;
    }
    view.Bind(host->GetEngine(), seat);
    FindResultButtons();
    FindPauseButtons();
    // Sound begins only now: the frames stepped to reach the match went through Host::Step. From
    // here `audioStarted` makes Advance use RunFrame instead.
    if (sound) {
        sound->StartAudio(host->GetMixer());
        audioStarted = true;
    }
}

// An event that comes before there is a game, or that the view does not translate, is dropped.
void DuelSide::Queue(const engine::PlatformEvent& e) {
    engine::PlatformEvent mine;
    if (host && view.Translate(e, mine)) {
        pending.push_back(mine);
    }
}

void DuelSide::QueueMatchEvent(const engine::PlatformEvent& e) {
    pending.push_back(e);
}

void DuelSide::QueueMatchTap(engine::Vec2 at) {
    // Ids go 0 to 9 and round again, so that a tap made before the last one has lifted gets a
    // finger of its own. The twelfth tap has finger 1, like the second.
    const int finger = nextFinger++ % 10;
    pending.push_back(
        engine::PlatformEvent::Pointer(engine::PlatformEvent::Type::PointerDown, finger, at));
    releases.push_back(
        engine::PlatformEvent::Pointer(engine::PlatformEvent::Type::PointerUp, finger, at));
}

std::string DuelSide::TakeLocalInput() {
    // Encoded before the releases join `pending`: added first, they could go out in the same frame
    // as their presses.
    std::string bytes = EncodeSeatInput(pending);
    // A finger lifts in the frame after the one it went down in.
    pending.insert(pending.end(), releases.begin(), releases.end());
    releases.clear();
    return bytes;
}

// False means the frame was not played: there is no match, or an input does not decode. A frame
// that leaves the match scene was played and returns true; `failure` and the null `manager` then
// tell of it.
bool DuelSide::RunFrame(uint32_t frame, const std::string& seat0, const std::string& seat1) {
    if (!manager) {
        return false;
    }
    InGame in(*this);
    // Frames without input write no line; the frame number and the closing "end" line account for
    // them. Input from seat 1 alone in frame 120 gives "frame 120 - " and its bytes in hex.
    // Written before decoding, so an input that does not read is in the record too.
    if (!seat0.empty() || !seat1.empty()) {
        record += "frame " + std::to_string(frame) + " " + Hex(seat0) + " " + Hex(seat1) + "\n";
    }
    // A count, not an index: after frame 0 it is 1.
    frames = frame + 1;
    events.clear();
    std::string error;
    // Both seats are decoded before anything is queued, so a bad input from seat 1 does not leave
    // seat 0's half in the engine. Seat 0 goes first whichever seat this device has, which keeps
    // the order of events the same on both.
    if (!DecodeSeatInput(seat0, 0, events, error) || !DecodeSeatInput(seat1, 1, events, error)) {
        failure = "an input does not read: " + error;
        return false;
    }
    engine::Engine& engine = host->GetEngine();
    for (const engine::PlatformEvent& e : events) {
        if (traceMatch) {
            // Finger ids from seat 1's first one upward count as player 2's.
            const int player = e.pointerId >= SeatFingerId(1, 0) ? 2 : 1;
            char text[96];
            if (e.type == engine::PlatformEvent::Type::PointerDown ||
                e.type == engine::PlatformEvent::Type::PointerUp) {
                std::snprintf(text, sizeof text, "input Player%d %s %.0f,%.0f", player,
                              TypeWord(e.type), static_cast<double>(e.position.x),
                              static_cast<double>(e.position.y));
            } else {
                std::snprintf(text, sizeof text, "input %s %s", TypeWord(e.type), e.key);
            }
            Line(engine.Now(), text);
        }
        engine.QueueEvent(e);
    }
    Advance();
    // The pointers are compared without reading through `manager`, which the step may have
    // destroyed. A new controller counts as leaving just as none does.
    if (GameplayManager::gameplayManager.Get() != manager) {
        // The scene went with the buttons found in it: nothing of it may be touched again.
        manager = nullptr;
        result = ResultButtons{};
        pauseButtons = PauseButtons{};
        failure = "the match scene was left";
        return true;
    }
    if (GameOverShown(*manager, winner)) {
        over = true;
    } else if (afterFrame) {
        afterFrame(*host, *manager);
    }
    return true;
}

uint64_t DuelSide::StateHash() {
    if (!host) {
        return 0;
    }
    InGame in(*this);
    return MatchStateHash(host->GetEngine(), manager);
}

// Only an opponent who left calls for more play. Seats count from 0 and players from 1, so seat 0
// staying makes player 1 the winner.
void DuelSide::MatchEnded(DuelEnd end) {
    if (end != DuelEnd::OpponentLeft || !manager) {
        return;
    }
    Forfeit(seat + 1);
}

void DuelSide::Forfeit(int winnerPlayer) {
    if (!manager) {
        return;
    }
    InGame in(*this);
    forfeitTo = winnerPlayer;
    // The one who stayed wins; the game-over pop-up comes up as after a match played out.
    ForfeitMatch(*manager, winnerPlayer);
    // The winner can be read only once the pop-up's animation has played its win state, so frames
    // run before the check. `over` is set after them, and until then Advance keeps the Rematch
    // buttons away.
    for (int i = 0; i < 60; ++i) {
        Advance();
    }
    over = GameOverShown(*manager, winner);
}

// These frames are this device's own and no longer shared, so neither the frame count nor the
// record grows. The trace stays off until Start makes a new host.
void DuelSide::RunEndFrame(bool rematch) {
    if (!host) {
        return;
    }
    InGame in(*this);
    host->trace = nullptr;
    Advance();
    // Has to follow Advance, which puts both Rematch buttons away as long as `over` is false and
    // would undo this.
    ShowResultButtons(false, rematch);
}

void DuelSide::FindResultButtons() {
    const engine::Object* popUp = manager ? manager->gameFinishedPopup : nullptr;
    if (!popUp) {
        engine::Log("online duel: the match has no game-over pop-up; its result offers no "
                    "rematch");
        return;
    }
    // Player 1's card is the pop-up's own, player 2's the turned one inside it.
    static const char* const rematchPaths[2] = {"AnimationHolder/RematchButton",
                                                "AnimationHolder/Player2Result/RematchButton"};
    static const char* const menuPaths[2] = {"AnimationHolder/MenuButton",
                                             "AnimationHolder/Player2Result/MenuButton"};
    bool all = true;
    for (int s = 0; s < 2; ++s) {
        result.rematch[s] = popUp->Find(rematchPaths[s]);
        result.menu[s] = popUp->Find(menuPaths[s]);
        all = all && result.rematch[s] && result.menu[s];
    }
    // All four or none: ShowResultButtons and ResultPress use the pointers without checking each,
    // relying on `found`.
    if (!all) {
        engine::Log("online duel: the game-over pop-up '" + popUp->Path() +
                    "' lacks a Rematch or Menu button of a player's card (" + rematchPaths[1] +
                    ", " + menuPaths[1] + " and player 1's); its result offers no rematch");
        result = ResultButtons{};
        return;
    }
    // The keys are player 1's on every device: the keys of player 1's buttons.
    for (engine::KeyMap* map : host->GetEngine().FindAll<engine::KeyMap>()) {
        for (const engine::KeyBinding& b : map->bindings) {
            const engine::Object* target = b.target.Get();
            // The first binding found for a button is kept. A button without one leaves its key
            // empty, which ResultPress does not match.
            if (target == result.rematch[0] && result.rematchKey.empty()) {
                result.rematchKey = b.key;
            } else if (target == result.menu[0] && result.menuKey.empty()) {
                result.menuKey = b.key;
            }
        }
    }
    result.found = true;
}

void DuelSide::FindPauseButtons() {
    engine::Object* popUp = manager ? manager->pausePopup2Players : nullptr;
    if (!popUp) {
        return; // the match then cannot be paused at all
    }
    engine::Object* restart = popUp->Find("AnimationHolder/RestartButton");
    pauseButtons.resume = popUp->Find("AnimationHolder/ContinueButton");
    pauseButtons.menu = popUp->Find("AnimationHolder/MenuButton");
    if (!pauseButtons.resume || !pauseButtons.menu) {
        engine::Log("online duel: the pause pop-up '" + popUp->Path() +
                    "' lacks its ContinueButton or MenuButton; Continue is its keys' only, and "
                    "its Menu stays the match's");
        pauseButtons = PauseButtons{};
        return;
    }
    // Set only once both buttons are known: a null `popUp` is what makes PausePress answer None to
    // everything.
    pauseButtons.popUp = popUp;
    // A restart on one player's word would throw away the match both are playing: a duel
    // starts again by the result's Rematch, which both ask for. Put away on both alike.
    if (restart) {
        restart->SetActive(false);
    }
}

const engine::Object* DuelSide::UnderFinger(engine::Vec2 screen) {
    engine::EventSystem* events = engine::EventSystem::For(host->GetEngine());
    if (!events) {
        return nullptr;
    }
    // This device's picture is the match turned half a turn when it plays seat 1.
    if (seat == 1) {
        // Both axes flip: a finger at (100, 200) points at (ReferenceWidth - 100, ReferenceHeight
        // - 200) in the match.
        screen = {engine::ReferenceWidth - screen.x, engine::ReferenceHeight - screen.y};
    }
    engine::Component* c = events->Raycast(screen);
    return c ? c->GetObject() : nullptr;
}

// Of the keys only Menu's is answered here; one bound to Continue gives None and is left to the
// match.
PauseChoice DuelSide::PausePress(const engine::PlatformEvent& e) {
    using Type = engine::PlatformEvent::Type;
    if (!host || !manager || over || !pauseButtons.popUp || !manager->Paused() ||
        manager->Leaving() || !pauseButtons.popUp->ActiveInHierarchy()) {
        return PauseChoice::None;
    }
    InGame in(*this);
    if (e.type == Type::KeyDown) {
        // The pop-up's keys are bound once it is up: Menu's is looked for as it is pressed.
        for (engine::KeyMap* map : host->GetEngine().FindAll<engine::KeyMap>()) {
            for (const engine::KeyBinding& b : map->bindings) {
                if (b.target.Get() == pauseButtons.menu && b.key == e.key &&
                    map->IsActiveAndEnabled() && pauseButtons.menu->ActiveInHierarchy()) {
                    return PauseChoice::Menu;
                }
            }
        }
        return PauseChoice::None;
    }
    if (e.type != Type::PointerDown) {
        return PauseChoice::None;
    }
    // The ray may hit a part inside a button, so the parents are climbed until one is a button or
    // none is left.
    for (const engine::Object* o = UnderFinger(e.position); o; o = o->Parent()) {
        if (o == pauseButtons.resume && o->ActiveInHierarchy()) {
            return PauseChoice::Continue;
        }
        if (o == pauseButtons.menu && o->ActiveInHierarchy()) {
            return PauseChoice::Menu;
        }
    }
    return PauseChoice::None;
}

// Resumes by a tap in the input stream instead of acting on this game directly, since a match
// resumed on one device alone would fall out of step. The tap goes to the button's middle: for a
// 200 by 80 box, the point (100, 40) put through its transform.
void DuelSide::QueueContinue() {
    if (!pauseButtons.resume) {
        return;
    }
    InGame in(*this);
    QueueMatchTap(
        pauseButtons.resume->BoxTransform().Apply(pauseButtons.resume->RectSize() * 0.5f));
}

void DuelSide::ShowResultButtons(bool during, bool rematch) {
    if (!result.found) {
        return;
    }
    auto show = [](engine::Object* o, bool on) {
        if (o->ActiveSelf() != on) {
            o->SetActive(on);
        }
    };
    if (during) {
        // While the match runs in step on both devices the Rematch buttons stay put away on
        // both alike (a tap there would start the scene again on its own): the pop-up that
        // comes up in the match's last frames offers nothing but Menu yet.
        show(result.rematch[0], false);
        show(result.rematch[1], false);
        return;
    }
    // From here the devices may differ. With seat 1 and a rematch offered, rematch[1] shows while
    // rematch[0] and menu[0] go; this seat's own Menu is left as it is.
    const int other = 1 - seat;
    show(result.rematch[seat], rematch);
    show(result.rematch[other], false);
    show(result.menu[other], false);
}

ResultChoice DuelSide::ResultPress(const engine::PlatformEvent& e) {
    using Type = engine::PlatformEvent::Type;
    if (!host || !over || !result.found) {
        return ResultChoice::None;
    }
    const engine::Object* hit = nullptr;
    if (e.type == Type::KeyDown) {
        // The key was found on player 1's button but stands for this seat's, so on seat 1 it
        // presses player 2's card.
        if (!result.rematchKey.empty() && result.rematchKey == e.key) {
            hit = result.rematch[seat];
        } else if (!result.menuKey.empty() && result.menuKey == e.key) {
            hit = result.menu[seat];
        }
    } else if (e.type == Type::PointerDown) {
        engine::EventSystem* events = engine::EventSystem::For(host->GetEngine());
        if (!events) {
            return ResultChoice::None;
        }
        // This device's picture is the match turned half a turn when it plays seat 1.
        engine::Vec2 at = e.position;
        if (seat == 1) {
            at = {engine::ReferenceWidth - at.x, engine::ReferenceHeight - at.y};
        }
        engine::Component* c = events->Raycast(at);
        for (const engine::Object* o = c ? c->GetObject() : nullptr; o && !hit; o = o->Parent()) {
            if (o == result.rematch[seat] || o == result.menu[seat]) {
                hit = o;
            }
        }
    }
    // Holds for keys as well as taps: the Rematch key does nothing while its button is put away.
    if (!hit || !hit->ActiveInHierarchy()) {
        return ResultChoice::None;
    }
    return hit == result.rematch[seat] ? ResultChoice::Rematch : ResultChoice::Menu;
}

void DuelSide::Line(float t, std::string_view what) {
    char head[24];
    // Right-aligned to eight places: 12.5 gives "  12.500 ".
    std::snprintf(head, sizeof head, "%8.3f ", static_cast<double>(t));
    if (line) {
        std::string text = head;
        text.append(what.data(), what.size());
        line(text);
        return;
    }
    // The length is passed because a string_view need not end in a zero byte.
    std::fprintf(out, "%s%.*s\n", head, static_cast<int>(what.size()), what.data());
    std::fflush(out);
}

float DuelSide::Now() const {
    return host ? host->GetEngine().Now() : 0.0f;
}

int DuelSide::Score(int player) const {
    // Any number but 2 reads player 1's score; without a match the score is 0.
    const PlayerControls* p =
        manager ? (player == 2 ? manager->player2 : manager->player1) : nullptr;
    return p ? p->playerScore : 0;
}

// Can be asked for in mid-match, as the ending is added to a copy. A match forfeited to player 2
// after 300 frames closes with "end 300" and "forfeit 2".
std::string DuelSide::Record() const {
    return record + "end " + std::to_string(frames) +
           (forfeitTo != 0 ? "\nforfeit " + std::to_string(forfeitTo) : std::string()) + "\n";
}

// One frame: on a screen the backend plays the sound, headless it goes into nothing.
void DuelSide::Advance() {
    if (audioStarted) {
        host->RunFrame(step);
    } else {
        host->Step(step);
    }
    // RunFrame sets `over` after this call, so the frame that names the winner still has the
    // Rematch buttons put away.
    if (!over) {
        ShowResultButtons(true, false);
    }
}

} // namespace game::online
