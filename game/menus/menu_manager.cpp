/*
 * Runs the menus of a scene: it prepares the scene by name, shows one current menu at a time and
 * opens pop-ups over it. Start lets the scene's own step adjust currentMenu and disabledObjects,
 * then deactivates the listed objects, opens the first menu and, in the main scene, checks the
 * rate prompt and resumes an online duel. Menus swap at once, while a closing pop-up stays active
 * until its routine has waited for the animation; pendingHides remembers those routines so that
 * reopening can stop them. Most of the other methods are operations that scene events call by
 * name.
 */
#include "game/menus/menu_manager.hpp"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/text.hpp"
#include "game/menus/daily_rewards.hpp"
#include "game/menus/duel_menu.hpp"
#include "game/menus/menu.hpp"
#include "game/menus/rate.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"

namespace game {

namespace {

// Compared with the active scene's name in Start and passed to LoadScene, so they must match the
// scene names exactly.
constexpr const char* MainSceneName = "MainScene";
constexpr const char* HandSelectionSceneName = "HandSelectionScene";
constexpr const char* LevelSceneName = "Level";
constexpr const char* MapSceneName = "MapScene";

// This path and the curtain's are looked up in the whole scene. The message, loading and online
// paths are looked up from this component's own object, and the sound mark from the sound button.
constexpr const char* RatePopUpPath = "PopUps/PopUpRate";
constexpr const char* SoundOffImagePath = "SoundOffImage";
constexpr const char* CurtainPath = "LoadingHolder/AnimationHolder";
constexpr const char* MessagePopUpPath = "PopUps/PopUpMessage";
constexpr const char* MessageHeaderPath =
    "PopUps/PopUpMessage/AnimationHolder/Body/HeaderHolder/TextHeader";
constexpr const char* MessageTextPath =
    "PopUps/PopUpMessage/AnimationHolder/Body/ContentHolder/TextBG/TextMessage";
constexpr const char* LoadingMenuPath = "LoadingMenu";
constexpr const char* LoadingMenuAnimatorPath = "LoadingMenu/AnimationHolder";
constexpr const char* OnlinePopUpPath = "PopUps/PopUpOnline";

constexpr const char* AlreadyRatedKey = "alreadyRated";
constexpr const char* AppStartedNumberKey = "appStartedNumber";

// Long enough for every pop-up's closing animation.
constexpr float PopUpHideWait = 1.2f;
// The rate prompt comes back once the counter has passed this.
constexpr int RatePromptAfterStarts = 5;

// Returns null after logging what needed the sound, so each caller checks the result and carries
// on silently without a manager.
SoundManager* Sound(const char* what) {
    SoundManager* m = SoundManager::Instance();
    if (!m) {
        engine::Log(std::string("MenuManager: ") + what +
                    " needs a SoundManager in the loaded scenes; there is none");
    }
    return m;
}

// Gives null for a missing panel as well as for one without a Menu, with a different log line for
// each, so callers need a single check.
Menu* MenuOf(engine::Object* panel, const char* what) {
    if (!panel) {
        engine::Log(std::string("MenuManager: ") + what + " was given no panel");
        return nullptr;
    }
    Menu* menu = panel->GetComponent<Menu>();
    if (!menu) {
        engine::Log(std::string("MenuManager: ") + what + " was given '" + panel->Path() +
                    "', which has no Menu; give every menu and pop-up panel one");
    }
    return menu;
}

} // namespace

// The order matters: the hand selection may swap currentMenu with an entry of disabledObjects, so
// it has to run before that list is deactivated and before the current menu is shown.
void MenuManager::Start() {
    const std::string& scene = GetEngine().ActiveSceneName();
    if (scene == MainSceneName) {
        StartMainScene();
    } else if (scene == HandSelectionSceneName) {
        StartHandSelectionScene();
    } else if (scene == LevelSceneName) {
        StartLevel();
    }
    for (engine::Object* o : disabledObjects) {
        if (o) {
            o->SetActive(false);
        }
    }
    // The one case left out is the map scene with an empty list, which opens no first menu and
    // logs nothing about it.
    if (!disabledObjects.empty() || scene != MapSceneName) {
        if (currentMenu) {
            // Here ShowMenu gets the panel that is already current, so it is closed and
            // deactivated first and then opened, which leaves it active whatever state the scene
            // file gave it.
            ShowMenu(currentMenu->GetObject());
        } else {
            engine::Log("MenuManager at '" + GetObject()->Path() +
                        "': currentMenu is not set; set it to the panel that opens first");
        }
    }
    if (scene == MainSceneName) {
        // Runs before Resume, so if both open a pop-up in this start, the duel's is opened last
        // and lies on top.
        CheckRate();
        // Back from the hand choice of an online duel, or sent by a link that joins one.
        engine::Object* online = GetObject()->Find(OnlinePopUpPath);
        if (DuelMenu* duel = online ? online->GetComponent<DuelMenu>() : nullptr) {
            duel->Resume();
        }
    }
}

void MenuManager::StartMainScene() {
    // Looked up before the pop-ups are deactivated: the whole-scene look-up sees active
    // objects only.
    ratePopUp = GetEngine().Find(RatePopUpPath);
    if (SoundManager* sound = Sound("the menu music")) {
        sound->Play_MenuMusic(); // only while music is switched on
        if (sound->gameplayMusic && sound->gameplayMusic->IsPlaying()) {
            sound->gameplayMusic->Stop();
        }
    }
    // Checked here because ShowOffMark would log an unset button, and a scene without one is
    // accepted at start-up.
    if (soundButton) {
        ShowOffMark(SoundManager::AllOff());
    }
    if (GlobalVariables::playLoadingDepart) {
        engine::Object* curtain = GetEngine().Find(CurtainPath);
        engine::Animator* animator = curtain ? curtain->GetComponent<engine::Animator>() : nullptr;
        if (animator) {
            animator->Play("LoadingDepart");
        } else {
            engine::Log(std::string("MenuManager: the scene has no Animator at '") + CurtainPath +
                        "' to open the loading curtain with");
        }
        if (SoundManager* sound = Sound("the curtain's departure")) {
            sound->Play_Sound(sound->loadingDepart);
        }
        // The flag asks for one curtain opening and is used up here even if the animator is
        // missing, so it does not carry over to the next visit.
        GlobalVariables::playLoadingDepart = false;
    }
}

// Makes the panel for the chosen mode the current one by looking for its name in disabledObjects.
// If the list does not hold it, for instance because it is already currentMenu, nothing is
// swapped.
void MenuManager::StartHandSelectionScene() {
    const bool aiMatch = GlobalVariables::aiMatch;
    const std::string wanted = aiMatch ? "HandSelectionPanel1Player" : "HandSelectionPanel2Players";
    if (aiMatch) {
        engine::Log(std::to_string(disabledObjects.size()));
    }
    for (size_t i = 0; i < disabledObjects.size(); ++i) {
        engine::Object* entry = disabledObjects[i];
        if (!entry) {
            continue;
        }
        engine::Log(entry->Name());
        if (entry->Name() != wanted) {
            continue;
        }
        Menu* chosen = MenuOf(entry, "the hand-selection panel");
        if (!chosen) {
            return;
        }
        // Swapped, so that the panel of the other mode is deactivated with the rest.
        disabledObjects[i] = currentMenu ? currentMenu->GetObject() : nullptr;
        currentMenu = chosen;
        return;
    }
}

void MenuManager::StartLevel() {
    if (SoundManager* sound = Sound("the match music")) {
        sound->Play_GameplayMusic(); // only while music is switched on
        if (sound->menuMusic && sound->menuMusic->IsPlaying()) {
            sound->menuMusic->Stop();
        }
    }
    if (soundButton) {
        ShowOffMark(SoundManager::AllOff());
    }
}

// Decides whether the rate prompt opens now, later or not at all. It reads the start counter
// without raising it, and any stored alreadyRated other than 0 ends the check.
void MenuManager::CheckRate() {
    engine::SettingsStore* store = GetEngine().Settings();
    if (!store) {
        engine::Log(
            "MenuManager: the engine has no settings store; the rate prompt is not checked");
        return;
    }
    Rate::alreadyRated = store->HasKey(AlreadyRatedKey) ? store->GetInt(AlreadyRatedKey) : 0;
    if (Rate::alreadyRated != 0) {
        return;
    }
    Rate::appStartedNumber = store->GetInt(AppStartedNumberKey);
    engine::Log("appStartedNumber " + std::to_string(Rate::appStartedNumber));
    // Strictly greater: a count of 5 does not prompt, a count of 6 does.
    if (Rate::appStartedNumber > RatePromptAfterStarts) {
        // The daily reward comes first: the prompt opens once its panel has gone, so the
        // two never stand on top of each other.
        if (auto* schedule = GetEngine().FindFirst<DailyRewardSchedule>()) {
            // Decide is asked instead of whether the panel is active, because the schedule's own
            // Start may not have opened the panel yet.
            if (schedule->Decide().due && schedule->panel) {
                // Kept as a Ref and not a plain pointer, since the panel may be destroyed while
                // Update waits for it.
                rateAfter = engine::Ref<engine::Object>(schedule->panel);
                rateWaits = true;
                return;
            }
        }
        ShowRatePrompt();
    }
}

void MenuManager::ShowRatePrompt() {
    if (engine::SettingsStore* store = GetEngine().Settings()) {
        // Resetting the counter when the prompt is shown, not when it is answered, means the count
        // has to climb to 6 again before the next one. Without a store the prompt still opens.
        Rate::appStartedNumber = 0;
        store->SetInt(AppStartedNumberKey, 0);
        store->Save();
    }
    ShowPopUpMenu(ratePopUp);
}

void MenuManager::Update() {
    if (!rateWaits) {
        return;
    }
    engine::Object* panel = rateAfter.Get();
    // Waits while the reward panel is active. A panel that was destroyed gives null and counts as
    // gone, so the prompt is not held back for good.
    if (panel && panel->ActiveSelf()) {
        return;
    }
    // Cleared first so that the prompt opens once and later frames return at the top.
    rateWaits = false;
    ShowRatePrompt();
}

void MenuManager::ShowOffMark(bool shown) {
    if (!soundButton) {
        engine::Log("MenuManager at '" + GetObject()->Path() +
                    "': soundButton is not set; set it to the menu's sound button");
        return;
    }
    if (engine::Object* mark = soundButton->Find(SoundOffImagePath)) {
        mark->SetActive(shown);
    } else {
        engine::Log("MenuManager: the sound button '" + soundButton->Path() + "' has no child '" +
                    SoundOffImagePath + "' to show the off mark with");
    }
}

void MenuManager::ShowMenu(engine::Object* menu) {
    Menu* next = MenuOf(menu, "ShowMenu");
    // Checked before the current menu is touched: a wrong argument leaves the open menu as it was
    // instead of an empty screen.
    if (!next) {
        return;
    }
    if (currentMenu) {
        currentMenu->SetIsOpen(false);
        // The old menu disappears in the same call, with no wait for a closing animation as
        // HidePopUp has.
        currentMenu->GetObject()->SetActive(false);
    }
    currentMenu = next;
    menu->SetActive(true);
    currentMenu->SetIsOpen(true);
}

// A panel without a Menu is logged but still deactivated. currentMenu is not changed, so after
// closing the current menu the next ShowMenu closes it once more.
void MenuManager::CloseMenu(engine::Object* menu) {
    if (!menu) {
        return;
    }
    if (Menu* panel = MenuOf(menu, "CloseMenu")) {
        panel->SetIsOpen(false);
    }
    menu->SetActive(false);
}

void MenuManager::ShowPopUpMenu(engine::Object* menu) {
    Menu* popUp = MenuOf(menu, "ShowPopUpMenu");
    if (!popUp) {
        return;
    }
    // A pop-up opened again while an earlier close still waits stays open: the waiting
    // close would otherwise take it away under the player (a paused match would be left
    // without its pause pop-up).
    pendingHides.erase(std::remove_if(pendingHides.begin(), pendingHides.end(),
                                      [&](const PendingHide& p) {
                                          if (p.popUp != menu) {
                                              // For other pop-ups this only drops entries whose
                                              // routine has finished, which keeps the list from
                                              // growing; closes that are still waiting stay in it.
                                              return !IsRunning(p.handle);
                                          }
                                          // Stopping the routine also skips its last lines, so it
                                          // can neither deactivate the pop-up nor reset
                                          // popupOpened after the pop-up is open again.
                                          StopRoutine(p.handle);
                                          return true;
                                      }),
                       pendingHides.end());
    if (SoundManager* sound = Sound("the pop-up's opening")) {
        sound->Play_Sound(sound->showPopup);
    }
    // The pop-up opened last is drawn over the others, so it is the one that a tap, a key
    // and Escape reach.
    menu->SetAsLastSibling();
    menu->SetActive(true);
    currentPopUpMenu = popUp;
    currentPopUpMenu->SetIsOpen(true);
    popupOpened = true;
}

void MenuManager::ClosePopUpMenu(engine::Object* menu) {
    if (!menu) {
        engine::Log("MenuManager: ClosePopUpMenu was given no pop-up");
        return;
    }
    // The routine is started by its registered name, so the "HidePopUp" entry in
    // RegisterMenuManager has to stay in step with this string.
    engine::RoutineHandle handle = StartRoutine("HidePopUp", engine::Value(menu));
    if (handle) {
        // Recorded so that ShowPopUpMenu can stop this close if the same pop-up is opened again
        // within the wait.
        pendingHides.push_back({menu, handle});
    }
}

engine::Routine MenuManager::HidePopUp(engine::Object* menu) {
    // The pop-up may go with its scene while the close waits.
    engine::Ref<engine::Object> popUp(menu);
    if (SoundManager* sound = Sound("the pop-up's closing")) {
        sound->Play_Sound(sound->hidePopup);
    }
    if (Menu* panel = MenuOf(menu, "ClosePopUpMenu")) {
        // Starts the closing animation; the object must stay active through the wait below or the
        // animation would not be seen.
        panel->SetIsOpen(false);
    }
    co_await engine::Wait(PopUpHideWait);
    popupOpened = false;
    // After the wait only the Ref may be used: the plain menu pointer could refer to an object
    // that went with its scene.
    if (engine::Object* o = popUp.Get()) {
        o->SetActive(false);
    }
}

void MenuManager::EnableObject(engine::Object* gameObject) {
    if (gameObject && !gameObject->ActiveSelf()) {
        gameObject->SetActive(true);
    }
}

void MenuManager::DisableObject(engine::Object* gameObject) {
    engine::Log("Disable Object");
    if (gameObject && gameObject->ActiveSelf()) {
        gameObject->SetActive(false);
    }
}

// The engine writes "Can't load scene: " with the reason when a load fails.
void MenuManager::LoadScene(std::string levelName) {
    if (levelName.empty()) {
        engine::Log("Can't load scene: Level name to set");
        return;
    }
    GetEngine().LoadScene(levelName);
}

void MenuManager::LoadSceneAsync(std::string levelName) {
    if (levelName.empty()) {
        engine::Log("Can't load scene: Level name to set");
        return;
    }
    GetEngine().LoadSceneAsync(levelName);
}

// Writes to the log and shows nothing on screen; the ShowPopUp methods below are the ones that
// open a pop-up.
void MenuManager::ShowMessage(std::string message) {
    engine::Log(message);
}

// A null pointer leaves that text as it is, while a pointer to an empty string clears it. This
// lets the header and the message be set in separate calls.
void MenuManager::SetMessageTexts(const std::string* header, const std::string* message) {
    auto set = [&](const char* path, const std::string* value) {
        if (!value) {
            return;
        }
        engine::Object* o = GetObject()->Find(path);
        engine::Text* text = o ? o->GetComponent<engine::Text>() : nullptr;
        if (text) {
            text->SetText(*value);
        } else {
            engine::Log("MenuManager at '" + GetObject()->Path() + "': no Text at '" + path +
                        "' for the message pop-up");
        }
    };
    set(MessageHeaderPath, header);
    set(MessageTextPath, message);
}

void MenuManager::ShowPopUpMessage(std::string messageTitleText, std::string messageText) {
    SetMessageTexts(&messageTitleText, &messageText);
    // If the pop-up is not found, ShowPopUpMenu receives null, logs it and opens nothing.
    ShowPopUpMenu(GetObject()->Find(MessagePopUpPath));
}

// Sets the header and does not open the pop-up. Call it before ShowPopUpMessageCustomMessageText,
// which fills in the message and opens it; in the other order the old header shows first.
void MenuManager::ShowPopUpMessageTitleText(std::string messageTitleText) {
    SetMessageTexts(&messageTitleText, nullptr);
}

void MenuManager::ShowPopUpMessageCustomMessageText(std::string messageText) {
    SetMessageTexts(nullptr, &messageText);
    ShowPopUpMenu(GetObject()->Find(MessagePopUpPath));
}

// The dialog methods use the same pop-up and the same two texts as the message methods, so a
// dialog replaces the words of a message that is still open.
void MenuManager::ShowPopUpDialog(std::string dialogTitleText, std::string dialogMessageText) {
    SetMessageTexts(&dialogTitleText, &dialogMessageText);
    ShowPopUpMenu(GetObject()->Find(MessagePopUpPath));
}

void MenuManager::ShowPopUpDialogTitleText(std::string dialogTitleText) {
    SetMessageTexts(&dialogTitleText, nullptr);
}

void MenuManager::ShowPopUpDialogCustomMessageText(std::string dialogMessageText) {
    SetMessageTexts(nullptr, &dialogMessageText);
    ShowPopUpMenu(GetObject()->Find(MessagePopUpPath));
}

void MenuManager::StartLoading() {
    engine::Object* loading = GetObject()->Find(LoadingMenuPath);
    engine::Object* holder = GetObject()->Find(LoadingMenuAnimatorPath);
    engine::Animator* animator = holder ? holder->GetComponent<engine::Animator>() : nullptr;
    // Both parts are checked before anything is shown, so the loading screen never comes up
    // without the animation that belongs to it.
    if (!loading || !animator) {
        engine::Log("MenuManager at '" + GetObject()->Path() + "': StartLoading needs '" +
                    LoadingMenuAnimatorPath + "' with an Animator below it");
        return;
    }
    // Activated before Play, so that the animation starts on an active object.
    loading->SetActive(true);
    animator->Play("Arriving", -1, -INFINITY);
}

void MenuManager::TwoPlayersPlayButtonClicked() {
    // Set before the load, because StartHandSelectionScene reads it to choose the panel.
    GlobalVariables::aiMatch = false;
    GetEngine().LoadScene(HandSelectionSceneName);
}

// DuelMenu::PickHand also comes through here, so an online duel chooses its hand with aiMatch set
// to true.
void MenuManager::SinglePlayerPlayButtonClicked() {
    GlobalVariables::aiMatch = true;
    GetEngine().LoadScene(HandSelectionSceneName);
}

void MenuManager::BackToMainMenu() {
    GetEngine().LoadScene(MainSceneName);
}

void MenuManager::PlayButtonClickSound() {
    if (SoundManager* sound = Sound("the button click")) {
        sound->Play_ButtonClick();
    }
}

void MenuManager::ToggleSound() {
    // Everything off, or back to the effects and music switches as they were.
    if (SoundManager* sound = Sound("the sound button")) {
        sound->ToggleAllSound();
    } else {
        // Without a manager both switches get the same value: 1 if everything was off, otherwise
        // 0. A setting with only one of them on is therefore not remembered on this path.
        const int next = SoundManager::AllOff() ? 1 : 0;
        SoundManager::soundOn = next;
        SoundManager::musicOn = next;
    }
    // Read again after the change, so the mark shows the new state.
    ShowOffMark(SoundManager::AllOff());
}

void MenuManager::ShopVideoNotAvailablePopup() {
    ShowPopUpMenu(videoNotAvailablePopup);
}

void RegisterMenuManager(engine::Registry& registry) {
    // Scene bindings use these names. ShowPopUpMessage and ShowPopUpDialog, which take two texts,
    // are not registered, so a scene event sets the title and the message with the two separate
    // operations.
    registry.Register<MenuManager>("MenuManager")
        .Field("currentMenu", &MenuManager::currentMenu)
        .Field("disabledObjects", &MenuManager::disabledObjects)
        .Field("soundButton", &MenuManager::soundButton)
        .Field("popupOpened", &MenuManager::popupOpened)
        .Field("videoNotAvailablePopup", &MenuManager::videoNotAvailablePopup)
        .Op("ShowMenu", &MenuManager::ShowMenu)
        .Op("CloseMenu", &MenuManager::CloseMenu)
        .Op("ShowPopUpMenu", &MenuManager::ShowPopUpMenu)
        .Op("ClosePopUpMenu", &MenuManager::ClosePopUpMenu)
        .Op("EnableObject", &MenuManager::EnableObject)
        .Op("DisableObject", &MenuManager::DisableObject)
        .Op("LoadScene", &MenuManager::LoadScene)
        .Op("LoadSceneAsync", &MenuManager::LoadSceneAsync)
        .Op("ShowMessage", &MenuManager::ShowMessage)
        .Op("ShowPopUpMessageTitleText", &MenuManager::ShowPopUpMessageTitleText)
        .Op("ShowPopUpMessageCustomMessageText", &MenuManager::ShowPopUpMessageCustomMessageText)
        .Op("ShowPopUpDialogTitleText", &MenuManager::ShowPopUpDialogTitleText)
        .Op("ShowPopUpDialogCustomMessageText", &MenuManager::ShowPopUpDialogCustomMessageText)
        .Op("StartLoading", &MenuManager::StartLoading)
        .Op("TwoPlayersPlayButtonClicked", &MenuManager::TwoPlayersPlayButtonClicked)
        .Op("SinglePlayerPlayButtonClicked", &MenuManager::SinglePlayerPlayButtonClicked)
        .Op("BackToMainMenu", &MenuManager::BackToMainMenu)
        .Op("PlayButtonClickSound", &MenuManager::PlayButtonClickSound)
        .Op("ToggleSound", &MenuManager::ToggleSound)
        .Op("ShopVideoNotAvailablePopup", &MenuManager::ShopVideoNotAvailablePopup)
        .Routine("HidePopUp", &MenuManager::HidePopUp);
}

} // namespace game
