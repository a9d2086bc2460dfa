/*
 * Writes the price or the shortfall into the label on a carousel card's lock. The refresh walks
 * the children of each carousel and reads the hand's index from the end of the item's name,
 * because the order of the cards in the row need not match the order of the hands.
 */
#include "game/selection/hand_prices.hpp"

#include <charconv>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/text.hpp"
#include "game/selection/scroll_rect_snap_controller.hpp"
#include "game/state/global_variables.hpp"

namespace game::selection {

namespace {

// A null item is ignored quietly, while an item without the label is logged and left as it is.
void SetLabel(engine::Object* item, const std::string& label) {
    if (!item) {
        return;
    }
    engine::Object* o = item->Find(PriceLabelPath);
    auto* text = o ? o->GetComponent<engine::Text>() : nullptr;
    if (!text) {
        engine::Log("'" + item->Path() + "' has no Text at '" + PriceLabelPath +
                    "' to show the hand's price on");
        return;
    }
    text->SetText(label);
}

// Items are named after their hand index ("HandSelectionItem7").
bool HandIndexOf(const engine::Object* item, int& index) {
    const std::string& name = item->Name();
    size_t digits = name.size();
    // Walks back over all trailing digits, so "HandSelectionItem17" gives 17 and not 7. The item
    // template's own name must not end in a digit, or that digit would join the index.
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') {
        --digits;
    }
    if (digits == name.size()) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(name.data() + digits, name.data() + name.size(), index);
    // A number too large for an int fails here, and the item is skipped.
    return ec == std::errc() && ptr == name.data() + name.size();
}

} // namespace

void ShowHandPrice(engine::Object* item, int price) {
    SetLabel(item, std::to_string(price) + " COINS");
}

void ShowHandShortfall(engine::Object* item, int missing) {
    SetLabel(item, "NEED " + std::to_string(missing) + " MORE");
}

void ShowAllHandPrices(engine::Engine& engine, const GlobalVariables& globals) {
    for (ScrollRectSnapController* carousel : engine.FindAll<ScrollRectSnapController>()) {
        engine::Object* content = carousel->GetObject();
        for (int i = 0; i < content->ChildCount(); ++i) {
            engine::Object* item = content->Child(i);
            int index = 0;
            if (HandIndexOf(item, index) && globals.IsLocked(index)) {
                ShowHandPrice(item, globals.PriceOf(index));
            }
        }
    }
}

} // namespace game::selection
