/*
 * Reads and changes the coin balance held in the settings store, and works out what a match pays.
 * Add and Spend both start from Coins, so a missing, textual or negative value counts as 0 and is
 * replaced by a proper number at the next successful change.
 */
#include "game/state/wallet.hpp"

#include <climits>
#include <string>
#include <variant>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"

namespace game {

int Wallet::Coins(const engine::SettingsStore* store) {
    if (!store || !store->HasKey(CoinsKey)) {
        return 0;
    }
    auto saved = store->Entries().find(CoinsKey);
    if (saved != store->Entries().end() && std::holds_alternative<std::string>(saved->second)) {
        // Static, so the message appears once per run however often the balance is read; the
        // negative case below has its own flag.
        static bool told = false;
        if (!told) {
            told = true;
            engine::Log("Wallet: the saved \"Coins\" is text, not a number; it counts as 0");
        }
        return 0;
    }
    const int coins = store->GetInt(CoinsKey);
    if (coins < 0) {
        static bool told = false;
        if (!told) {
            told = true;
            engine::Log("Wallet: the saved \"Coins\" is " + std::to_string(coins) +
                        ", below 0; it counts as 0");
        }
        return 0;
    }
    return coins;
}

int Wallet::Add(engine::SettingsStore* store, int amount, const std::string& why) {
    // Callers trace the change ("coins +100 ..."); a balance is not worth a log line.
    if (!store) {
        engine::Log("Wallet: no settings store; " + std::to_string(amount) + " coins for " + why +
                    " are not kept");
        return 0;
    }
    const int before = Coins(store);
    // Compares by subtraction, because the sum itself could overflow: 2147483600 plus 100 stops at
    // 2147483647.
    const int after = amount > 0 && before > INT_MAX - amount ? INT_MAX : before + amount;
    store->SetInt(CoinsKey, after < 0 ? 0 : after);
    store->Save();
    return after;
}

bool Wallet::Spend(engine::SettingsStore* store, int price, const std::string& /*why*/) {
    const int before = Coins(store);
    // The store needs its own test, as a price of 0 would pass the balance check without one. A
    // negative price is refused because it would add coins.
    if (!store || price < 0 || before < price) {
        return false;
    }
    store->SetInt(CoinsKey, before - price);
    store->Save();
    return true;
}

std::string Wallet::TraceLine(int change, int balance, const std::string& why) {
    // to_string supplies the minus itself; only the plus is added, for 0 as well.
    return std::string("coins ") + (change >= 0 ? "+" : "") + std::to_string(change) + " = " +
           std::to_string(balance) + " (" + why + ")";
}

int Wallet::MatchPay(bool againstComputer, const std::string& winner) {
    if (!againstComputer) {
        return TwoPlayerCoins;
    }
    // Any name other than "Player1" is paid as a loss.
    return winner == "Player1" ? WinCoins : LossCoins;
}

} // namespace game
