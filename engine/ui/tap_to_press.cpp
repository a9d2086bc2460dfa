/*
 * Forwards a primary-button click to the Button on the target object through its Press; a missing
 * target or one without a Button is logged and nothing is pressed.
 */
#include "engine/ui/tap_to_press.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/button.hpp"

namespace engine {

void TapToPress::OnPointerClick(const PointerEventData& e) {
    if (e.button != PointerButton::Primary) {
        return;
    }
    Button* button = target ? target->GetComponent<Button>() : nullptr;
    if (!button) {
        Log("TapToPress at '" + GetObject()->Path() +
            "': target has no Button to press; point it at a button");
        return;
    }
    button->Press();
}

} // namespace engine
