#include "game/online/duel_handoff.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/platform/host.hpp"
#include "engine/ui/event_system.hpp"
#include "game/online/duel_side.hpp"

namespace game::online {

using engine::net::DuelEnd;
using engine::net::DuelPhase;

namespace {

// How long the result waits for the Menu button before the menu comes back by itself.
constexpr double ResultSeconds = 60;

// A line over the foot of the picture.
void AddFootLine(const std::string& text, engine::DrawList& list) {
    engine::DrawCmd band;
    band.kind = engine::DrawCmd::Kind::Shape;
    band.shape = engine::Shape::Rect;
    band.transform = engine::Affine::Translate({0, engine::ReferenceHeight - 120});
    band.size = {engine::ReferenceWidth, 120};
    band.color = {0, 0, 0, 0.6f};
    list.cmds.push_back(band);
    engine::DrawCmd line;
    line.kind = engine::DrawCmd::Kind::Text;
    line.transform = band.transform * engine::Affine::Translate({40, 0});
    line.size = {engine::ReferenceWidth - 80, 120};
    line.fontSize = 40;
    line.bold = true;
    line.color = {1, 1, 1, 1};
    line.text = &text;
    list.cmds.push_back(line);
}

bool IsBack(const engine::PlatformEvent& e) {
    return e.type == engine::PlatformEvent::Type::Back ||
           (e.type == engine::PlatformEvent::Type::KeyDown && std::strcmp(e.key, "Escape") == 0);
}

} // namespace

std::unique_ptr<DuelHandoff> DuelHandoff::given;

DuelHandoff::DuelHandoff(std::unique_ptr<engine::net::DuelLink> l, std::unique_ptr<DuelScreen> s)
    : link(std::move(l)), screen(std::move(s)) {}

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

bool DuelHandoff::PressesMenu(const engine::PlatformEvent& e) {
    if (e.type != engine::PlatformEvent::Type::PointerDown) {
        return false;
    }
    DuelSide* side = screen->Side();
    engine::Host* host = side ? side->GetHost() : nullptr;
    if (!host) {
        return true; // no match to show a result: any tap goes back
    }
    engine::Engine& match = host->GetEngine();
    engine::EventSystem* events = engine::EventSystem::For(match);
    if (!events) {
        return true;
    }
    // This device's picture is the match turned half a turn when it plays seat 1.
    engine::Vec2 at = e.position;
    if (side->View().Seat() == 1) {
        at = {engine::ReferenceWidth - at.x, engine::ReferenceHeight - at.y};
    }
    engine::Component* hit = events->Raycast(at);
    for (engine::Object* o = hit ? hit->GetObject() : nullptr; o; o = o->Parent()) {
        if (o->Name() == "MenuButton") {
            return true;
        }
    }
    // Without a result on the screen (the duel stopped before one), any tap goes back.
    return !side->Over();
}

const engine::DrawList& DuelHandoff::Step(const std::vector<engine::PlatformEvent>& events,
                                          int64_t nowMicros) {
    passed.clear();
    const bool over = screen->Phase() == DuelPhase::Over;
    for (const engine::PlatformEvent& e : events) {
        if (e.type == engine::PlatformEvent::Type::Quit) {
            quit = true;
            screen->Leave();
        }
        if (over && (IsBack(e) || PressesMenu(e))) {
            done = true;
        }
        if (!over) {
            passed.push_back(e); // mid-match, Back pauses it as on one screen
        }
    }
    const engine::DrawList& picture = screen->Step(passed, nowMicros);
    if (screen->Phase() == DuelPhase::Over) {
        if (overAt < 0) {
            overAt = nowMicros;
        }
        if (static_cast<double>(nowMicros - overAt) > ResultSeconds * 1e6) {
            done = true;
        }
    }
    if (quit) {
        done = true;
    }
    shown = picture;
    if (screen->Phase() == DuelPhase::Over) {
        DuelSide* side = screen->Side();
        hint = side && side->Over() ? "Menu: back to the main menu (a rematch is made there)"
                                    : "Tap to go back to the main menu";
        AddFootLine(hint, shown);
        shown.fingerprint = engine::Fingerprint(shown);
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
    if (link && screen->Phase() != DuelPhase::Over) {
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
