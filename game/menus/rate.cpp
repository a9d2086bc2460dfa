/*
 * Turns an answer to the rate prompt into a saved flag, lit stars, a store page or a thank-you,
 * and a request to close the prompt. Start picks the address once; a star press then saves the
 * answer and starts a routine that does the visible work over several frames, while declining
 * skips that routine. Both close the prompt through HideRateMenu, which needs a MenuManager on the
 * canvas object. Scene objects or services that cannot be found are logged rather than treated as
 * fatal.
 */
#include "game/menus/rate.hpp"

#include <cmath>

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/menus/menu_manager.hpp"
#include "game/sound/sound_manager.hpp"

namespace game {

namespace {

// Saved answers live under this key, so changing the string would make the game lose sight of
// those stored by earlier runs.
constexpr const char* AlreadyRatedKey = "alreadyRated";
constexpr const char* PromptPath = "PopUpRate";
constexpr const char* StarPathStart =
    "PopUpRate/AnimationHolder/Body/ContentHolder/StarsHolder/StarBG";
constexpr const char* MenuManagerPath = "Canvas";
constexpr const char* MessagePath = "PopUpRate/AnimationHolder/Body/ContentHolder/TextMessage";
constexpr const char* ThanksText = "Thank you for rating Flinch!";
constexpr int StarCount = 5;
// The prompt stays a moment after the store page opened, so the lit stars are seen.
constexpr float StarsShownWait = 0.5f;
constexpr float AfterHideWait = 0.5f;

void ClickSound() {
    if (SoundManager* sound = SoundManager::Instance()) {
        sound->Play_ButtonClick();
    } else {
        engine::Log("Rate: no SoundManager in the loaded scenes for the button click");
    }
}

} // namespace

void Rate::Start() {
    rateURL = UrlFor(GetEngine().platform);
}

// The match is exact and case-sensitive: "linux" gives rateUrlWeb, "Linux" gives an empty text.
// The result is a reference to a member of this component or to the static below, which outlives
// the call so that an unknown platform does not yield a dangling reference.
const std::string& Rate::UrlFor(const std::string& platform) const {
    static const std::string none;
    if (platform == "android") {
        return rateUrlAndroid;
    }
    if (platform == "ios") {
        return rateUrlIOS;
    }
    if (platform == "windows") {
        return rateUrlWinStore;
    }
    if (platform == "mac") {
        return rateUrlMAC;
    }
    if (platform == "web" || platform == "linux") {
        return rateUrlWeb;
    }
    return none;
}

// The shared flag is set before the store is looked up, so the answer holds in memory even when
// there is nowhere to save it.
void Rate::StoreAnswer() {
    alreadyRated = 1;
    if (engine::SettingsStore* store = GetEngine().Settings()) {
        store->SetInt(AlreadyRatedKey, 1);
        store->Save();
    } else {
        engine::Log("Rate: the engine has no settings store; the answer is not saved");
    }
}

// The answer is saved before the routine starts, so it is kept even if the routine never gets to
// its end. rateClicked drops later presses, which would otherwise start a second routine.
void Rate::RateClicked(int number) {
    if (rateClicked) {
        return;
    }
    ClickSound();
    StoreAnswer();
    rateClicked = true;
    StartRoutine("ActivateStars", engine::Value(number));
}

engine::Routine Rate::ActivateStars(int number) {
    if (number >= 1 && number <= StarCount) {
        for (int i = 1; i <= number; ++i) {
            const std::string n = std::to_string(i);
            // For number 3 the loop lights StarBG1/Star1, StarBG2/Star2 and StarBG3/Star3; a
            // missing star is logged and the others still light.
            const std::string path = StarPathStart + n + "/Star" + n;
            engine::Object* star = GetEngine().Find(path);
            engine::Image* image = star ? star->GetComponent<engine::Image>() : nullptr;
            if (image) {
                image->SetEnabled(true);
            } else {
                engine::Log("Rate: the scene has no star Image at '" + path + "'");
            }
        }
        if (rateURL.empty()) {
            // No store page here: the prompt thanks the player while the stars show.
            engine::Object* message = GetEngine().Find(MessagePath);
            engine::Text* text = message ? message->GetComponent<engine::Text>() : nullptr;
            if (text) {
                text->SetText(ThanksText);
            } else {
                engine::Log(std::string("Rate: the scene has no Text at '") + MessagePath +
                            "' to thank the player with");
            }
        } else if (GetEngine().openUrl) {
            GetEngine().openUrl(rateURL);
        } else {
            engine::Log("Rate: this platform cannot open addresses; not opening " + rateURL);
        }
        co_await engine::Wait(StarsShownWait);
        HideRateMenu(GetEngine().Find(PromptPath));
        co_await engine::Wait(AfterHideWait);
        co_await engine::NextFrame();
    } else {
        co_await engine::NextFrame();
    }
    StoreAnswer();
}

// ClosePopUpMenu only starts the closing and returns at once, so the prompt may still be visible
// when this returns.
void Rate::HideRateMenu(engine::Object* menu) {
    ClickSound();
    engine::Object* canvas = GetEngine().Find(MenuManagerPath);
    MenuManager* menus = canvas ? canvas->GetComponent<MenuManager>() : nullptr;
    if (!menus) {
        engine::Log(std::string("Rate: no MenuManager at '") + MenuManagerPath +
                    "' to close the prompt with");
        return;
    }
    menus->ClosePopUpMenu(menu);
}

void Rate::NoThanks() {
    ClickSound();
    StoreAnswer();
    HideRateMenu(GetEngine().Find(PromptPath));
}

void Rate::ShowRateMenu() {
    if (auto* animator = GetObject()->GetComponent<engine::Animator>()) {
        animator->Play("Open", -1, -INFINITY);
    } else {
        engine::Log("Rate at '" + GetObject()->Path() + "' has no Animator to open with");
    }
}

// RateClicked starts its routine by the text "ActivateStars", so renaming it here means renaming
// it there too. rateURL is not offered as a field, since Start overwrites it.
void RegisterRate(engine::Registry& registry) {
    registry.Register<Rate>("Rate")
        .Field("rateUrlAndroid", &Rate::rateUrlAndroid)
        .Field("rateUrlIOS", &Rate::rateUrlIOS)
        .Field("rateUrlWinPhone", &Rate::rateUrlWinPhone)
        .Field("rateUrlWinStore", &Rate::rateUrlWinStore)
        .Field("rateUrlMAC", &Rate::rateUrlMAC)
        .Field("rateUrlWeb", &Rate::rateUrlWeb)
        .Op("RateClicked", &Rate::RateClicked)
        .Op("NoThanks", &Rate::NoThanks)
        .Op("HideRateMenu", &Rate::HideRateMenu)
        .Op("ShowRateMenu", &Rate::ShowRateMenu)
        .Routine("ActivateStars", &Rate::ActivateStars);
}

} // namespace game
