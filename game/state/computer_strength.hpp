#pragma once
// How strong the computer plays in a one-player match: the player's choice, kept in the
// settings store under "ComputerStrength", and the row of buttons in the one-player hand
// selection that makes it.
//
//   stored value   0 Random (also a missing key)   1 Easy   2 Normal   3 Hard
//
// Random draws Easy, Normal or Hard afresh for every match. A stored value that is not one of
// these (a damaged or edited save) plays Random, says so in the log, and stays stored as it
// is until the player chooses again.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace engine {
class Engine;
class Registry;
class SettingsStore;
} // namespace engine

namespace game {

enum class ComputerStrength { Random = 0, Easy = 1, Normal = 2, Hard = 3 };

constexpr const char* ComputerStrengthKey = "ComputerStrength";

// "RANDOM", "EASY", "NORMAL", "HARD".
const char* ComputerStrengthName(ComputerStrength s);
// The name of a computer difficulty (0 Easy, 1 Normal, 2 Hard); "" for any other value.
const char* DifficultyName(int difficulty);
// A name as typed on the command line ("easy", "Normal", "HARD", "random"); false for any
// other text.
bool ParseComputerStrength(const std::string& text, ComputerStrength& out);
constexpr const char* DifficultyFlagError = "--difficulty needs easy, normal, hard or random";

// The stored choice: Random when the key is missing; Random with a log line when it holds a
// string or a number other than 0 to 3.
ComputerStrength LoadComputerStrength(const engine::SettingsStore& store);
// Stores the choice and saves the store.
void SaveComputerStrength(engine::SettingsStore& store, ComputerStrength s);

// The strength this match's computer plays: the command line's `--difficulty` when given,
// else the stored choice; Random without a settings store.
ComputerStrength ChosenComputerStrength(engine::Engine& engine);

// The row of strength buttons. `buttons` are, in order, the Easy, Normal, Hard and Random
// buttons; each binds its click to `Choose` with its stored value (1, 2, 3, 0). The chosen
// button's image shows `chosenColor` and its child "Label" `chosenTextColor` (its key badge
// "KeyHint" the other way round); the others show `normalColor` and `normalTextColor`.
class ComputerStrengthChoice : public engine::Component {
    FLINCH_COMPONENT(ComputerStrengthChoice, engine::Component)
  public:
    std::vector<engine::Object*> buttons; // scene objects, alive as long as this row
    engine::Color chosenColor{0.106f, 0.137f, 0.251f, 1};
    engine::Color normalColor{1, 1, 1, 1};
    engine::Color chosenTextColor{1, 1, 1, 1};
    engine::Color normalTextColor{0.106f, 0.137f, 0.251f, 1};

    void Start() override;
    // 0 Random, 1 Easy, 2 Normal, 3 Hard: stores the choice and shows it. Any other value is
    // refused with a log line.
    void Choose(int value);

    ComputerStrength Shown() const { return shown; }

  private:
    void Show(ComputerStrength s);
    ComputerStrength shown = ComputerStrength::Random;
};

void RegisterComputerStrength(engine::Registry& registry);

} // namespace game
