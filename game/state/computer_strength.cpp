/*
 * Holds the choice of computer strength: its names, its stored form and the row of four buttons
 * that sets it. Choose saves a valid value and recolours the buttons, and ChosenComputerStrength
 * later reads the value back, unless the launch options name one. The stored number is the enum's
 * own value, 0 Random, 1 Easy, 2 Normal, 3 Hard, so changing the enum's order would change what
 * existing saves mean. Whatever cannot be read as one of these falls back to Random.
 */
#include "game/state/computer_strength.hpp"

#include <cctype>
#include <string>
#include <variant>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/flow/launch_options.hpp"

namespace game {

namespace {

// The order of the buttons from first to last, which is not the order of the values: Random is
// value 0 but has the last button.
constexpr ComputerStrength ButtonOrder[] = {ComputerStrength::Easy, ComputerStrength::Normal,
                                            ComputerStrength::Hard, ComputerStrength::Random};

bool IsStrength(int v) {
    return v >= 0 && v <= 3;
}

} // namespace

const char* ComputerStrengthName(ComputerStrength s) {
    switch (s) {
    case ComputerStrength::Easy:
        return "EASY";
    case ComputerStrength::Normal:
        return "NORMAL";
    case ComputerStrength::Hard:
        return "HARD";
    case ComputerStrength::Random:
        // Random shares the return below the switch, which also gives values outside the enum a
        // name.
        break;
    }
    return "RANDOM";
}

const char* DifficultyName(int difficulty) {
    if (difficulty < 0 || difficulty > 2) {
        return "";
    }
    // Difficulties count from 0 without Random, so they lie one below the strengths: 0 becomes 1,
    // "EASY", and 2 becomes 3, "HARD".
    return ComputerStrengthName(static_cast<ComputerStrength>(difficulty + 1));
}

// Compares the whole text without regard to case, so "Hard" and "HARD" both give value 3, while
// "hard " with a space fails. On failure `out` keeps its old value.
bool ParseComputerStrength(const std::string& text, ComputerStrength& out) {
    std::string lower;
    for (char c : text) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char can hold.
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (int v = 0; v <= 3; ++v) {
        const ComputerStrength s = static_cast<ComputerStrength>(v);
        std::string name = ComputerStrengthName(s);
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (lower == name) {
            out = s;
            return true;
        }
    }
    return false;
}

ComputerStrength LoadComputerStrength(const engine::SettingsStore& store) {
    auto it = store.Entries().find(ComputerStrengthKey);
    if (it == store.Entries().end()) {
        return ComputerStrength::Random;
    }
    // Tested before std::get<int>, which throws when the entry holds another type.
    if (!std::holds_alternative<int>(it->second)) {
        engine::Log(std::string("\"") + ComputerStrengthKey +
                    "\" holds text, not 0 to 3; the computer plays Random");
        return ComputerStrength::Random;
    }
    const int v = std::get<int>(it->second);
    if (!IsStrength(v)) {
        engine::Log(std::string("\"") + ComputerStrengthKey + "\" holds " + std::to_string(v) +
                    ", not 0 to 3; the computer plays Random");
        return ComputerStrength::Random;
    }
    return static_cast<ComputerStrength>(v);
}

void SaveComputerStrength(engine::SettingsStore& store, ComputerStrength s) {
    store.SetInt(ComputerStrengthKey, static_cast<int>(s));
    store.Save();
}

ComputerStrength ChosenComputerStrength(engine::Engine& engine) {
    const LaunchOptions& launch = LaunchOptions::Get();
    // A valid launch option wins over the saved choice and is not written to the store. A value
    // outside 0 to 3 is passed over and the store decides.
    if (launch.computerStrength >= 0 && IsStrength(launch.computerStrength)) {
        return static_cast<ComputerStrength>(launch.computerStrength);
    }
    engine::SettingsStore* store = engine.Settings();
    return store ? LoadComputerStrength(*store) : ComputerStrength::Random;
}

// The row of buttons --------------------------------------------------------------------------

void ComputerStrengthChoice::Start() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (buttons.size() != 4) {
        engine::Log("ComputerStrengthChoice at '" + GetObject()->Path() + "' has " +
                    std::to_string(buttons.size()) +
                    " buttons; give it four: Easy, Normal, Hard, Random");
    }
    // Marks the saved choice; a strength given by the launch options is not shown here.
    Show(store ? LoadComputerStrength(*store) : ComputerStrength::Random);
}

void ComputerStrengthChoice::Choose(int value) {
    if (!IsStrength(value)) {
        engine::Log("ComputerStrengthChoice: " + std::to_string(value) +
                    " is not a strength (0 Random, 1 Easy, 2 Normal, 3 Hard)");
        return;
    }
    const ComputerStrength s = static_cast<ComputerStrength>(value);
    if (engine::SettingsStore* store = GetEngine().Settings()) {
        SaveComputerStrength(*store, s);
    } else {
        engine::Log("ComputerStrengthChoice: no settings store; the choice lasts this run only");
    }
    Show(s);
}

void ComputerStrengthChoice::Show(ComputerStrength s) {
    shown = s;
    // The limit of 4 keeps the index inside ButtonOrder when a scene lists more buttons; with
    // fewer, the loop simply ends earlier.
    for (size_t i = 0; i < buttons.size() && i < 4; ++i) {
        engine::Object* button = buttons[i];
        if (!button) {
            continue;
        }
        const bool chosen = ButtonOrder[i] == s;
        if (auto* image = button->GetComponent<engine::Image>()) {
            image->color = chosen ? chosenColor : normalColor;
        }
        engine::Object* label = button->Find("Label");
        if (auto* text = label ? label->GetComponent<engine::Text>() : nullptr) {
            text->color = chosen ? chosenTextColor : normalTextColor;
        }
        // The key's badge turns light on the dark chosen button, so that it stays readable.
        engine::Object* hint = button->Find("KeyHint");
        if (auto* badge = hint ? hint->GetComponent<engine::Image>() : nullptr) {
            badge->color = chosen ? chosenTextColor : normalTextColor;
        }
        engine::Object* key = hint ? hint->Find("Key") : nullptr;
        if (auto* text = key ? key->GetComponent<engine::Text>() : nullptr) {
            // The key's text takes the button's own colour, so it contrasts with the badge in both
            // states.
            text->color = chosen ? chosenColor : normalColor;
        }
    }
    if (GetEngine().Tracing()) {
        GetEngine().Trace(std::string("computer strength ") + ComputerStrengthName(s));
    }
}

void RegisterComputerStrength(engine::Registry& registry) {
    registry.Register<ComputerStrengthChoice>("ComputerStrengthChoice")
        .Field("buttons", &ComputerStrengthChoice::buttons)
        .Field("chosenColor", &ComputerStrengthChoice::chosenColor)
        .Field("normalColor", &ComputerStrengthChoice::normalColor)
        .Field("chosenTextColor", &ComputerStrengthChoice::chosenTextColor)
        .Field("normalTextColor", &ComputerStrengthChoice::normalTextColor)
        .Op("Choose", &ComputerStrengthChoice::Choose);
}

} // namespace game
