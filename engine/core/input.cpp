/*
 * Folds a frame's platform events, in arrival order, into two kinds of state: edges that last one
 * frame (went down, went up) and held keys and pointers that carry over until released. BeginFrame
 * has to run before the frame's queries, and also with an empty list, because it is what clears
 * the previous frame's edges.
 */
#include "engine/core/input.hpp"

#include <algorithm>
#include <cstring>

namespace engine {

PlatformEvent PlatformEvent::Key(Type t, std::string_view code) {
    PlatformEvent e;
    e.type = t;
    // One byte stays free for the terminator, so of the 24-byte buffer a 30-character code keeps
    // its first 23.
    size_t n = std::min(code.size(), sizeof(e.key) - 1);
    std::memcpy(e.key, code.data(), n);
    e.key[n] = '\0';
    return e;
}

static bool Has(const std::vector<std::string>& v, std::string_view code) {
    return std::find(v.begin(), v.end(), code) != v.end();
}

bool Input::GetKeyDown(std::string_view code) const {
    return Has(keysDown, code);
}
bool Input::GetKey(std::string_view code) const {
    return Has(keysHeld, code);
}
bool Input::GetKeyUp(std::string_view code) const {
    return Has(keysUp, code);
}

void Input::BeginFrame(const std::vector<PlatformEvent>& events) {
    primaryDown = false;
    primaryUp = false;
    keysDown.clear();
    keysUp.clear();
    for (const PlatformEvent& e : events) {
        switch (e.type) {
        case PlatformEvent::Type::PointerDown:
            held.push_back({e.pointerId, e.position});
            // The left button, or the first finger while no other pointer is primary.
            if (primaryId < 0 && e.button == PointerButton::Primary) {
                primaryId = e.pointerId;
                // A press and release within one frame leaves both primaryDown and primaryUp true
                // and primaryHeld false.
                primaryDown = true;
                primaryHeld = true;
                primaryPosition = e.position;
            }
            break;
        case PlatformEvent::Type::PointerMove:
            for (auto& h : held) {
                if (h.id == e.pointerId) {
                    h.position = e.position;
                }
            }
            // With no primary pointer, id 0 still moves the position, so a hovering mouse is
            // tracked; other ids are ignored.
            if (e.pointerId == primaryId || (primaryId < 0 && e.pointerId == 0)) {
                primaryPosition = e.position;
            }
            break;
        case PlatformEvent::Type::PointerUp:
            held.erase(std::remove_if(held.begin(), held.end(),
                                      [&](const Held& h) { return h.id == e.pointerId; }),
                       held.end());
            // No remaining finger is promoted: if 100 lifts while 101 is down, the next primary
            // press takes over.
            if (e.pointerId == primaryId) {
                primaryId = -1;
                primaryUp = true;
                primaryHeld = false;
                primaryPosition = e.position;
            }
            break;
        case PlatformEvent::Type::KeyDown:
            // A repeated KeyDown for a held key yields no new edge.
            if (!Has(keysHeld, e.key)) {
                keysHeld.emplace_back(e.key);
                keysDown.emplace_back(e.key);
            }
            break;
        case PlatformEvent::Type::KeyUp:
            keysHeld.erase(std::remove(keysHeld.begin(), keysHeld.end(), std::string(e.key)),
                           keysHeld.end());
            keysUp.emplace_back(e.key);
            break;
        case PlatformEvent::Type::Pause:
            // Whatever was held is gone when focus comes back.
            held.clear();
            // Keys dropped here get no keysUp entry, while a held primary pointer does report
            // primaryUp.
            keysHeld.clear();
            if (primaryId >= 0) {
                primaryId = -1;
                primaryHeld = false;
                primaryUp = true;
            }
            break;
        default:
            break;
        }
    }
}

} // namespace engine
