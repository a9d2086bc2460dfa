#pragma once
// The main menu's Online pop-up ("PopUpOnline"): a duel against a friend on their own device.
//
//   Choice  "Create a duel" or "Join a duel".
//   Join    the friend's room code, typed on a keypad of the characters a code holds (made
//           here from the code's alphabet, for touch screens) or on a keyboard, with a delete
//           key and a Join button that takes a whole code only.
//   Create  the room's code, big, while the friend is awaited; in the browser also the link
//           that joins it and that link's QR code.
//
// Create and Join first go to the hand selection, as a match against the computer does (one
// carousel, no computer); once the hand is picked the menu comes back with this pop-up on the
// same pane and connects. What the relay refuses (a wrong code, an ended duel, a full server,
// another version) and a relay that cannot be reached are said here in words, and the pop-up
// stays usable: the code can be mended and joined again, a room made again, or the pop-up
// closed (its Close button, Escape, a phone's Back), which leaves any room being made. Once
// the friend is there the duel is handed to whoever runs the frame loop.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/scene/registry.hpp"
#include "game/online/duel_code_entry.hpp"

namespace engine {
class Button;
class Registry;
class Text;
} // namespace engine

namespace game {

class MenuManager;
class QrImage;

class DuelMenu : public engine::Component {
    FLINCH_COMPONENT(DuelMenu, engine::Component)
  public:
    ~DuelMenu() override;

    MenuManager* menus = nullptr; // opens and closes this pop-up
    engine::Object* choice = nullptr;
    engine::Object* create = nullptr;
    engine::Object* join = nullptr;
    engine::Text* createCaption = nullptr; // Create: above the code
    engine::Text* roomCode = nullptr;      // Create: the code, big
    engine::Text* createStatus = nullptr;  // Create: what the duel waits for, or why it stopped
    engine::Text* link = nullptr;          // Create: the link that joins (the browser only)
    QrImage* qr = nullptr;                 // Create: that link's QR code (the browser only)
    engine::Object* howTo = nullptr;       // Create: how the friend joins, where there is no link
    engine::Object* tryAgain = nullptr;    // Create: shown once making the room failed
    engine::Text* entry = nullptr;         // Join: the code as typed so far
    engine::Text* joinStatus = nullptr;    // Join: joining, or the refusal in words
    engine::Object* keypad = nullptr;      // Join: the keys are made in it, one per character
    engine::TemplateRef key;               // the key template
    engine::Object* deleteKey = nullptr;   // Join: placed after the character keys
    engine::Button* joinButton = nullptr;  // Join: pressable once the code is whole

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The menu's ONLINE button: the pop-up on its first pane.
    void Open();
    // Close, Escape, Back: leaves a room being made and puts the pop-up away.
    void Close();
    // "Create a duel": to the hand choice, then a room.
    void CreateDuel();
    // "Join a duel": the code pane.
    void ShowJoin();
    // One keypad key (a character of the code) or "Delete".
    void Type(std::string key);
    // The Join button: with a whole code, to the hand choice (or, when the hand is already
    // picked, straight to the relay again).
    void JoinDuel();
    // After a room could not be made: make one again with the hand already picked.
    void TryAgain();
    // The main menu has started (MenuManager): back from the hand choice, the pop-up opens
    // on the pane it was left on and connects; a link that joins (--join, `?join=CODE`)
    // opens the Join pane with its code.
    void Resume();

    // For the tests and the page's own hooks.
    const online::DuelCodeEntry& Entry() const { return code; }
    bool Connecting() const;
    std::string Pane() const; // "choice", "create", "join" or "" when closed

  private:
    friend void RegisterDuelMenu(engine::Registry& registry);
    struct Pairing;

    void ShowPane(engine::Object* pane);
    void BuildKeypad();
    void ShowEntry();
    void TypeFromKeyboard();
    void PickHand();
    void Connect();
    void StepPairing();
    void Failed(const std::string& words);
    void EndPairing();

    online::DuelCodeEntry code;
    std::unique_ptr<Pairing> pairing;
    bool keypadBuilt = false;
    uint64_t paneShownAt = 0; // the frame: a key that opened a pane types nothing in it
    int hand = -1;            // picked for this visit of the menu
};

// On the hand selection's one-player panel: while an online duel is being asked for, the
// panel says so and hides what is about the computer (its strength row).
class DuelHandPanel : public engine::Component {
    FLINCH_COMPONENT(DuelHandPanel, engine::Component)
  public:
    std::vector<engine::Object*> computerOnly;
    engine::Text* subtitle = nullptr;
    std::string onlineSubtitle = "your hand for the online duel";

    void Awake() override;
};

void RegisterDuelMenu(engine::Registry& registry);

} // namespace game
