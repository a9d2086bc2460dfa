// The choosing half of the hand carousel: a tap on an item either unlocks its hand or
// chooses it; once the players are ready the match starts behind the loading curtain.
#include "game/selection/select_element.hpp"

#include <algorithm>
#include <string>

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/ui/button.hpp"
#include "game/online/duel_lobby.hpp"
#include "game/selection/hand_prices.hpp"
#include "game/selection/scroll_rect_snap_controller.hpp"
#include "game/sound/sound_manager.hpp"
#include "game/state/global_variables.hpp"
#include "game/state/wallet.hpp"

namespace game {

namespace {

using namespace selection;

void PlayOn(engine::Object* holder, const char* path, const char* state) {
    if (!holder) {
        return;
    }
    engine::Object* o = holder->Find(path);
    auto* animator = o ? o->GetComponent<engine::Animator>() : nullptr;
    if (animator) {
        animator->Play(state);
    } else {
        engine::Log("'" + holder->Path() + "' has no Animator at '" + path + "' to play \"" +
                    state + "\" on");
    }
}

} // namespace

engine::Object* ScrollRectSnapController::OtherCarousel(const char* path) const {
    engine::Object* o = GetEngine().Find(path);
    if (!o) {
        engine::Log(std::string("Hand selection: the scene has no active '") + path + "'");
    }
    return o;
}

void ScrollRectSnapController::SelectElement(int index) {
    GlobalVariables* globals = GlobalVariables::globalVariables.Get();
    if (!globals) {
        engine::Log("ScrollRectSnapController: no GlobalVariables holder; hand " +
                    std::to_string(index) + " can be neither chosen nor unlocked");
        return;
    }
    if (globals->IsLocked(index)) {
        // The centred item is the one the finger is on: the carousel lets only it be tapped.
        engine::Object* centred = nullptr;
        if (currentElement >= 0 && currentElement < static_cast<int>(listOfElements.size())) {
            centred = listOfElements[static_cast<size_t>(currentElement)];
        }
        PlayOn(centred, selection::LockAnimatorPath, "LockedHandClicked");
        PlaySound(&SoundManager::buttonClick);
        // A locked hand is bought with coins: enough of them unlock it at once, too few
        // leave it locked and the card says how many more it takes.
        engine::SettingsStore* store = GetEngine().Settings();
        const int price = globals->PriceOf(index);
        const int coins = Wallet::Coins(store);
        const std::string what = "hand " + std::to_string(index);
        if (!Wallet::Spend(store, price, what)) {
            if (GetEngine().Tracing()) {
                GetEngine().Trace("coins " + std::to_string(coins) + " short of " +
                                  std::to_string(price) + " for " + what);
            }
            selection::ShowHandShortfall(centred, price - coins);
            return;
        }
        if (GetEngine().Tracing()) {
            GetEngine().Trace(Wallet::TraceLine(-price, coins - price, what));
        }
        GlobalVariables::objectForUnlocking = centred;
        GlobalVariables::unlockingObjectIndex = index;
        GlobalVariables::unlockingObjectScrollRectIndex = currentElement;
        VideoRewarded();
        selection::ShowAllHandPrices(GetEngine(), *globals);
        return;
    }

    if (GlobalVariables::aiMatch) {
        if (playerReady) {
            return;
        }
        GlobalVariables::player1HandIndex = index;
        playerReady = true;
        GlideToHand(index);
        PlayReadyMark("PlayerReady");
        PlaySound(&SoundManager::handSelected);
        if (online::DuelLobby::pending.Wanted()) {
            // An online duel: the friend picks their own hand on their own device; back to
            // the menu, whose Online pop-up connects with this one.
            online::DuelLobby::pending.hand = index;
            StartRoutine("LoadLevelSceneAsynchronously");
            return;
        }
        const int hands = static_cast<int>(globals->hands.size());
        // Any hand may come up for the computer: a locked one, or the player's own.
        GlobalVariables::player2HandIndex = GetEngine().GetRandom().Range(0, hands);
        StartRoutine("LoadLevelSceneAsynchronously");
        return;
    }

    if (player != 1 && player != 2) {
        return;
    }
    if (playerReady) {
        return;
    }
    (player == 1 ? GlobalVariables::player1HandIndex : GlobalVariables::player2HandIndex) = index;
    playerReady = true;
    GlideToHand(index);
    PlayReadyMark("PlayerReady");
    PlaySound(&SoundManager::handSelected);
    engine::Object* other = OtherCarousel(player == 1 ? Player2ContentPath : Player1ContentPath);
    auto* otherCarousel = other ? other->GetComponent<ScrollRectSnapController>() : nullptr;
    if (other && !otherCarousel) {
        engine::Log("'" + other->Path() + "' has no ScrollRectSnapController");
    }
    if (otherCarousel && otherCarousel->playerReady) {
        StartRoutine("LoadLevelSceneAsynchronously");
    }
}

void ScrollRectSnapController::VideoRewarded() {
    engine::Log("REWARDED ");
    engine::Object* unlocked = GlobalVariables::objectForUnlocking.Get();
    if (!unlocked) {
        return;
    }
    const int index = GlobalVariables::unlockingObjectIndex;
    if (GlobalVariables* globals = GlobalVariables::globalVariables.Get()) {
        std::vector<int>& locked = globals->lockedHandsIndices;
        auto found = std::find(locked.begin(), locked.end(), index);
        if (found != locked.end()) {
            locked.erase(found);
        }
    } else {
        engine::Log("VideoRewarded: no GlobalVariables holder; hand " + std::to_string(index) +
                    " stays locked in this run");
    }

    PlayOn(unlocked, selection::LockAnimatorPath, "UnlockHand");

    // The same hand stands at the same place on the other player's carousel.
    engine::Object* content = unlocked->Parent();
    engine::Object* view = content ? content->Parent() : nullptr;
    const std::string g = view ? view->Name() : std::string();
    const char* mirror = nullptr;
    if (!GlobalVariables::aiMatch && g.find("Player1") != std::string::npos) {
        mirror = Player2ContentPath;
    } else if (g.find("Player2") != std::string::npos) {
        mirror = Player1ContentPath;
    }
    if (mirror) {
        if (engine::Object* other = OtherCarousel(mirror)) {
            engine::Object* twin = other->Child(GlobalVariables::unlockingObjectScrollRectIndex);
            if (twin) {
                PlayOn(twin, selection::LockAnimatorPath, "UnlockHand");
            } else {
                engine::Log("'" + other->Path() + "' has no item at position " +
                            std::to_string(GlobalVariables::unlockingObjectScrollRectIndex));
            }
        }
    }

    if (engine::SettingsStore* store = GetEngine().Settings()) {
        GlobalVariables::AppendUnlockedHand(*store, index);
    } else {
        engine::Log("VideoRewarded: the engine has no settings store; hand " +
                    std::to_string(index) + " is unlocked for this run only");
    }
}

engine::Routine ScrollRectSnapController::LoadLevelSceneAsynchronously() {
    engine::Engine& engine = GetEngine();
    engine::Object* canvas = engine.Find(CanvasPath);
    engine::Object* blocker = canvas ? canvas->Find(ClickBlockerPath) : nullptr;
    if (blocker) {
        blocker->SetActive(true);
    } else {
        engine::Log("Hand selection: the scene has no 'Canvas/ClickBlocker' to hold taps off "
                    "while the match loads");
    }
    co_await engine::Wait(ReadyShowWait);

    // An online duel is played from the menu's Online pop-up, not in this game's "Level".
    levelLoad =
        engine.LoadSceneAsync(online::DuelLobby::pending.Wanted() ? MainSceneName : LevelSceneName);
    levelLoad->allowSceneActivation = false;
    GlobalVariables::playLoadingDepart = true;
    engine::Object* curtain = engine.Find(CurtainPath);
    auto* animator = curtain ? curtain->GetComponent<engine::Animator>() : nullptr;
    if (animator) {
        animator->Play("LoadingArrive");
    } else {
        engine::Log(std::string("Hand selection: the scene has no Animator at '") + CurtainPath +
                    "' to close the loading curtain with");
    }
    PlaySound(&SoundManager::loadingArrive);
    co_await engine::Wait(CurtainCloseWait);

    levelLoad->allowSceneActivation = true;
    co_await engine::WaitUntilDone(levelLoad);
    if (levelLoad->failed) {
        // The engine said why. Open the curtain again so that the players are not stuck
        // behind it, and let this player choose again.
        GlobalVariables::playLoadingDepart = false;
        playerReady = false;
        PlayReadyMark("PlayerNotReady");
        if (animator) {
            animator->Play("LoadingDepart");
        }
        if (blocker) {
            blocker->SetActive(false);
        }
    }
}

void ScrollRectSnapController::PressCurrentElement() {
    if (currentElement < 0 || currentElement >= static_cast<int>(listOfElements.size())) {
        return;
    }
    engine::Object* item = listOfElements[static_cast<size_t>(currentElement)];
    engine::Object* select = item->Find("SelectElementButton");
    if (auto* button = select ? select->GetComponent<engine::Button>() : nullptr) {
        button->Press();
    }
}

} // namespace game
