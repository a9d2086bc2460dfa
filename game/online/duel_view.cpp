#include "game/online/duel_view.hpp"

#include <algorithm>
#include <cstring>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/key_map.hpp"

namespace game::online {

namespace {

// Half a turn about the middle of the reference screen.
const engine::Affine HalfTurn{-1, 0, 0, -1, engine::ReferenceWidth, engine::ReferenceHeight};

engine::Vec2 Turned(engine::Vec2 p) {
    return HalfTurn.Apply(p);
}

std::string Swapped(std::string path, const std::string& from, const std::string& to) {
    const size_t at = path.find(from);
    if (at != std::string::npos) {
        path.replace(at, from.size(), to);
    }
    return path;
}

} // namespace

void SeatView::Bind(engine::Engine& engine, int s) {
    seat = s == 1 ? 1 : 0;
    const std::string own = seat == 0 ? "Player1" : "Player2";
    const std::string other = seat == 0 ? "Player2" : "Player1";
    halves = false;
    engine::Object* mine = engine.Find("ClickableArea" + own);
    engine::Object* theirs = engine.Find("ClickableArea" + other);
    if (mine && theirs) {
        ownCentre = mine->BoxTransform().Apply(mine->RectSize() * 0.5f);
        const engine::Vec2 a = theirs->BoxTransform().Apply({0, 0});
        const engine::Vec2 b = theirs->BoxTransform().Apply(theirs->RectSize());
        otherHalf = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                     std::max(a.y, b.y)};
        halves = true;
    }
    keys.clear();
    otherKeys.clear();
    // Player 1's keys, and which key the same control of player 2's has.
    // Each binding by the whole path of the control it presses, wherever its key map sits.
    struct Bound {
        std::string key, target;
    };
    std::vector<Bound> all;
    std::map<std::string, std::string> byTarget;
    for (engine::KeyMap* map : engine.FindAll<engine::KeyMap>()) {
        for (const engine::KeyBinding& b : map->bindings) {
            const engine::Object* target = b.target.Get();
            const std::string path = target ? target->Path() : b.path;
            all.push_back({b.key, path});
            byTarget.emplace(path, b.key);
        }
    }
    for (const Bound& b : all) {
        if (seat == 0 && b.target.find("Player2") != std::string::npos) {
            otherKeys[b.key] = true;
        }
        if (seat == 1 && b.target.find("Player1") != std::string::npos) {
            auto twin = byTarget.find(Swapped(b.target, "Player1", "Player2"));
            if (twin != byTarget.end()) {
                keys[b.key] = twin->second;
            }
        }
    }
    if (seat == 1) {
        // Player 2's own keys would be the other's on a shared keyboard: on this device the
        // keys are player 1's, so those do nothing.
        for (const Bound& b : all) {
            if (b.target.find("Player2") != std::string::npos && keys.count(b.key) == 0) {
                otherKeys[b.key] = true;
            }
        }
    }
}

bool SeatView::Translate(const engine::PlatformEvent& in, engine::PlatformEvent& out) {
    using Type = engine::PlatformEvent::Type;
    out = in;
    switch (in.type) {
    case Type::PointerDown:
    case Type::PointerMove:
    case Type::PointerUp: {
        engine::Vec2 p = seat == 1 ? Turned(in.position) : in.position;
        // A device taller or wider than the reference screen shows it with bars; a finger in
        // a bar is a finger at the screen's edge beside it, so the whole screen plays.
        p.x = std::clamp(p.x, 0.0f, engine::ReferenceWidth);
        p.y = std::clamp(p.y, 0.0f, engine::ReferenceHeight);
        if (in.type == Type::PointerDown) {
            moved[in.pointerId] = halves && otherHalf.Contains(p);
        }
        auto it = moved.find(in.pointerId);
        if (it != moved.end() && it->second) {
            p = ownCentre;
        }
        if (in.type == Type::PointerUp) {
            moved.erase(in.pointerId);
        }
        out.position = p;
        return true;
    }
    case Type::KeyDown:
    case Type::KeyUp: {
        const std::string key = in.key;
        if (otherKeys.count(key) != 0) {
            return false;
        }
        auto mapped = keys.find(key);
        if (mapped != keys.end()) {
            out = engine::PlatformEvent::Key(in.type, mapped->second);
        }
        return true;
    }
    case Type::Pause:
    case Type::Resume:
        return true;
    default:
        return false;
    }
}

void SeatView::Show(const engine::DrawList& match, engine::DrawList& out) const {
    out = match;
    if (seat == 1) {
        for (engine::DrawCmd& c : out.cmds) {
            c.transform = HalfTurn * c.transform;
        }
        const engine::ScreenArea a = match.area;
        out.area.left = engine::ReferenceWidth - a.right;
        out.area.right = engine::ReferenceWidth - a.left;
        out.area.top = engine::ReferenceHeight - a.bottom;
        out.area.bottom = engine::ReferenceHeight - a.top;
    }
    out.fingerprint = engine::Fingerprint(out);
}

void AddStatusBanner(const std::string& text, engine::DrawList& list, BannerPlace place) {
    // The middle band is the duel's own word; the foot's is smaller, a hint below the picture.
    const bool foot = place == BannerPlace::Foot;
    const float height = foot ? 120.0f : 220.0f;
    engine::DrawCmd band;
    band.kind = engine::DrawCmd::Kind::Shape;
    band.shape = engine::Shape::Rect;
    band.transform = engine::Affine::Translate(
        {0, foot ? engine::ReferenceHeight - height : (engine::ReferenceHeight - height) / 2});
    band.size = {engine::ReferenceWidth, height};
    band.color = {0, 0, 0, foot ? 0.6f : 0.78f};
    list.cmds.push_back(band);
    engine::DrawCmd line;
    line.kind = engine::DrawCmd::Kind::Text;
    line.transform = band.transform * engine::Affine::Translate({40, 0});
    line.size = {engine::ReferenceWidth - 80, height};
    line.fontSize = foot ? 40.0f : 60.0f;
    line.bold = true;
    line.color = {1, 1, 1, 1};
    line.text = &text;
    list.cmds.push_back(line);
    list.fingerprint = engine::Fingerprint(list);
}

void StatusScreen(const std::string& text, engine::DrawList& list) {
    list.Clear();
    list.area = engine::ScreenArea{};
    AddStatusBanner(text, list);
}

} // namespace game::online
