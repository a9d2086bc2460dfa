#include "game/online/duel_side.hpp"

#include <cstdio>

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/platform/backend.hpp"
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

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += digits[static_cast<uint8_t>(c) >> 4];
        out += digits[static_cast<uint8_t>(c) & 15];
    }
    return out.empty() ? "-" : out;
}

} // namespace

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
    if (!(step > 0) || step > 0.25f) {
        step = 1.0f / 60.0f;
    }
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

DuelSide::DuelSide() = default;

DuelSide::~DuelSide() {
    if (sound && audioStarted) {
        sound->StopAudio();
    }
}

void DuelSide::Start(const engine::net::DuelSetup& setup) {
    record = std::string(DuelRecordHeader) + "\nseed " + std::to_string(setup.seed) + "\nhands " +
             std::to_string(setup.hands[0]) + " " + std::to_string(setup.hands[1]) + "\nstep " +
             std::to_string(setup.stepMicros) + "\n";
    seat = setup.seat;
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
    if (sound) {
        sound->StartAudio(host->GetMixer());
        audioStarted = true;
    }
}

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
    const int finger = nextFinger++ % 10;
    pending.push_back(
        engine::PlatformEvent::Pointer(engine::PlatformEvent::Type::PointerDown, finger, at));
    releases.push_back(
        engine::PlatformEvent::Pointer(engine::PlatformEvent::Type::PointerUp, finger, at));
}

std::string DuelSide::TakeLocalInput() {
    std::string bytes = EncodeSeatInput(pending);
    // A finger lifts in the frame after the one it went down in.
    pending.insert(pending.end(), releases.begin(), releases.end());
    releases.clear();
    return bytes;
}

bool DuelSide::RunFrame(uint32_t frame, const std::string& seat0, const std::string& seat1) {
    if (!manager) {
        return false;
    }
    if (!seat0.empty() || !seat1.empty()) {
        record += "frame " + std::to_string(frame) + " " + Hex(seat0) + " " + Hex(seat1) + "\n";
    }
    frames = frame + 1;
    events.clear();
    std::string error;
    if (!DecodeSeatInput(seat0, 0, events, error) || !DecodeSeatInput(seat1, 1, events, error)) {
        failure = "an input does not read: " + error;
        return false;
    }
    engine::Engine& engine = host->GetEngine();
    for (const engine::PlatformEvent& e : events) {
        if (traceMatch) {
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
    if (GameplayManager::gameplayManager.Get() != manager) {
        manager = nullptr;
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
    return MatchStateHash(host->GetEngine(), manager);
}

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
    forfeitTo = winnerPlayer;
    // The one who stayed wins; the game-over pop-up comes up as after a match played out.
    ForfeitMatch(*manager, winnerPlayer);
    for (int i = 0; i < 60; ++i) {
        Advance();
    }
    over = GameOverShown(*manager, winner);
}

void DuelSide::RunEndFrame() {
    if (!host) {
        return;
    }
    host->trace = nullptr;
    Advance();
}

void DuelSide::Line(float t, std::string_view what) {
    char head[24];
    std::snprintf(head, sizeof head, "%8.3f ", static_cast<double>(t));
    if (line) {
        std::string text = head;
        text.append(what.data(), what.size());
        line(text);
        return;
    }
    std::fprintf(out, "%s%.*s\n", head, static_cast<int>(what.size()), what.data());
    std::fflush(out);
}

float DuelSide::Now() const {
    return host ? host->GetEngine().Now() : 0.0f;
}

int DuelSide::Score(int player) const {
    const PlayerControls* p =
        manager ? (player == 2 ? manager->player2 : manager->player1) : nullptr;
    return p ? p->playerScore : 0;
}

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
    // A rematch is a new room made from the menu, so the result offers Menu alone: its
    // Rematch buttons are put away as the pop-up brings them up. Both sides do it in the same
    // frames, and the match does not look at them.
    engine::Engine& engine = host->GetEngine();
    for (const char* path : {"Canvas/Popups/GameFinishedPopup/AnimationHolder/RematchButton",
                             "Canvas/Popups/GameFinishedPopup/AnimationHolder/Player2Result/"
                             "RematchButton"}) {
        engine::Object* rematch = engine.Find(path);
        if (rematch && rematch->ActiveSelf()) {
            rematch->SetActive(false);
        }
    }
}

} // namespace game::online
