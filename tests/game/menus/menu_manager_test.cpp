// The menu manager's rules, on the real main menu (and small scenes for the other scenes'
// starts).
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/headless/headless_backend.hpp"
#include "engine/platform/runtime.hpp"
#include "engine/scene/scene_library.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/ui/text.hpp"
#include "game/game_entry.hpp"
#include "game/menus/daily_rewards.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

// Drives the menu manager through pop-ups, the sound button, the rate check, the starts of other
// scenes and loads without a scene name. The tests open the real main menu, then tap, press keys
// or call the manager, and judge the result by object state, cues, log lines and saved settings.
// Tests of a wait note Now() before the call and step to a time counted from it. Small scenes are
// built from JSON only after the main menu has run, because they need the sound manager that was
// made on the way there.
constexpr const char* Settings = "PopUps/PopUpSettings";
// A panel for the small scenes: a Menu and a controller with nothing but the flag.
constexpr const char* PanelComponents =
    R"([{"type": "Menu"}, {"type": "Animator", "controller": {"parameters": {"IsOpen": false},
        "states": {"Idle": {}}}}])";

// Pop-ups --------------------------------------------------------------------------------

TEST_F(MenuTest, SettingsButtonOpensItsPopUpWithTheOpeningCue) {
    ASSERT_TRUE(OpenMainMenu());
    Step(60); // the menu's buttons have come in
    // Taken after the menu has come in, so the list of cues below holds those of this tap alone.
    const size_t mark = TraceMark();
    Tap(CentreOf("Canvas/MainMenu/AnimationHolder/BottomBar/SettingsButton"));
    Step(); // the release clicks
    engine::Object* popUp = Below(Settings);
    EXPECT_TRUE(popUp->ActiveSelf());
    EXPECT_TRUE(PanelAt(Settings)->IsOpen());
    EXPECT_TRUE(Menus()->popupOpened);
    EXPECT_EQ(Menus()->CurrentPopUpMenu(), PanelAt(Settings));
    // The whole list is compared, so a wrong order, a repeated cue or an extra one fails as well.
    EXPECT_EQ(CuesSince(mark), (std::vector<std::string>{"buttonClick", "showPopup"}));
    // The menu underneath stays open.
    EXPECT_TRUE(Menus()->currentMenu->IsOpen());
    Step(30);
    EXPECT_TRUE(popUp->GetComponent<engine::Animator>()->IsInState("Open"));
}

TEST_F(MenuTest, ClosingAPopUpAnimatesAtOnceAndPutsItAwayAfterTheWait) {
    ASSERT_TRUE(OpenMainMenu());
    engine::Object* popUp = Below(Settings);
    Menus()->ShowPopUpMenu(popUp);
    Step(30);
    const size_t mark = TraceMark();
    const float closed = Now();
    Menus()->ClosePopUpMenu(popUp);
    EXPECT_EQ(CuesSince(mark), (std::vector<std::string>{"hidePopup"}));
    EXPECT_FALSE(PanelAt(Settings)->IsOpen());
    // Closing only clears the open flag at first. The object has to stay active while the closing
    // animation runs, and popupOpened stays set until the object is put away.
    EXPECT_TRUE(popUp->ActiveSelf());
    EXPECT_TRUE(Menus()->popupOpened);

    // Stops on the last frame before the 1.2 seconds are over; the single Step further down
    // crosses the limit. Together they catch a pop-up put away too early as well as one put away
    // too late.
    StepToFrameBefore(closed + PopUpHideWait);
    EXPECT_TRUE(popUp->ActiveSelf());
    EXPECT_TRUE(Menus()->popupOpened);
    Step();
    EXPECT_FALSE(popUp->ActiveSelf());
    EXPECT_FALSE(Menus()->popupOpened);
}

TEST_F(MenuTest, EscapeClosesTheOpenPopUp) {
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    PressKey("KeyS");
    // Without an open pop-up the Escape below would prove nothing, so the test ends here if the
    // key did not open it.
    ASSERT_TRUE(PanelAt(Settings)->IsOpen());
    const size_t mark = TraceMark();
    PressKey("Escape");
    EXPECT_FALSE(PanelAt(Settings)->IsOpen());
    EXPECT_TRUE(TraceHas("cue hidePopup", mark));
    // Long enough for the wait before the pop-up is put away to run out.
    Step(80);
    EXPECT_FALSE(Below(Settings)->ActiveSelf());
}

// A pop-up opened again while its close still waits stays open, with popupOpened set.
TEST_F(MenuTest, ReopeningAPopUpCancelsItsWaitingClose) {
    ASSERT_TRUE(OpenMainMenu());
    engine::Object* popUp = Below(Settings);
    Menus()->ShowPopUpMenu(popUp);
    Step();
    const float closed = Now();
    Menus()->ClosePopUpMenu(popUp);
    // The first close would put the pop-up away at closed + 1.2. It is opened again at closed +
    // 0.5 and checked at closed + 1.7, half a second after the old wait would have ended.
    StepTo(closed + 0.5f);
    Menus()->ShowPopUpMenu(popUp);
    StepTo(closed + PopUpHideWait + 0.5f);
    EXPECT_TRUE(popUp->ActiveSelf());
    EXPECT_TRUE(PanelAt(Settings)->IsOpen());
    EXPECT_TRUE(Menus()->popupOpened);

    // Its next close works as usual.
    const float closedAgain = Now();
    Menus()->ClosePopUpMenu(popUp);
    // The full wait counts from the second close, so nothing of the cancelled one may shorten it
    // or swallow it.
    StepTo(closedAgain + PopUpHideWait);
    EXPECT_FALSE(popUp->ActiveSelf());
    EXPECT_FALSE(Menus()->popupOpened);
}

TEST_F(MenuTest, MessageOperationsFillTheTextsAndOpenOnlyWhenTheyShould) {
    ASSERT_TRUE(OpenMainMenu());
    const char* popUpPath = "PopUps/PopUpMessage";
    // Reads the text anew at each call. For the header the full path becomes
    // PopUps/PopUpMessage/AnimationHolder/Body/HeaderHolder/TextHeader, looked up below the
    // canvas.
    auto text = [&](const char* path) {
        return Below(std::string(popUpPath) + "/AnimationHolder/Body/" + path)
            ->GetComponent<engine::Text>()
            ->GetText();
    };
    const char* header = "HeaderHolder/TextHeader";
    const char* message = "ContentHolder/TextBG/TextMessage";

    // Setting the title alone must not open the pop-up; it stays inactive until a body text comes.
    Menus()->ShowPopUpMessageTitleText("Only the title");
    EXPECT_EQ(text(header), "Only the title");
    EXPECT_FALSE(Below(popUpPath)->ActiveSelf());

    // This one opens the pop-up and leaves the title from the call before in place.
    Menus()->ShowPopUpDialogCustomMessageText("Body only");
    EXPECT_EQ(text(header), "Only the title");
    EXPECT_EQ(text(message), "Body only");
    EXPECT_TRUE(PanelAt(popUpPath)->IsOpen());

    // The pop-up is already open here, so this call shows that both texts are replaced, not that
    // it opens.
    Menus()->ShowPopUpMessage("Hello", "World");
    EXPECT_EQ(text(header), "Hello");
    EXPECT_EQ(text(message), "World");
}

// Sound button ---------------------------------------------------------------------------

TEST_F(MenuTest, SoundButtonMutesEverythingAndBackAndSavesTheSwitch) {
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(WaitForMainMenuOnScreen());
    SoundManager* sound = SoundManager::Instance();
    // Compares each child's mute flag with the wanted value, so one source that differs is enough
    // for false, in both directions. It relies on every child of the sound manager's object
    // carrying an AudioSource.
    auto allMuted = [&](bool muted) {
        engine::Object* holder = sound->GetObject();
        for (int i = 0; i < holder->ChildCount(); ++i) {
            if (holder->Child(i)->GetComponent<engine::AudioSource>()->mute != muted) {
                return false;
            }
        }
        return true;
    };

    PressKey("KeyM");
    EXPECT_EQ(SoundManager::soundOn, 0);
    EXPECT_TRUE(allMuted(true));
    EXPECT_TRUE(SoundOffImage()->ActiveSelf());
    EXPECT_EQ(SavedInt("SoundOn"), 0);

    // Stopped by hand, so that music playing after the second press shows that the switch starts
    // it again and does not merely unmute it.
    sound->menuMusic->Stop();
    const size_t mark = TraceMark();
    PressKey("KeyM");
    EXPECT_EQ(SoundManager::soundOn, 1);
    EXPECT_TRUE(allMuted(false));
    EXPECT_FALSE(SoundOffImage()->ActiveSelf());
    EXPECT_EQ(SavedInt("SoundOn"), 1);
    EXPECT_TRUE(sound->menuMusic->IsPlaying());
    // Switched on, the button's own click is heard.
    EXPECT_EQ(CuesSince(mark), (std::vector<std::string>{"menuMusic", "buttonClick"}));
}

TEST_F(MenuTest, SoundButtonLeavesTheMusicSwitchAlone) {
    settings.SetInt("SoundOn", 1);
    settings.SetInt("MusicOn", 0);
    ASSERT_TRUE(OpenMainMenu());
    Menus()->ToggleSound();
    // The second call turns the sound back on. This is the moment when the menu music would start
    // if the stored music switch were ignored.
    Menus()->ToggleSound();
    EXPECT_EQ(SoundManager::musicOn, 0);
    EXPECT_FALSE(SoundManager::Instance()->menuMusic->IsPlaying());
    EXPECT_EQ(SavedInt("MusicOn"), 0);
}

// Rate check -----------------------------------------------------------------------------

struct RateCase {
    const char* name;
    int alreadyRated;     // -1: not stored
    int appStartedNumber; // saved before this start; -1: not stored
    // False only for a player who has already answered: the counter is then not read, and no line
    // about it appears.
    bool logged;
    bool promptOpens;
    int storedAfter; // "appStartedNumber" a restarted game would read (-1: not there)
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class RateCheck : public MenuTest, public ::testing::WithParamInterface<RateCase> {};

// The splash counts this start (in memory, unsaved) before the main menu reads the counter.
TEST_P(RateCheck, OpensThePromptOnTheSixthStart) {
    const RateCase& c = GetParam();
    // A value of -1 writes no key at all, which is the state of a save that has never held it.
    if (c.alreadyRated >= 0) {
        settings.SetInt("alreadyRated", c.alreadyRated);
    }
    if (c.appStartedNumber >= 0) {
        settings.SetInt("appStartedNumber", c.appStartedNumber);
    }
    // Makes the prepared values count as saved. Without it SavedInt would find no key, and the
    // fifth start could not show the old 4 still on disk.
    settings.Save();
    // Has to exist before the menu opens, since the line it looks for is logged during the start.
    engine::LogCapture log;
    ASSERT_TRUE(OpenMainMenu());

    // A missing counter counts as 0. The first start therefore gives 1, a stored 4 gives 5 without
    // a prompt, and a stored 5 gives 6 and opens it.
    const int counted = (c.appStartedNumber < 0 ? 0 : c.appStartedNumber) + 1;
    const std::string line = "appStartedNumber " + std::to_string(counted);
    EXPECT_EQ(log.Contains(line), c.logged);
    // Searches without the number, so a line with a wrong count is noticed even where no line is
    // expected.
    EXPECT_EQ(log.Contains("appStartedNumber"), c.logged);
    engine::Object* prompt = Below("PopUps/PopUpRate");
    EXPECT_EQ(prompt->ActiveSelf(), c.promptOpens);
    EXPECT_EQ(PanelAt("PopUps/PopUpRate")->IsOpen(), c.promptOpens);
    EXPECT_EQ(TraceHas("cue showPopup"), c.promptOpens);
    EXPECT_EQ(Menus()->popupOpened, c.promptOpens);
    EXPECT_EQ(SavedInt("appStartedNumber"), c.storedAfter);
    // The store in memory runs ahead of the saved value: on the fifth start it holds 5 while the
    // save still has 4. Opening the prompt sets both to 0.
    EXPECT_EQ(settings.GetInt("appStartedNumber"), c.promptOpens ? 0 : counted);
    EXPECT_EQ(Rate::alreadyRated, c.alreadyRated < 0 ? 0 : c.alreadyRated);
    // Without the read the static keeps whatever it was reset to, so it is compared only when the
    // counter was logged.
    if (c.logged) {
        EXPECT_EQ(Rate::appStartedNumber, c.promptOpens ? 0 : counted);
    }
}

// The stored 9 shows that the limit is six or more, not exactly six. In the last row the count
// reaches 7, yet the earlier answer keeps the prompt closed.
INSTANTIATE_TEST_SUITE_P(Cases, RateCheck,
                         ::testing::Values(RateCase{"FirstEverStart", -1, -1, true, false, -1},
                                           RateCase{"FifthStart", -1, 4, true, false, 4},
                                           RateCase{"SixthStart", -1, 5, true, true, 0},
                                           RateCase{"LongOverdue", 0, 9, true, true, 0},
                                           RateCase{"AlreadyAnswered", 1, 6, false, false, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, RatePromptDoesNotComeBackInTheSameRun) {
    settings.SetInt("appStartedNumber", 6);
    ASSERT_TRUE(OpenMainMenu());
    ASSERT_TRUE(Below("PopUps/PopUpRate")->ActiveSelf());
    Menus()->BackToMainMenu();
    Step();
    ASSERT_TRUE(StepUntilScene("MainScene"));
    // In the old scene the prompt is still active, so this also fails if the menu was not really
    // loaded again.
    EXPECT_FALSE(Below("PopUps/PopUpRate")->ActiveSelf());
}

// A game run through the runtime and closed before this one, in the same process (as a test
// binary runs its tests one after another): its start installed the device's clock, and a
// clock left behind would make the next fresh save's main menu open the daily reward instead
// of the rate prompt it owes.
TEST_F(MenuTest, AGameClosedBeforeLeavesNoClockForTheNextOne) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/flinch-menu-before-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string data = pattern;
    {
        // The argument list points into data, which therefore has to outlive it. The block around
        // the run destroys the runtime and the backend before the folder is removed and the clock
        // is checked.
        std::vector<const char*> argv{"flinch", "--headless", "--data-dir", data.c_str()};
        engine::GameEntry entry = Entry();
        entry.scenesDir = FLINCH_SCENES_DIR;
        engine::RunOptions options;
        std::string error;
        ASSERT_TRUE(engine::ParseRunOptions(static_cast<int>(argv.size()), argv.data(), options,
                                            error, entry.flags))
            << error;
        engine::HeadlessBackend backend;
        engine::Runtime runtime(options, entry);
        ASSERT_TRUE(runtime.Begin(backend));
        // Shows that there was a clock to leave behind; otherwise the check after the block would
        // pass without testing anything.
        EXPECT_TRUE(LocalClock::Installed()) << "the game's start installs the device's clock";
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(runtime.Tick(backend, 1.0f / 60.0f));
        }
        runtime.Finish(backend);
    }
    std::filesystem::remove_all(data);
    EXPECT_FALSE(LocalClock::Installed());

    // One short of the limit, so the start that follows is the sixth and owes the prompt.
    settings.SetInt("appStartedNumber", 5);
    ASSERT_TRUE(OpenMainMenu());
    EXPECT_TRUE(Below("PopUps/PopUpRate")->ActiveSelf());
    EXPECT_EQ(Menus()->CurrentPopUpMenu(), PanelAt("PopUps/PopUpRate"));
    EXPECT_FALSE(Below("PopUps/DailyReward")->ActiveSelf());
}

// Other scenes' starts -------------------------------------------------------------------

// A small scene under another name, built after the main menu made the sound manager.
void BuildScene(engine::Engine& engine, const std::string& text) {
    std::string error;
    auto desc = engine::LibraryOf(engine).ParseScene(text, "inline", error);
    // A fatal assertion needs a function returning void, and it leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(desc) << error;
    engine.SetScene(desc);
}

TEST_F(MenuTest, MatchSceneStartSwapsTheMusic) {
    ASSERT_TRUE(OpenMainMenu());
    // Makes sure that there is music to replace, so the check for silence below means something.
    ASSERT_TRUE(SoundManager::Instance()->menuMusic->IsPlaying());
    BuildScene(*engine, R"({"scene": "Level", "root": [
        {"name": "Canvas", "components": [{"type": "MenuManager", "currentMenu": "Canvas/Panel"}],
         "children": [{"name": "Panel", "components": )" +
                            std::string(PanelComponents) + "}]}]}");
    // The scene is only set so far; the manager's start runs in this step.
    Step();
    EXPECT_TRUE(SoundManager::Instance()->gameplayMusic->IsPlaying());
    EXPECT_FALSE(SoundManager::Instance()->menuMusic->IsPlaying());
    EXPECT_TRUE(PanelAt("Panel")->IsOpen());
}

struct HandPanelCase {
    const char* name;
    bool aiMatch;
    std::vector<std::string> entries; // the names in disabledObjects
    std::string shown;                // the panel open afterwards
    std::vector<std::string> logged;  // in order
};

void PrintTo(const HandPanelCase& c, std::ostream* os) {
    *os << c.name;
}

class HandSelectionStart : public MenuTest, public ::testing::WithParamInterface<HandPanelCase> {};

TEST_P(HandSelectionStart, ShowsThePanelOfTheMatchMode) {
    const HandPanelCase& c = GetParam();
    ASSERT_TRUE(OpenMainMenu());
    auto panel = [](const std::string& name) {
        // For the name Other this gives an object with that name and the shared Menu and Animator
        // components.
        return R"({"name": ")" + name + R"(", "components": )" + PanelComponents + "}";
    };
    // The two-player panel is always present and is the manager's currentMenu, so the one-player
    // case has to move away from it.
    std::string children = panel("HandSelectionPanel2Players");
    std::string disabled;
    for (const std::string& e : c.entries) {
        children += ", " + panel(e);
        // Only the first entry goes without a leading comma: A and B become "Canvas/A",
        // "Canvas/B". An empty list would leave the JSON array empty and still valid.
        disabled += (disabled.empty() ? "\"Canvas/" : ", \"Canvas/") + e + "\"";
    }
    GlobalVariables::aiMatch = c.aiMatch;
    // Begun after the main menu has started, because the complete list of lines is compared and
    // the menu's own lines would spoil it.
    engine::LogCapture log;
    BuildScene(*engine, R"({"scene": "HandSelectionScene", "root": [{"name": "Canvas",
        "components": [{"type": "MenuManager", "currentMenu": "Canvas/HandSelectionPanel2Players",
                        "disabledObjects": [)" +
                            disabled + R"(]}],
        "children": [)" + children +
                            "]}]}");
    Step();
    EXPECT_EQ(log.Lines(), c.logged);
    ASSERT_NE(Menus()->currentMenu, nullptr);
    EXPECT_EQ(Menus()->currentMenu->GetObject()->Name(), c.shown);
    EXPECT_TRUE(Menus()->currentMenu->IsOpen());
    EXPECT_TRUE(Menus()->currentMenu->GetObject()->ActiveSelf());
    // The shown panel was just found active, so this loop also proves that a panel swapped in is
    // no longer among the disabled objects.
    for (engine::Object* o : Menus()->disabledObjects) {
        EXPECT_FALSE(o->ActiveSelf()) << o->Name();
    }
}

// With one player the log holds the number of entries and then each name up to the match, so Last
// is missing from the second row. In the third row no name matches: all three are logged and the
// two-player panel stays.
INSTANTIATE_TEST_SUITE_P(Cases, HandSelectionStart,
                         ::testing::Values(HandPanelCase{"TwoPlayers",
                                                         false,
                                                         {"HandSelectionPanel1Player"},
                                                         "HandSelectionPanel2Players",
                                                         {"HandSelectionPanel1Player"}},
                                           HandPanelCase{
                                               "OnePlayerSwaps",
                                               true,
                                               {"Other", "HandSelectionPanel1Player", "Last"},
                                               "HandSelectionPanel1Player",
                                               {"3", "Other", "HandSelectionPanel1Player"}},
                                           HandPanelCase{"OnePlayerWithoutItsPanel",
                                                         true,
                                                         {"A", "B", "C"},
                                                         "HandSelectionPanel2Players",
                                                         {"3", "A", "B", "C"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Scene loads ----------------------------------------------------------------------------

TEST_F(MenuTest, LoadingASceneWithoutANameSaysSoAndStays) {
    ASSERT_TRUE(OpenMainMenu());
    engine::LogCapture log;
    Menus()->LoadScene("");
    Menus()->LoadSceneAsync("");
    // Gives a load that was wrongly begun, above all the asynchronous one, some frames to show
    // itself before the scene name is checked.
    Step(5);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Can't load scene: Level name to set",
                                                     "Can't load scene: Level name to set"}));
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
}

} // namespace
} // namespace game::testing
