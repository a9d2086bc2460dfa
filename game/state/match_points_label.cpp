/*
 * Keeps a text in step with the shared point total by comparing, each frame, the total last
 * written with the current one. Enabling looks up the Text afresh and forces a write, so a change
 * made while the object was inactive is picked up.
 */
#include "game/state/match_points_label.hpp"

#include <cstdint>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/text.hpp"
#include "game/state/global_variables.hpp"

namespace game {

std::string MatchPointsLabel::TextFor(int points) {
    // Widened first: the lowest 32-bit value has no positive counterpart.
    int64_t value = points;
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    std::string grouped;
    const size_t n = digits.size();
    // A comma follows a digit when a multiple of three digits remains: in "1240" the 1 has three
    // left, giving "1,240". The sign stays out of the count, or -120 would become "-,120".
    for (size_t i = 0; i < n; ++i) {
        grouped += digits[i];
        const size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0) {
            grouped += ',';
        }
    }
    return negative ? "-" + grouped : grouped;
}

void MatchPointsLabel::OnEnable() {
    label = GetObject()->GetComponent<engine::Text>();
    if (!label) {
        engine::Log("MatchPointsLabel at '" + GetObject()->Path() +
                    "' has no Text on its object; the points are not shown");
    }
    shown = false;
    Show();
}

void MatchPointsLabel::Update() {
    // Without a Text, `shown` stays false and Show returns at once each frame.
    if (!shown || shownPoints != GlobalVariables::matchMakingPoints) {
        Show();
    }
}

void MatchPointsLabel::Show() {
    if (!label) {
        return;
    }
    shownPoints = GlobalVariables::matchMakingPoints;
    shown = true;
    label->SetText(TextFor(shownPoints));
}

void RegisterMatchPointsLabel(engine::Registry& registry) {
    registry.Register<MatchPointsLabel>("MatchPointsLabel");
}

} // namespace game
