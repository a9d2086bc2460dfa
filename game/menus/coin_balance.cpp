/*
 * Keeps a text equal to the wallet's coins by polling: every update reads the total but rewrites
 * the text only when it differs from the number last shown.
 */
#include "game/menus/coin_balance.hpp"

#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/text.hpp"
#include "game/state/wallet.hpp"

namespace game {

void CoinBalance::OnEnable() {
    if (!text) {
        engine::Log("CoinBalance at '" + GetObject()->Path() +
                    "': text is not set; set it to the Text that shows the coins");
    }
    // Forgetting the last number makes Show write the text afresh, even if the balance is
    // unchanged.
    shown = -1;
    Show();
}

void CoinBalance::Update() {
    Show();
}

void CoinBalance::Show() {
    if (!text) {
        return;
    }
    const int coins = Wallet::Coins(GetEngine().Settings());
    if (coins != shown) {
        shown = coins;
        text->SetText(std::to_string(coins));
    }
}

void RegisterCoinBalance(engine::Registry& registry) {
    registry.Register<CoinBalance>("CoinBalance").Field("text", &CoinBalance::text);
}

} // namespace game
