#include "game/online/duel_screen.hpp"

#include <algorithm>
#include <cstring>

#include "engine/core/engine.hpp"
#include "game/online/duel_side.hpp"
#include "game/online/duel_view.hpp"

namespace game::online {

using engine::net::DuelEnd;
using engine::net::DuelPhase;

namespace {

// The most frames of the match one Step runs to catch up with the clock.
constexpr int MostFramesAtOnce = 4;

bool IsBack(const engine::PlatformEvent& e) {
    return e.type == engine::PlatformEvent::Type::Back ||
           (e.type == engine::PlatformEvent::Type::KeyDown && std::strcmp(e.key, "Escape") == 0);
}

} // namespace

bool DuelResult::Played() const {
    return (end == DuelEnd::Finished || end == DuelEnd::OpponentLeft) && winner != 0;
}

DuelScreen::DuelScreen() = default;

DuelScreen::~DuelScreen() {
    // The session talks to the side: it goes first.
    session.reset();
    side.reset();
}

void DuelScreen::Start(const DuelScreenOptions& given, engine::net::DuelLink& l) {
    session.reset();
    side.reset();
    options = given;
    link = &l;
    side = std::make_unique<DuelSide>();
    side->scenesDir = options.scenesDir;
    side->traceMatch = options.trace;
    side->line = options.line;
    side->out = options.out;
    side->sound = options.sound;
    engine::net::DuelSessionOptions so;
    so.create = options.create;
    so.code = options.code;
    so.hand = options.hand;
    so.seed = options.create ? options.seed : 0;
    so.stayForRematch = true;
    // The session's clock is the one the frames are handed.
    so.clock = [this] { return now; };
    session = std::make_unique<engine::net::DuelSession>(l, *side, so);
    session->trace = [this](std::string_view line) { Say(line); };
    stepMicros = session->Setup().stepMicros;
    due = -1;
    overAt = -1;
    closedAt = -1;
    stalled = false;
    quit = false;
    done = false;
    leftByChoice = false;
    pauseFingers.clear();
    Draw();
}

void DuelScreen::Say(std::string_view line) {
    // The code is what the other player needs: always said, the rest with the trace.
    if (options.trace || line.rfind("duel code ", 0) == 0) {
        side->Line(side->Now(), line);
    }
}

const engine::DrawList& DuelScreen::Step(const std::vector<engine::PlatformEvent>& events,
                                         int64_t nowMicros) {
    now = nowMicros;
    if (!session) {
        shown.Clear();
        return shown;
    }
    for (const engine::PlatformEvent& e : events) {
        if (e.type == engine::PlatformEvent::Type::Quit) {
            quit = true;
        } else if (session->Phase() == DuelPhase::Over) {
            OnResultEvent(e); // a rematch may start here: the events after it are its own
        } else if (!OnPauseEvent(e)) {
            side->Queue(e);
        }
    }
    if (quit && (session->Phase() != DuelPhase::Over || session->RematchOpen())) {
        session->Leave(); // the device quit: the other player wins, or is told this one left
    }
    if (session->Phase() == DuelPhase::Over && session->RematchOpen()) {
        session->Tick(); // the friend's choice
    }
    if (session->Phase() == DuelPhase::Playing && overAt >= 0) {
        // The rematch began: the next match runs on the clock from now.
        overAt = -1;
        closedAt = -1;
        due = -1;
        stalled = false;
    }
    const DuelPhase phase = session->Phase();
    if (phase == DuelPhase::Playing) {
        if (due < 0) {
            due = now;
        }
        for (int n = 0; n < MostFramesAtOnce && now >= due; ++n) {
            if (session->Tick()) {
                // Frame after frame on the clock; a frame that had to wait moves the clock
                // on with it instead of being made up for.
                due = stalled ? now + stepMicros : due + stepMicros;
                stalled = false;
            } else {
                stalled = session->Phase() == DuelPhase::Playing;
                break;
            }
        }
        if (now - due > MostFramesAtOnce * stepMicros) {
            // The device fell behind (a hidden page, a busy machine): the frames missed are
            // not made up for, the next is a frame from now.
            due = now + stepMicros;
        }
    } else if (phase != DuelPhase::Over) {
        session->Tick();
        due = now;
    }
    if (session->Phase() == DuelPhase::Over) {
        // A finished match's result stays while a rematch may come; any other end, or the
        // result once it can lead to nothing more, stays a few seconds (or until the device
        // quits).
        if (overAt < 0) {
            overAt = now;
            due = now;
        }
        if (session->RematchOpen() &&
            static_cast<double>(now - overAt) > options.resultSeconds * 1e6) {
            session->Leave(); // nobody chose: the friend is told this player left
        }
        if (!session->RematchOpen() && closedAt < 0) {
            closedAt = now;
            link->Flush(3000);
        }
        // The match goes on being drawn on the clock (the pop-up comes up) with no one's input.
        for (int n = 0; n < MostFramesAtOnce && now >= due && side->HasMatch(); ++n) {
            side->RunEndFrame(session->RematchOpen());
            due += stepMicros;
        }
        if (now - due > MostFramesAtOnce * stepMicros) {
            due = now + stepMicros;
        }
        if (quit ||
            (closedAt >= 0 && static_cast<double>(now - closedAt) > options.endSeconds * 1e6)) {
            done = true;
        }
    }
    Draw();
    return shown;
}

void DuelScreen::Draw() {
    // What this device shows: the match as its seat sees it, and over it what the duel waits
    // for or how it ended.
    if (side->HasMatch()) {
        side->View().Show(side->GetHost()->GetEngine().Frame(), shown);
        // The match's halves, backgrounds and dimmers carried into the bars.
        shown.area = screenArea;
        engine::FillScreenEdges(shown);
        shown.fingerprint = engine::Fingerprint(shown);
    } else {
        shown.Clear();
    }
    banner.clear();
    switch (session->Phase()) {
    case DuelPhase::Connecting:
        banner = "Connecting to the duel relay\u2026";
        break;
    case DuelPhase::WaitingForFriend:
        banner = "Waiting for your friend\nCode: " + session->Code();
        break;
    case DuelPhase::Joining:
    case DuelPhase::Measuring:
    case DuelPhase::Starting:
        banner = "Connecting to your friend\u2026";
        break;
    case DuelPhase::Playing:
        if (session->Slow()) {
            banner = "Slow connection: waiting for the opponent\u2026";
        }
        break;
    case DuelPhase::Over:
        if (session->End() == DuelEnd::OpponentLeft) {
            banner = "The opponent left: you win";
        } else if (session->End() != DuelEnd::Finished) {
            banner = session->Status();
        } else if (session->FriendLeft()) {
            banner = "Your friend left";
        } else if (session->RematchOpen() && session->RematchAsked()) {
            banner = "Rematch: waiting for your friend\u2026";
        } else if (session->RematchOpen() && session->FriendAskedRematch()) {
            banner = "Your friend wants a rematch";
        } else if (!session->RematchOpen() && !quit &&
                   session->Status() != engine::net::DuelFinishedWords) {
            banner = session->Status(); // the relay lost while the result was up
        }
        break;
    }
    if (!banner.empty()) {
        if (side->HasMatch()) {
            AddStatusBanner(banner, shown);
        } else {
            StatusScreen(banner, shown);
        }
    }
}

int DuelScreen::WaitMs(int64_t nowMicros) const {
    if (!session || done) {
        return 0;
    }
    switch (session->Phase()) {
    case DuelPhase::Playing:
        if (stalled) {
            return 1;
        }
        return due > nowMicros ? static_cast<int>(std::max<int64_t>(1, (due - nowMicros) / 1000))
                               : 0;
    case DuelPhase::Over:
        return 16;
    default:
        return 10;
    }
}

DuelPhase DuelScreen::Phase() const {
    return session ? session->Phase() : DuelPhase::Connecting;
}

DuelResult DuelScreen::Result() const {
    DuelResult r;
    if (!session) {
        return r;
    }
    r.end = session->End();
    r.status = session->Status();
    r.seat = session->Seat();
    if (side->Over()) {
        r.winner = side->Winner();
    }
    r.score1 = side->Score(1);
    r.score2 = side->Score(2);
    return r;
}

void DuelScreen::Leave() {
    if (session && (session->Phase() != DuelPhase::Over || session->RematchOpen())) {
        session->Leave();
    }
    quit = true;
}

bool DuelScreen::OnPauseEvent(const engine::PlatformEvent& e) {
    using Type = engine::PlatformEvent::Type;
    if (e.type == Type::PointerUp || e.type == Type::PointerMove) {
        // The rest of a finger this screen took for the pop-up stays off the match.
        auto taken = std::find(pauseFingers.begin(), pauseFingers.end(), e.pointerId);
        if (taken == pauseFingers.end()) {
            return false;
        }
        if (e.type == Type::PointerUp) {
            pauseFingers.erase(taken);
        }
        return true;
    }
    const PauseChoice choice = side->PausePress(e);
    if (choice == PauseChoice::None) {
        return false;
    }
    if (e.type == Type::PointerDown) {
        pauseFingers.push_back(e.pointerId);
    }
    if (choice == PauseChoice::Menu) {
        // Back to the menu from a paused duel is leaving it: the friend wins and is told so.
        leftByChoice = true;
        Leave();
    } else {
        // Either player's Continue goes on for both, whichever half of the match it is on.
        side->QueueContinue();
    }
    return true;
}

void DuelScreen::OnResultEvent(const engine::PlatformEvent& e) {
    using Type = engine::PlatformEvent::Type;
    if (IsBack(e)) {
        leftByChoice = true;
        Leave();
        return;
    }
    if (!side->Over()) {
        // No result on the screen (the duel stopped before one): a tap goes on.
        if (e.type == Type::PointerDown) {
            leftByChoice = true;
            Leave();
        }
        return;
    }
    switch (side->ResultPress(e)) {
    case ResultChoice::Rematch:
        session->AskRematch();
        break;
    case ResultChoice::Menu:
        leftByChoice = true;
        Leave();
        break;
    case ResultChoice::None:
        break;
    }
}

uint32_t DuelScreen::Frame() const {
    return session ? session->Frame() : 0;
}

float DuelScreen::MatchSeconds() const {
    return side ? side->Now() : 0.0f;
}

bool DuelScreen::HasMatch() const {
    return side && side->HasMatch();
}

} // namespace game::online
