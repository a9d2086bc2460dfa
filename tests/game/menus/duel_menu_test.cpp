// The main menu's ONLINE button and its pop-up on the real scenes, headless, with the game's
// time stepped by hand and, where a duel is made, a real relay served in this process on
// 127.0.0.1 (any free port) reached over the desktop's socket: the code typed on the keypad
// and on a keyboard, the hand picked as against the computer, the room's code while the
// friend is awaited, refusals and a missing relay said in words with the pop-up still usable,
// and every way of closing it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/net/duel_message.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/text.hpp"
#include "game/flow/launch_options.hpp"
#include "game/menus/duel_menu.hpp"
#include "game/online/duel_code_entry.hpp"
#include "game/online/duel_lobby.hpp"
#include "game/ui/qr_image.hpp"
#include "tests/game/menus/menu_test_support.hpp"

#ifdef FLINCH_TEST_RELAY
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/net/duel_relay.hpp"
#include "engine/net/duel_socket.hpp"
#include "game/online/duel_handoff.hpp"
#include "game/online/duel_side.hpp"
#endif

namespace game::testing {

namespace {

constexpr const char* PopUp = "Canvas/PopUps/PopUpOnline";
constexpr const char* Body = "Canvas/PopUps/PopUpOnline/AnimationHolder/Body";
constexpr float PersonsPace = 0.3f; // between two taps of a person typing a code

#ifdef FLINCH_TEST_RELAY
// The relay served on its own thread for one test.
struct ServedRelay {
    engine::net::DuelRelay relay{[] {
        engine::net::RelayOptions o;
        o.port = 0;
        return o;
    }()};
    std::thread serving;
    std::string url;

    bool Start() { return Listen() && Serve(); }
    // Listening alone starts no thread, so a test may fork between the two: a child forked
    // while another thread holds an allocator lock (the sanitizer's has no fork handler) waits
    // for it for ever.
    bool Listen() {
        std::string error;
        if (!relay.Start(error)) {
            ADD_FAILURE() << error;
            return false;
        }
        url = "ws://127.0.0.1:" + std::to_string(relay.Port());
        return true;
    }
    bool Serve() {
        serving = std::thread([this] { relay.Run(); });
        return true;
    }
    ~ServedRelay() {
        if (serving.joinable()) {
            relay.Stop();
            serving.join();
        }
    }
};
#endif

} // namespace

class DuelMenuTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
#ifdef FLINCH_TEST_RELAY
        online::DuelPlatform::makeLink = [](const std::string& address, std::string& why) {
            auto socket = std::make_unique<engine::net::DuelSocket>();
            std::unique_ptr<engine::net::DuelLink> link;
            if (socket->Connect(address, why)) {
                link = std::move(socket);
            }
            return link;
        };
#endif
    }
    void TearDown() override {
        MenuTest::TearDown();
        online::DuelPlatform::makeLink = nullptr;
        online::DuelPlatform::pageAddress.clear();
    }

    DuelMenu* Online() const { return Get<DuelMenu>(PopUp); }
    std::string TextAt(const std::string& path) const {
        engine::Object* canvas = engine->Find("Canvas");
        engine::Object* o = canvas ? canvas->Find(path) : nullptr;
        auto* text = o ? o->GetComponent<engine::Text>() : nullptr;
        return text ? text->text : "<no text at " + path + ">";
    }
    std::string Status(const std::string& pane) const {
        return TextAt("PopUps/PopUpOnline/AnimationHolder/Body/" + pane + "/Status");
    }
    std::string Entry() const {
        return TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Join/CodeBox/Text");
    }
    bool Shown(const std::string& path) const {
        engine::Object* o = Below(path);
        return o && o->ActiveInHierarchy();
    }

    // The menu on the screen, then the ONLINE button, then the pop-up at rest.
    void OpenOnline() {
        ASSERT_TRUE(OpenMainMenu());
        ASSERT_TRUE(WaitForMainMenuOnScreen());
        Tap(CentreOf("Canvas/MainMenu/AnimationHolder/OnlineButton"));
        StepTo(Now() + 0.6f);
        ASSERT_TRUE(Online());
        ASSERT_EQ(Online()->Pane(), "choice");
    }
    void TapButton(const std::string& below) {
        Tap(CentreOf(std::string(Body) + "/" + below));
        StepTo(Now() + PersonsPace);
    }
    void TapKeys(const std::string& keys) {
        for (char c : keys) {
            TapButton("Join/Keypad/Key" + std::string(1, c));
        }
    }
    // On the hand selection's one carousel: picks the hand in the middle and comes back to
    // the menu. Returns the hand.
    int PickHandAndComeBack() {
        if (!StepUntilScene("HandSelectionScene")) {
            return -1;
        }
        StepTo(Now() + 1.0f);
        Tap(CentreOf("Canvas/HandSelectionPanel1Player/AnimationHolder/ControlsRow/PickButton"));
        const int hand = GlobalVariables::player1HandIndex;
        if (!StepUntilScene("MainScene", 900)) {
            return -1;
        }
        // The curtain goes up over the menu before a finger or a key reaches it.
        StepTo(Now() + 1.2f);
        return hand;
    }
    // Steps the game (a frame at a time, the network on the wall clock) until `done`, for at
    // most 20 s of the wall clock.
    template <class F> bool StepUntil(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(DuelMenuTest, TheOnlineButtonOpensThePopUpAndCloseEscapeOrBackPutItAway) {
    enum class How { CloseButton, Escape, Back };
    for (How how : {How::CloseButton, How::Escape, How::Back}) {
        SCOPED_TRACE(static_cast<int>(how));
        CloseGame();
        ResetStatics();
        OpenOnline();
        EXPECT_TRUE(Shown("PopUps/PopUpOnline/AnimationHolder/Body/Choice/CreateButton"));
        EXPECT_FALSE(Shown("PopUps/PopUpOnline/AnimationHolder/Body/Join"));
        switch (how) {
        case How::CloseButton:
            TapButton("CloseButton");
            break;
        case How::Escape:
            PressKey("Escape");
            break;
        case How::Back:
            engine->QueueEvent(engine::PlatformEvent::Simple(engine::PlatformEvent::Type::Back));
            Step();
            break;
        }
        StepTo(Now() + PopUpHideWait + 0.1f);
        EXPECT_FALSE(Below("PopUps/PopUpOnline")->ActiveSelf());
        EXPECT_EQ(engine->ActiveSceneName(), "MainScene"); // Back closed it, and left nothing
        // The menu answers again: the ONLINE key opens it once more.
        PressKey("Digit3");
        StepTo(Now() + 0.6f);
        EXPECT_EQ(Online() ? Online()->Pane() : "", "choice");
    }
}

TEST_F(DuelMenuTest, AFriendsCodeIsTypedOnTheKeypadOrTheKeyboardAndJoinWaitsForAWholeOne) {
    OpenOnline();
    PressKey("KeyJ"); // the Join pane's key opens it, and types nothing there
    ASSERT_EQ(Online()->Pane(), "join");
    EXPECT_EQ(Entry(), "_ _ _ _ _ _");
    auto* join = Get<engine::Button>(std::string(Body) + "/Join/JoinButton");
    ASSERT_TRUE(join);
    struct Typing {
        std::string taps; // keypad keys, "<" the delete key
        std::string keys; // keyboard codes, space-separated
        std::string shown;
        bool joinable;
    };
    const Typing steps[] = {
        {"K7", "", "K 7 _ _ _ _", false},
        {"", "KeyR Digit0 KeyO Numpad2", "K 7 R 2 _ _", false}, // 0 and O are in no code
        {"<", "", "K 7 R _ _ _", false},
        {"", "Backspace KeyR KeyM", "K 7 R M _ _", false},
        {"2Q", "", "K 7 R M 2 Q", true},
        {"A", "KeyB", "K 7 R M 2 Q", true}, // a whole code takes no more
    };
    for (const Typing& s : steps) {
        SCOPED_TRACE(s.shown);
        for (char c : s.taps) {
            if (c == '<') {
                TapButton("Join/Keypad/DeleteKey");
            } else {
                TapKeys(std::string(1, c));
            }
        }
        size_t at = 0;
        while (at < s.keys.size()) {
            const size_t end = s.keys.find(' ', at);
            PressKey(s.keys.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? s.keys.size() : end + 1;
        }
        EXPECT_EQ(Entry(), s.shown);
        EXPECT_EQ(join->interactable, s.joinable);
    }
    EXPECT_EQ(Online()->Entry().Code(), "K7RM2Q");
}

TEST_F(DuelMenuTest, BackFromTheHandChoiceFindsThePopUpAsItWasLeft) {
    OpenOnline();
    TapButton("Choice/JoinButton");
    TapKeys("K7RM2Q");
    TapButton("Join/JoinButton");
    ASSERT_TRUE(StepUntilScene("HandSelectionScene"));
    // One carousel, as against the computer, but no computer: its strength row is away.
    EXPECT_FALSE(engine->Find("Canvas/HandSelectionPanel2Players"));
    EXPECT_FALSE(engine->Find("Canvas/HandSelectionPanel1Player/AnimationHolder/ComputerStrength"));
    auto* subtitle =
        Get<engine::Text>("Canvas/HandSelectionPanel1Player/AnimationHolder/Header/Subtitle");
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->text, "your hand for the online duel");
    StepTo(Now() + 1.0f);
    PressKey("Escape");
    ASSERT_TRUE(StepUntilScene("MainScene"));
    Step(2);
    ASSERT_TRUE(Online());
    EXPECT_EQ(Online()->Pane(), "join");
    EXPECT_EQ(Entry(), "K 7 R M 2 Q");
    EXPECT_FALSE(Online()->Connecting());
    EXPECT_FALSE(online::DuelLobby::pending.Wanted());
}

TEST_F(DuelMenuTest, ALinkThatJoinsOpensTheJoinPaneWithItsCode) {
    struct Case {
        std::string code;
        std::string shown;
    };
    const Case cases[] = {
        {"k7rm2q", "K 7 R M 2 Q"},   // typed small
        {"K0!7", "K 7 _ _ _ _"},     // what no code holds is left out, and the rest kept
        {"K7RM2QXX", "K 7 R M 2 Q"}, // no more than a code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CloseGame();
        ResetStatics();
        LaunchOptions::Get().joinCode = c.code;
        ASSERT_TRUE(OpenMainMenu());
        Step(2);
        ASSERT_TRUE(Online());
        EXPECT_EQ(Online()->Pane(), "join");
        EXPECT_EQ(Entry(), c.shown);
        EXPECT_TRUE(LaunchOptions::Get().joinCode.empty()); // once, not on every return
    }
}

#ifdef FLINCH_TEST_RELAY

TEST_F(DuelMenuTest, CreatePicksAHandThenShowsTheRoomsCodeUntilThePopUpIsClosed) {
    ServedRelay served;
    ASSERT_TRUE(served.Start());
    LaunchOptions::Get().relay = served.url;
    OpenOnline();
    TapButton("Choice/CreateButton");
    const int hand = PickHandAndComeBack();
    ASSERT_GE(hand, 0);
    ASSERT_TRUE(Online());
    EXPECT_EQ(Online()->Pane(), "create");
    ASSERT_TRUE(StepUntil([&] {
        return !TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Create/Code").empty();
    })) << Status("Create");
    const std::string code = TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Create/Code");
    EXPECT_TRUE(engine::net::IsValidDuelCode(code)) << code;
    EXPECT_EQ(Status("Create"), "Waiting for your friend\u2026");
    // The desktop has no page to link to: the code alone.
    EXPECT_FALSE(Shown("PopUps/PopUpOnline/AnimationHolder/Body/Create/Link"));
    EXPECT_FALSE(Shown("PopUps/PopUpOnline/AnimationHolder/Body/Create/Qr"));
    EXPECT_EQ(served.relay.RoomCount(), 1);
    PressKey("Escape");
    EXPECT_FALSE(Online()->Connecting());
    // The room is left, not kept open for a friend who can no longer come.
    EXPECT_TRUE(StepUntil([&] { return served.relay.RoomCount() == 0; }));
}

TEST_F(DuelMenuTest, InTheBrowserTheRoomsLinkAndItsQrCodeJoinIt) {
    ServedRelay served;
    ASSERT_TRUE(served.Start());
    LaunchOptions::Get().relay = served.url;
    online::DuelPlatform::pageAddress = "https://flinch.example/play/?seed=4&trace#top";
    OpenOnline();
    TapButton("Choice/CreateButton");
    ASSERT_GE(PickHandAndComeBack(), 0);
    ASSERT_TRUE(StepUntil(
        [&] { return !TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Create/Code").empty(); }));
    const std::string code = TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Create/Code");
    const std::string link = "https://flinch.example/play/?join=" + code;
    EXPECT_EQ(TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Create/Link"), link);
    auto* qr = Get<QrImage>(std::string(Body) + "/Create/Qr");
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->text, link);
    EXPECT_GT(qr->Code().Size(), 0);
}

TEST_F(DuelMenuTest, AWrongCodeIsSaidInWordsAndThePopUpStaysUsable) {
    ServedRelay served;
    ASSERT_TRUE(served.Start());
    LaunchOptions::Get().relay = served.url;
    OpenOnline();
    TapButton("Choice/JoinButton");
    TapKeys("ABCDEF");
    TapButton("Join/JoinButton");
    ASSERT_GE(PickHandAndComeBack(), 0);
    ASSERT_EQ(Online()->Pane(), "join");
    const std::string words = online::DuelErrorWords(engine::net::DuelError::UnknownCode);
    ASSERT_TRUE(StepUntil([&] { return Status("Join") == words; })) << Status("Join");
    EXPECT_FALSE(Online()->Connecting());
    // Mended and joined again, with the hand already picked: still no such duel.
    TapButton("Join/Keypad/DeleteKey");
    EXPECT_EQ(Status("Join"), "");
    TapKeys("G");
    TapButton("Join/JoinButton");
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
    ASSERT_TRUE(StepUntil([&] { return Status("Join") == words; })) << Status("Join");
    PressKey("Escape");
    StepTo(Now() + PopUpHideWait + 0.1f);
    EXPECT_FALSE(Below("PopUps/PopUpOnline")->ActiveSelf());
}

TEST_F(DuelMenuTest, NoRelayIsSaidInWordsAndTheRoomIsTriedAgain) {
    ServedRelay served;
    ASSERT_TRUE(served.Start());
    LaunchOptions::Get().relay = "ws://127.0.0.1:1"; // nothing listens there
    OpenOnline();
    TapButton("Choice/CreateButton");
    ASSERT_GE(PickHandAndComeBack(), 0);
    ASSERT_TRUE(StepUntil(
        [&] { return Shown("PopUps/PopUpOnline/AnimationHolder/Body/Create/TryAgainButton"); }));
    EXPECT_EQ(Status("Create"),
              "Cannot reach the duel server. Check your connection and try again.");
    EXPECT_EQ(TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Create/Code"), "");
    // The relay is there now: Try again (Enter) makes the room.
    LaunchOptions::Get().relay = served.url;
    PressKey("Enter");
    ASSERT_TRUE(StepUntil([&] {
        return !TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Create/Code").empty();
    })) << Status("Create");
    EXPECT_FALSE(Shown("PopUps/PopUpOnline/AnimationHolder/Body/Create/TryAgainButton"));
}

namespace {

// Whole lines between the two devices of the next test, each a process of its own.
bool SendLine(int fd, const std::string& line) {
    const std::string l = line + "\n";
    return write(fd, l.data(), l.size()) == static_cast<ssize_t>(l.size());
}
std::string ReadLine(int fd, int timeoutMs) {
    std::string line;
    char c = 0;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, timeoutMs) > 0 && read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

} // namespace

// Two devices, each its own process (one game to a process): one creates a duel from the
// menu and reads its code, the other taps Join, types that code on the keypad, picks a hand;
// both enter the match in lockstep. The one who joined then leaves (closes the window): the
// other wins, and the Menu button on the result ends the duel, to go back to the menu.
TEST_F(DuelMenuTest, TwoDevicesMeetThroughTheMenuPlayAndLeaveTheResultByItsMenuButton) {
    ServedRelay served;
    ASSERT_TRUE(served.Listen());
    int toGuest[2], toHost[2];
    ASSERT_EQ(pipe(toGuest), 0);
    ASSERT_EQ(pipe(toHost), 0);
    // Plays the handed-over duel on the wall clock until `until` (at most 30 s).
    auto play = [&](online::DuelHandoff& duel, auto until, std::vector<engine::PlatformEvent> in) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!until() && std::chrono::steady_clock::now() < deadline) {
            const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
            duel.Step(in, now);
            in.clear();
            duel.Wait(std::min(duel.WaitMs(now), 5));
        }
        return until();
    };
    const pid_t guest = fork();
    ASSERT_GE(guest, 0);
    if (guest == 0) {
        // The friend's device.
        const std::string code = ReadLine(toGuest[0], 30000);
        LaunchOptions::Get().relay = served.url;
        OpenOnline();
        TapButton("Choice/JoinButton");
        TapKeys(code);
        TapButton("Join/JoinButton");
        const int hand = PickHandAndComeBack();
        const bool given = StepUntil([] { return online::DuelHandoff::Given(); });
        auto duel = online::DuelHandoff::Take();
        CloseGame(); // the menu's game goes while the duel plays
        const engine::SettingEntries savedBefore = settings.Restarted().Entries();
        const int savesBefore = settings.SavesTried();
        const bool playing =
            duel && play(*duel, [&] { return duel->Screen().MatchSeconds() > 2; }, {});
        SendLine(toHost[1], std::string(playing ? "playing " : "not playing ") +
                                std::to_string(hand) + " " + std::to_string(given) + " " +
                                (duel ? std::to_string(duel->Screen().Result().seat) : "-"));
        if (duel) {
            duel->Step({engine::PlatformEvent::Simple(engine::PlatformEvent::Type::Quit)}, 0);
            duel->Flush(3000);
        }
        // Leaving lost the duel, and still nothing this device keeps was written.
        const bool untouched =
            settings.Restarted().Entries() == savedBefore && settings.SavesTried() == savesBefore;
        _exit(playing && untouched && duel->Quit() && duel->Done() ? 0 : 1);
    }
    ASSERT_TRUE(served.Serve()); // only now a second thread
    LaunchOptions::Get().relay = served.url;
    OpenOnline();
    TapButton("Choice/CreateButton");
    const int hand = PickHandAndComeBack();
    ASSERT_GE(hand, 0);
    ASSERT_TRUE(StepUntil(
        [&] { return !TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Create/Code").empty(); }));
    ASSERT_TRUE(
        SendLine(toGuest[1], TextAt("PopUps/PopUpOnline/AnimationHolder/Body/Create/Code")));
    // The friend joins: the menu hands the duel over and its game quits.
    ASSERT_TRUE(StepUntil([] { return online::DuelHandoff::Given(); }));
    EXPECT_TRUE(engine->QuitRequested());
    std::unique_ptr<online::DuelHandoff> duel = online::DuelHandoff::Take();
    ASSERT_TRUE(duel);
    CloseGame();
    ResetStatics(); // nothing of the menu's game is left for the duel's to meet
    // What this device keeps (its match points, coins, hands, starts) as the duel begins.
    const engine::SettingEntries savedBefore = settings.Restarted().Entries();
    const int savesBefore = settings.SavesTried();
    ASSERT_FALSE(savedBefore.empty());
    ASSERT_TRUE(play(*duel, [&] { return duel->Screen().MatchSeconds() > 2; }, {}));
    EXPECT_EQ(duel->Screen().Result().seat, 0); // who made the room plays player 1
    const std::string report = ReadLine(toHost[0], 30000);
    EXPECT_EQ(report.rfind("playing ", 0), 0u) << report;
    EXPECT_NE(report.find(" 1 1"), std::string::npos) << report; // handed over, seat 1
    // The friend left: this side wins, and the result waits for its Menu button.
    ASSERT_TRUE(play(*duel,
                     [&] {
                         return duel->Screen().Phase() == engine::net::DuelPhase::Over &&
                                duel->Screen().Side()->Over();
                     },
                     {}));
    EXPECT_EQ(duel->Screen().Result().end, engine::net::DuelEnd::OpponentLeft);
    EXPECT_EQ(duel->Screen().Result().winner, 1);
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    play(*duel, [&] { return std::chrono::steady_clock::now() > soon; }, {});
    EXPECT_FALSE(duel->Done());
    engine::Vec2 menu;
    ASSERT_TRUE(duel->Screen().Side()->GetHost()->CentreOf(
        "Canvas/Popups/GameFinishedPopup/AnimationHolder/MenuButton", menu));
    const engine::PlatformEvent tap = engine::PlatformEvent::Pointer(
        engine::PlatformEvent::Type::PointerDown, engine::FirstFingerId, menu);
    EXPECT_TRUE(play(*duel, [&] { return duel->Done(); }, {tap}));
    EXPECT_FALSE(duel->Quit()); // back to the menu, not out of the game
    // A duel won, played on its own in-memory game: nothing this device keeps was written,
    // nor saved again.
    EXPECT_EQ(settings.Restarted().Entries(), savedBefore);
    EXPECT_EQ(settings.SavesTried(), savesBefore);
    int status = -1;
    ASSERT_EQ(waitpid(guest, &status, 0), guest);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the friend's device: " << report;
    for (int fd : {toGuest[0], toGuest[1], toHost[0], toHost[1]}) {
        close(fd);
    }
}

#endif

} // namespace game::testing
