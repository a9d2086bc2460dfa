#pragma once
// The player's coins: paid by the daily reward and by matches, spent on locked hands. The
// balance is one saved integer, "Coins", written and saved at every change, so a reward or a
// purchase is never lost to a quit.
#include <string>

namespace engine {
class SettingsStore;
}

namespace game {

class Wallet {
  public:
    static constexpr const char* CoinsKey = "Coins";
    // What a finished match pays: against the computer, a loss and a win; two players on one
    // device, either way.
    static constexpr int LossCoins = 5;
    static constexpr int WinCoins = 15;
    static constexpr int TwoPlayerCoins = 10;

    // The balance; 0 without a store. A stored value below 0 (a damaged save) counts as 0,
    // once reported.
    static int Coins(const engine::SettingsStore* store);
    // Adds and saves; the balance stops at the largest integer. Returns the new balance.
    // `why` names the payment in the message when there is no store to keep it in.
    static int Add(engine::SettingsStore* store, int amount, const std::string& why);
    // Takes `price` and saves if the balance covers it; false (nothing taken) otherwise.
    static bool Spend(engine::SettingsStore* store, int price, const std::string& why);
    // The trace line of a change: "coins +100 = 340 (the reward of day 1)".
    static std::string TraceLine(int change, int balance, const std::string& why);
    // The pay of a finished match, by the winner's name ("Player1" or "Player2").
    static int MatchPay(bool againstComputer, const std::string& winner);
};

} // namespace game
