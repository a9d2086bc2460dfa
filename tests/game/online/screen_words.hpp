#pragma once
// What a duel's screen says: every text its frame draws, in drawing order, each followed by
// "|", for the duel tests to look for a banner's words.
#include <string>

#include "engine/core/draw.hpp"

namespace game::testing {

inline std::string ScreenWords(const engine::DrawList& list) {
    std::string all;
    for (const engine::DrawCmd& c : list.cmds) {
        if (c.kind == engine::DrawCmd::Kind::Text && c.text) {
            all += *c.text + "|";
        }
    }
    return all;
}

} // namespace game::testing
