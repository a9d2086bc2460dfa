/*
 * Takes an online duel from choosing a pane to a paired friend, then gives the duel away. Without
 * a picked hand, CreateDuel and JoinDuel leave a request in the static DuelLobby::pending and
 * change scene; Resume reads it back when the main menu starts again. Connect builds a Pairing,
 * which StepPairing advances on each Update. The pairing ends in Failed, which puts the reason on
 * the visible pane, in Close or OnDestroy, which leave the room, or in a hand-over to DuelHandoff
 * followed by Quit. While a pairing exists the code cannot be edited and no second one is started.
 */
#include "game/menus/duel_menu.hpp"

#include <chrono>
#include <cstdio>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/net/duel_session.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "game/flow/launch_options.hpp"
#include "game/menus/menu_manager.hpp"
#include "game/online/duel_handoff.hpp"
#include "game/online/duel_lobby.hpp"
#include "game/online/duel_screen.hpp"
#include "game/state/global_variables.hpp"
#include "game/ui/qr_image.hpp"

namespace game {

namespace {

using engine::net::DuelEnd;
using engine::net::DuelError;
using engine::net::DuelPhase;
using online::DuelLobby;
using online::DuelPlatform;

// Failed and JoinDuel turn a status text to ErrorColor; Connect turns it back to StatusColor
// before the next attempt, so progress is not shown in the colour of an old refusal.
const engine::Color StatusColor{0.106f, 0.137f, 0.251f, 1};
const engine::Color ErrorColor{0.851f, 0.310f, 0.341f, 1};

// Shared by two cases that look the same to the player: no link could be made at all (Connect),
// and a link that was lost before the duel began (EndWords).
constexpr const char* NoRelayWords =
    "Cannot reach the duel server. Check your connection and try again.";

// Accepts a null text, so a scene may leave a field unset. Equal text is skipped because
// StepPairing sets the same words again on each frame while it waits.
void SetText(engine::Text* text, const std::string& value) {
    if (text && text->text != value) {
        text->SetText(value);
    }
}

// Like SetText, this ignores null and a state that already holds, so it can be called on each
// frame.
void SetActive(engine::Object* o, bool active) {
    if (o && o->ActiveSelf() != active) {
        o->SetActive(active);
    }
}

// The code with a space between characters, so that it reads aloud: "K 7 R _ _ _".
std::string Spaced(const std::string& code) {
    std::string out;
    for (char c : code) {
        // The space goes before each character except the first, so nothing trails: six characters
        // become 6 + 5 = 11.
        if (!out.empty()) {
            out += ' ';
        }
        out += c;
    }
    return out;
}

// What the player reads when making or joining the room stopped.
std::string EndWords(const engine::net::DuelSession& session) {
    // A refusal is the more exact reason, so it is asked for before the general way the session
    // ended.
    if (auto refusal = session.Refusal()) {
        return online::DuelErrorWords(*refusal);
    }
    switch (session.End()) {
    case DuelEnd::ConnectionLost:
        return NoRelayWords;
    case DuelEnd::OpponentLeft:
        return "Your friend left before the duel began.";
    case DuelEnd::Desync:
        // The two sides do not agree on the match's terms: two versions of the game.
        return online::DuelErrorWords(DuelError::Version);
    // An end without words of its own falls back to the session's own status text.
    default:
        return session.Status();
    }
}

int64_t NowMicros() {
    using namespace std::chrono;
    // The steady clock never runs backwards, so changing the device's time cannot disturb the
    // duel's timing.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The result stays until the player leaves it (DuelHandoff), not for a few seconds.
constexpr float ResultStaysSeconds = 3600;

} // namespace

// The link to the relay and the duel being made on it.
struct DuelMenu::Pairing {
    // Declared before the duel because the duel works on this link by reference: members are
    // destroyed in reverse order, so the duel goes first and the link outlives it.
    std::unique_ptr<engine::net::DuelLink> link;
    std::unique_ptr<online::DuelScreen> duel;

    const engine::net::DuelSession& Session() const { return *duel->Session(); }
    void Leave() {
        duel->Leave();
        link->Flush(200); // the Leave goes out before the link does
    }
};

// Defined here and not in the header because the unique_ptr to Pairing can only be destroyed where
// Pairing is a complete type.
DuelMenu::~DuelMenu() = default;

void DuelMenu::Awake() {
    BuildKeypad();
    ShowEntry();
}

void DuelMenu::Start() {
    ShowEntry();
}

void DuelMenu::BuildKeypad() {
    if (keypadBuilt) {
        return;
    }
    // Set before the check below, so a scene without a keypad or key template gets the log line
    // once and later calls do nothing. Typing on a keyboard still works then.
    keypadBuilt = true;
    if (!keypad || !key) {
        engine::Log("DuelMenu at '" + GetObject()->Path() +
                    "': the Join pane needs a keypad object and a key template; a code can "
                    "only be typed on a keyboard");
        return;
    }
    for (char c : engine::net::DuelCodeAlphabet) {
        engine::Object* k = GetEngine().Instantiate(key.Get(), keypad);
        if (!k) {
            continue;
        }
        // Each listener captures its own copy of this string, since the loop's variables are gone
        // by the time a key is pressed.
        const std::string character(1, c);
        k->SetName("Key" + character);
        if (engine::Object* label = k->Find("Text")) {
            SetText(label->GetComponent<engine::Text>(), character);
        }
        if (auto* button = k->GetComponent<engine::Button>()) {
            button->onClick.AddListener([this, character] { Type(character); });
        }
    }
    if (deleteKey) {
        // The delete key is already in the scene when the character keys are made, so it has to be
        // moved behind them.
        deleteKey->SetAsLastSibling();
        if (auto* button = deleteKey->GetComponent<engine::Button>()) {
            button->onClick.AddListener([this] { Type("Delete"); });
        }
    }
}

// True for the whole life of a pairing, so also while a created room waits for the friend, not
// just until the relay answers.
bool DuelMenu::Connecting() const {
    return pairing != nullptr;
}

// Reports by what is active: the pop-up itself first, then create before join. "choice" is the
// remainder and is not checked against the choice object.
std::string DuelMenu::Pane() const {
    if (!GetObject()->ActiveInHierarchy()) {
        return std::string();
    }
    if (create && create->ActiveSelf()) {
        return "create";
    }
    if (join && join->ActiveSelf()) {
        return "join";
    }
    return "choice";
}

// Switches panes and wipes what an earlier attempt left on the Create pane: code, link, QR image,
// hint and retry button. The Join pane's status is left alone here; Open and ShowJoin clear it.
void DuelMenu::ShowPane(engine::Object* pane) {
    SetActive(choice, pane == choice);
    SetActive(create, pane == create);
    SetActive(join, pane == join);
    paneShownAt = static_cast<uint64_t>(GetEngine().GetTime().frameCount);
    if (pane == create) {
        SetText(createCaption, "Give your friend this code");
        SetText(roomCode, "");
        SetText(createStatus, "");
        SetActive(link ? link->GetObject() : nullptr, false);
        SetActive(qr ? qr->GetObject() : nullptr, false);
        SetActive(howTo, false);
        SetActive(tryAgain, false);
    }
    ShowEntry();
}

void DuelMenu::Open() {
    if (!menus) {
        engine::Log("DuelMenu at '" + GetObject()->Path() +
                    "': menus is not set; set it to the menu manager (\"Canvas\")");
        return;
    }
    // The pane is chosen before the pop-up is shown, so it does not appear with the pane of its
    // last use.
    ShowPane(choice);
    SetText(joinStatus, "");
    menus->ShowPopUpMenu(GetObject());
}

void DuelMenu::Close() {
    if (pairing) {
        // Leave must come before EndPairing, which destroys the duel and the link without telling
        // the other side that the player has gone.
        pairing->Leave();
        EndPairing();
    }
    if (menus) {
        menus->ClosePopUpMenu(GetObject());
    }
}

void DuelMenu::CreateDuel() {
    if (Connecting()) {
        return;
    }
    // The hand lives in this component, so a second attempt during the same visit connects at
    // once. On the first attempt the scene change destroys the component, and the request in the
    // static pending is what carries on. Its hand of -1 means not picked yet.
    if (hand < 0) {
        DuelLobby::pending = DuelLobby{DuelLobby::Mode::Create, std::string(), -1};
        PickHand();
        return;
    }
    ShowPane(create);
    Connect();
}

void DuelMenu::ShowJoin() {
    if (Connecting()) {
        return;
    }
    ShowPane(join);
    SetText(joinStatus, "");
}

// Input for the on-screen keys. "Delete" removes, a single character such as "K" is offered to the
// code, and longer text is ignored. Nothing changes during a pairing, as the code shown would no
// longer be the one being joined.
void DuelMenu::Type(std::string typed) {
    if (Connecting() || !join || !join->ActiveInHierarchy()) {
        return;
    }
    const bool changed =
        typed == "Delete" ? code.Delete() : typed.size() == 1 && code.Add(typed[0]);
    if (changed) {
        SetText(joinStatus, ""); // a mended code is not the one refused
    }
    ShowEntry();
}

void DuelMenu::JoinDuel() {
    if (Connecting()) {
        return;
    }
    // The Join button is already disabled for an unfinished code; this check covers calls that
    // reach the operation another way and tells the player what is wanted.
    if (!code.Whole()) {
        if (joinStatus) {
            joinStatus->color = ErrorColor;
        }
        SetText(joinStatus, "A code has " + std::to_string(engine::net::DuelCodeLength) +
                                " letters and digits, like K7RM2Q.");
        return;
    }
    if (hand < 0) {
        // The typed code travels with the request, because this component and its entry do not
        // survive the scene change.
        DuelLobby::pending = DuelLobby{DuelLobby::Mode::Join, code.Code(), -1};
        PickHand();
        return;
    }
    Connect();
}

void DuelMenu::TryAgain() {
    if (Connecting() || hand < 0) {
        return;
    }
    // Showing the pane again clears the failure words and hides the retry button, and it keeps
    // create active, which Connect reads to choose between making and joining.
    ShowPane(create);
    Connect();
}

void DuelMenu::PickHand() {
    // The hand selection of a match against the computer, with one carousel; it comes back
    // here (DuelHandPanel, ScrollRectSnapController) instead of starting a match.
    if (menus) {
        menus->SinglePlayerPlayButtonClicked();
    } else {
        GlobalVariables::aiMatch = true;
        GetEngine().LoadScene("HandSelectionScene");
    }
}

// Called by MenuManager::Start in the main scene, after the first panel has been shown. A stored
// request wins over a launch code; the code then stays in the launch options for a later call.
void DuelMenu::Resume() {
    DuelLobby& request = DuelLobby::pending;
    LaunchOptions& launch = LaunchOptions::Get();
    if (request.Wanted()) {
        // A copy, because request refers to the static that the next line resets. Resetting before
        // anything else means that a request is served once and a later return to the menu does
        // not connect again.
        const DuelLobby asked = request;
        request = DuelLobby{};
        code.Clear();
        for (char c : asked.code) {
            code.Add(c);
        }
        Open();
        if (asked.hand < 0) {
            // Back from the hand choice: the pop-up as it was left.
            ShowPane(asked.mode == DuelLobby::Mode::Join ? join : choice);
            return;
        }
        hand = asked.hand;
        // The pane has to be set before Connect, which tells creating from joining by whether the
        // create pane is active.
        ShowPane(asked.mode == DuelLobby::Mode::Join ? join : create);
        Connect();
        return;
    }
    if (!launch.joinCode.empty()) {
        // A link that joins (`?join=CODE` in the browser, --join on the desktop).
        const std::string asked = launch.joinCode;
        // Cleared on first use, or each later return to the main menu would open the Join pane
        // again.
        launch.joinCode.clear();
        code.Clear();
        for (char c : asked) {
            code.Add(c);
        }
        if (!code.Whole()) {
            engine::Log("the duel code \"" + asked +
                        "\" is not six letters and digits of a code; type it again");
        }
        Open();
        ShowPane(join);
    }
}

// Needs the right pane showing, a picked hand and, for a join, a whole code; the callers check
// these. Failures before the duel starts go through Failed while pairing is still null, so they
// leave nothing to undo.
void DuelMenu::Connect() {
    const bool creating = create && create->ActiveSelf();
    engine::Text* status = creating ? createStatus : joinStatus;
    if (status) {
        status->color = StatusColor;
    }
    if (!DuelPlatform::makeLink) {
        Failed("This build of the game cannot play online.");
        return;
    }
    const std::string& launchRelay = LaunchOptions::Get().relay;
    // A relay named in the launch options replaces the platform's default one.
    const std::string relay = launchRelay.empty() ? DuelPlatform::defaultRelay : launchRelay;
    std::string error;
    auto made = std::make_unique<Pairing>();
    made->link = DuelPlatform::makeLink(relay, error);
    if (!made->link) {
        engine::Log("the duel relay " + relay + ": " + error);
        Failed(NoRelayWords);
        return;
    }
    online::DuelScreenOptions options;
    options.create = creating;
    options.code = creating ? std::string() : code.Code();
    options.hand = hand;
    // A run with --trace prints the duel's match and its own lines, as --duel-host does.
    options.trace = GetEngine().Tracing();
    options.line = [](std::string_view line) {
        std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
        std::fflush(stdout);
    };
    options.endSeconds = ResultStaysSeconds;
    made->duel = std::make_unique<online::DuelScreen>();
    made->duel->Start(options, *made->link);
    // Moving the pointer does not move the Pairing it owns, so the link reference given to Start
    // stays valid.
    pairing = std::move(made);
    SetText(status,
            creating ? "Connecting to the duel server\u2026" : "Joining " + code.Code() + "\u2026");
    // Connecting() is true from here on, so this call disables the Join button.
    ShowEntry();
}

// One step of the duel per frame, then the pop-up follows the session's phase. Connecting and
// Joining keep the words that Connect wrote.
void DuelMenu::StepPairing() {
    if (!pairing) {
        return;
    }
    // Nothing of the duel is drawn while the menu shows it: the pop-up says what it waits for.
    static const std::vector<engine::PlatformEvent> none;
    pairing->duel->Step(none, NowMicros());
    const engine::net::DuelSession& session = pairing->Session();
    switch (session.Phase()) {
    case DuelPhase::Connecting:
    case DuelPhase::Joining:
        return;
    case DuelPhase::WaitingForFriend: {
        SetText(roomCode, session.Code());
        SetText(createStatus, "Waiting for your friend\u2026");
        // An empty link means the platform has none to offer; the howTo text then takes the place
        // of the link and its QR code.
        const std::string joinLink = DuelPlatform::JoinLink(session.Code());
        SetText(link, joinLink);
        SetActive(link ? link->GetObject() : nullptr, !joinLink.empty());
        if (qr) {
            qr->SetText(joinLink);
        }
        SetActive(qr ? qr->GetObject() : nullptr, !joinLink.empty());
        SetActive(howTo, joinLink.empty());
        return;
    }
    case DuelPhase::Measuring:
    case DuelPhase::Starting:
    case DuelPhase::Playing: {
        // The friend is there: the duel's match is a game of its own, and one game runs at a
        // time. This one goes (the loop that runs it takes the duel) and comes back after.
        SetText(create && create->ActiveSelf() ? createStatus : joinStatus,
                "Your friend is here. The duel begins\u2026");
        if (GetEngine().Tracing()) {
            GetEngine().Trace("duel menu: paired in " + session.Code() + ", the duel begins");
        }
        online::DuelHandoff::Give(std::make_unique<online::DuelHandoff>(std::move(pairing->link),
                                                                        std::move(pairing->duel)));
        // Dropped without Leave, since the duel and link now belong to the hand-off. With pairing
        // null, the OnDestroy that follows Quit does not leave the room the friend has just
        // joined.
        pairing.reset();
        GetEngine().Quit();
        return;
    }
    case DuelPhase::Over:
        // The words are built as a string of their own before Failed destroys the session they
        // come from. After this call session refers to nothing, so the function must return.
        Failed(EndWords(session));
        return;
    }
}

void DuelMenu::Failed(const std::string& words) {
    // Done first so that Connecting() is false when ShowEntry runs at the end, which makes the
    // Join button usable again for a whole code.
    EndPairing();
    if (create && create->ActiveSelf()) {
        SetText(createCaption, "No duel was made");
        SetText(roomCode, "");
        SetActive(link ? link->GetObject() : nullptr, false);
        SetActive(qr ? qr->GetObject() : nullptr, false);
        SetActive(howTo, false);
        if (createStatus) {
            createStatus->color = ErrorColor;
        }
        SetText(createStatus, words);
        SetActive(tryAgain, true);
    } else {
        if (joinStatus) {
            joinStatus->color = ErrorColor;
        }
        SetText(joinStatus, words);
    }
    if (GetEngine().Tracing()) {
        GetEngine().Trace("duel menu: " + words);
    }
    ShowEntry();
}

void DuelMenu::EndPairing() {
    if (pairing && pairing->link) {
        pairing->link->Flush(200);
    }
    pairing.reset();
}

// The button depends on both the code and the pairing, so this has to be called after either one
// changes.
void DuelMenu::ShowEntry() {
    SetText(entry, Spaced(code.Shown()));
    if (joinButton) {
        joinButton->interactable = code.Whole() && !Connecting();
    }
}

// Keys count from the frame after the pane was shown: a pane shown in frame 120 ignores the keys
// of frame 120 and reads those of 121.
void DuelMenu::TypeFromKeyboard() {
    if (!join || !join->ActiveInHierarchy() || Connecting() ||
        static_cast<uint64_t>(GetEngine().GetTime().frameCount) <= paneShownAt) {
        return;
    }
    const std::vector<std::string>& keys = GetEngine().GetInput().KeysDown();
    if (keys.empty()) {
        return;
    }
    // Only while a finger could reach the keypad: nothing stands over the pop-up.
    engine::EventSystem* events = engine::EventSystem::For(GetEngine());
    // The delete key stands in for the whole keypad. If there is no event system or no such
    // button, the test is skipped and typing is allowed.
    auto* reach = deleteKey ? deleteKey->GetComponent<engine::Button>() : nullptr;
    if (events && reach && !events->Reachable(deleteKey, reach)) {
        return;
    }
    bool changed = false;
    for (const std::string& k : keys) {
        // Key is called before the "or", so a first accepted key does not stop the remaining keys
        // of this frame from being read.
        changed = code.Key(k) || changed;
    }
    if (changed) {
        SetText(joinStatus, "");
        ShowEntry();
    }
}

void DuelMenu::Update() {
    // Typing is read before the pairing is stepped. The other way round, a key pressed in the
    // frame in which a join fails would be accepted and wipe the refusal before it was seen.
    TypeFromKeyboard();
    StepPairing();
}

void DuelMenu::OnDestroy() {
    // The menu went (a scene change, the game closed) while a room was being made.
    if (pairing) {
        pairing->Leave();
        EndPairing();
    }
}

// Relies on the request still being stored: Resume clears it only once the main menu is back. For
// a match against the computer nothing is pending and the panel stays as the scene has it.
void DuelHandPanel::Awake() {
    if (!DuelLobby::pending.Wanted()) {
        return;
    }
    for (engine::Object* o : computerOnly) {
        SetActive(o, false);
    }
    SetText(subtitle, onlineSubtitle);
}

void RegisterDuelMenu(engine::Registry& registry) {
    // Scenes reach fields and operations by these strings, so renaming one breaks its bindings.
    // Resume is not among them, as MenuManager calls it directly.
    registry.Register<DuelMenu>("DuelMenu")
        .Field("menus", &DuelMenu::menus)
        .Field("choice", &DuelMenu::choice)
        .Field("create", &DuelMenu::create)
        .Field("join", &DuelMenu::join)
        .Field("createCaption", &DuelMenu::createCaption)
        .Field("roomCode", &DuelMenu::roomCode)
        .Field("createStatus", &DuelMenu::createStatus)
        .Field("link", &DuelMenu::link)
        .Field("qr", &DuelMenu::qr)
        .Field("howTo", &DuelMenu::howTo)
        .Field("tryAgain", &DuelMenu::tryAgain)
        .Field("entry", &DuelMenu::entry)
        .Field("joinStatus", &DuelMenu::joinStatus)
        .Field("keypad", &DuelMenu::keypad)
        .Field("key", &DuelMenu::key)
        .Field("deleteKey", &DuelMenu::deleteKey)
        .Field("joinButton", &DuelMenu::joinButton)
        .Op("Open", &DuelMenu::Open)
        .Op("Close", &DuelMenu::Close)
        .Op("CreateDuel", &DuelMenu::CreateDuel)
        .Op("ShowJoin", &DuelMenu::ShowJoin)
        .Op("Type", &DuelMenu::Type)
        .Op("JoinDuel", &DuelMenu::JoinDuel)
        .Op("TryAgain", &DuelMenu::TryAgain);
    registry.Register<DuelHandPanel>("DuelHandPanel")
        .Field("computerOnly", &DuelHandPanel::computerOnly)
        .Field("subtitle", &DuelHandPanel::subtitle)
        .Field("onlineSubtitle", &DuelHandPanel::onlineSubtitle);
}

} // namespace game
