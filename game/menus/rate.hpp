#pragma once
// The rate prompt of the main menu. A star press lights the stars up to the one pressed,
// opens the game's store page for this platform (or, where the scene sets none, thanks the
// player and opens nothing), closes the prompt and remembers for good that the player has
// answered; "no thanks" only remembers the answer and closes it. The main menu fills the two
// shared counters when it starts, to decide whether the prompt is due.
//
// Sits on the prompt's own object ("PopUps/PopUpRate"), whose animation controller has the
// state "Open"; the stars are found at "PopUpRate/AnimationHolder/Body/ContentHolder/
// StarsHolder/StarBG<i>/Star<i>", the menu manager on "Canvas".
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Object;
class Registry;
} // namespace engine

namespace game {

class Rate : public engine::Component {
    FLINCH_COMPONENT(Rate, engine::Component)
  private:
    // The address a rating opens, chosen by the platform when the component starts; empty
    // where the scene sets none.
    std::string rateURL;

  public:
    // The game's page in each store, set by the scene author; only http and https addresses
    // leave the game. Android and iOS serve their phones' browsers too; rateUrlWeb is for
    // browsers elsewhere and the desktop build. Windows Phone has no store any more: kept for
    // old scenes, nothing opens it.
    std::string rateUrlAndroid;
    std::string rateUrlIOS;
    std::string rateUrlWinPhone;
    std::string rateUrlWinStore;
    std::string rateUrlMAC;
    std::string rateUrlWeb;

    // The rate counter as the main menu last read it.
    inline static int appStartedNumber = 0;
    // 0: the player has not answered the prompt; 1: rated or declined.
    inline static int alreadyRated = 0;

  private:
    bool rateClicked = false; // a star press on this prompt already counted

  public:
    // Fires once before the first frame step.
    void Start() override;

    // Star `number` (1 to 5) was pressed; only the first press on this prompt counts.
    void RateClicked(int number);
    void NoThanks();
    // Closes the pop-up `menu` through the main menu's manager.
    void HideRateMenu(engine::Object* menu);
    void ShowRateMenu();

    const std::string& RateUrl() const { return rateURL; }
    // The scene's address for a platform (engine::Engine::platform); empty when it has none.
    const std::string& UrlFor(const std::string& platform) const;
    bool Clicked() const { return rateClicked; }

    // Back to the values the process starts with (tests).
    static void ResetStatics() {
        appStartedNumber = 0;
        alreadyRated = 0;
    }

  private:
    friend void RegisterRate(engine::Registry& registry);

    engine::Routine ActivateStars(int number);
    void StoreAnswer();
};

void RegisterRate(engine::Registry& registry);

} // namespace game
