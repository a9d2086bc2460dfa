#include "game/online/duel_handoff.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "game/online/duel_side.hpp"
#include "game/online/duel_view.hpp"

namespace game::online {

using engine::net::DuelPhase;

namespace {

// How long the end stays for the player to leave it once no rematch can come, before the
// menu comes back by itself.
constexpr float ResultSeconds = 60;

} // namespace

std::unique_ptr<DuelHandoff> DuelHandoff::given;

DuelHandoff::DuelHandoff(std::unique_ptr<engine::net::DuelLink> l, std::unique_ptr<DuelScreen> s)
    : link(std::move(l)), screen(std::move(s)) {
    screen->SetEndSeconds(ResultSeconds);
}

DuelHandoff::~DuelHandoff() {
    // The screen talks through the link: it goes first.
    screen.reset();
    link.reset();
}

void DuelHandoff::Give(std::unique_ptr<DuelHandoff> duel) {
    given = std::move(duel);
}

std::unique_ptr<DuelHandoff> DuelHandoff::Take() {
    return std::move(given);
}

const engine::DrawList& DuelHandoff::Step(const std::vector<engine::PlatformEvent>& events,
                                          int64_t nowMicros) {
    for (const engine::PlatformEvent& e : events) {
        if (e.type == engine::PlatformEvent::Type::Quit) {
            quit = true;
        }
    }
    // Mid-match the events are the match's (Back pauses it as on one screen); on the result
    // the screen takes Rematch, Menu, Escape and Back itself.
    const engine::DrawList& picture = screen->Step(events, nowMicros);
    done = quit || screen->Over();
    shown = picture;
    DuelSide* side = screen->Side();
    if (screen->Phase() == DuelPhase::Over && !(side && side->Over())) {
        // No result to leave by its Menu button: the duel stopped before one.
        hint = "Tap to go back to the main menu";
        AddStatusBanner(hint, shown, BannerPlace::Foot);
    }
    return shown;
}

int DuelHandoff::WaitMs(int64_t nowMicros) const {
    return done ? 0 : std::min(screen->WaitMs(nowMicros), 16);
}

void DuelHandoff::Wait(int waitMs) {
    if (waitMs <= 0) {
        return;
    }
    const engine::net::DuelSession* session = screen->Session();
    if (link && session && (session->Phase() != DuelPhase::Over || session->RematchOpen())) {
        link->Service(waitMs);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
}

void DuelHandoff::Flush(int waitMs) {
    if (link) {
        link->Flush(waitMs);
    }
}

} // namespace game::online
