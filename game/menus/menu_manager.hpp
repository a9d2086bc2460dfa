#pragma once
// The per-scene controller of the interface panels: keeps one menu panel open at a time,
// opens pop-ups over it and closes them after their closing animation had time to play,
// fills the message pop-up, starts scene changes from buttons, sets the match mode before
// hand selection and switches all sound from the menu's sound button. When the main menu
// starts it also decides whether the rate prompt is due.
//
// In the main scene it sits on "Canvas"; the match controller and the rate prompt call it
// directly, the scenes' buttons and animation events by operation name.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"

namespace engine {
class Registry;
}

namespace game {

class Menu;

class MenuManager : public engine::Component {
    FLINCH_COMPONENT(MenuManager, engine::Component)
  public:
    // The one panel kept open; the scene sets the panel that opens first.
    Menu* currentMenu = nullptr;

  private:
    Menu* currentPopUpMenu = nullptr; // the pop-up opened last; kept after it closes

  public:
    // Deactivated when the scene starts: pop-ups and panels that must not show at first.
    std::vector<engine::Object*> disabledObjects;

  private:
    engine::Object* ratePopUp = nullptr; // "PopUps/PopUpRate", main scene only

  public:
    // The menu's sound button; its child "SoundOffImage" shows while sound is off.
    engine::Object* soundButton = nullptr;
    // From a pop-up opening until a pop-up finishes hiding.
    bool popupOpened = false;
    engine::Object* videoNotAvailablePopup = nullptr;

    // Scene start: music, curtain, first panels, and in the main menu the rate check.
    void Start() override;
    // Opens the rate prompt once the daily reward that came first has gone.
    void Update() override;

    void ShowMenu(engine::Object* menu);
    void CloseMenu(engine::Object* menu);
    void ShowPopUpMenu(engine::Object* menu);
    // Starts the HidePopUp routine for `menu` and returns at once.
    void ClosePopUpMenu(engine::Object* menu);
    void EnableObject(engine::Object* gameObject);
    void DisableObject(engine::Object* gameObject);
    void LoadScene(std::string levelName);
    void LoadSceneAsync(std::string levelName);
    void ShowMessage(std::string message);

    // The message pop-up "PopUps/PopUpMessage" below this object; texts are set header first,
    // then the pop-up opens (the *TitleText forms only set the header and open nothing).
    void ShowPopUpMessage(std::string messageTitleText, std::string messageText);
    void ShowPopUpMessageTitleText(std::string messageTitleText);
    void ShowPopUpMessageCustomMessageText(std::string messageText);
    void ShowPopUpDialog(std::string dialogTitleText, std::string dialogMessageText);
    void ShowPopUpDialogTitleText(std::string dialogTitleText);
    void ShowPopUpDialogCustomMessageText(std::string dialogMessageText);

    void StartLoading();
    void TwoPlayersPlayButtonClicked();
    void SinglePlayerPlayButtonClicked();
    void BackToMainMenu();
    void PlayButtonClickSound();
    void ToggleSound();
    void ShopVideoNotAvailablePopup();

    // Read-only views for tests and callers that need to know.
    Menu* CurrentPopUpMenu() const { return currentPopUpMenu; }
    engine::Object* RatePopUp() const { return ratePopUp; }

  private:
    friend void RegisterMenuManager(engine::Registry& registry);

    engine::Routine HidePopUp(engine::Object* menu);
    void StartMainScene();
    void StartHandSelectionScene();
    void StartLevel();
    void CheckRate();
    void ShowRatePrompt();
    void ShowOffMark(bool shown); // "SoundOffImage" below the sound button
    void SetMessageTexts(const std::string* header, const std::string* message);

    // Hide routines still waiting, per pop-up, so that opening a pop-up again cancels its
    // pending hide instead of having it vanish under the player.
    struct PendingHide {
        engine::Object* popUp;
        engine::RoutineHandle handle;
    };
    std::vector<PendingHide> pendingHides;
    // The daily reward's panel while the rate prompt waits for it to go.
    engine::Ref<engine::Object> rateAfter;
    bool rateWaits = false;
};

void RegisterMenuManager(engine::Registry& registry);

} // namespace game
