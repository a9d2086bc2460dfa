/*
 * Holds at most one waiting request and one last result in function-local statics, made on first
 * use; taking the request empties its slot, while reading the result leaves it there.
 */
#include "game/online/duel_request.hpp"

namespace game::online {

namespace {

std::optional<DuelRequest>& Asked() {
    static std::optional<DuelRequest> asked;
    return asked;
}

std::optional<DuelResult>& Last() {
    static std::optional<DuelResult> last;
    return last;
}

} // namespace

void AskForDuel(const DuelRequest& request) {
    Asked() = request;
}

bool DuelAsked() {
    return Asked().has_value();
}

bool TakeDuelRequest(DuelRequest& out) {
    if (!Asked()) {
        return false;
    }
    // Copied out before the reset destroys the stored request.
    out = *Asked();
    Asked().reset();
    return true;
}

void SetLastDuelResult(const DuelResult& result) {
    Last() = result;
}

const std::optional<DuelResult>& LastDuelResult() {
    return Last();
}

} // namespace game::online
