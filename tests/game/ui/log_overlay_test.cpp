// The main menu's diagnostics: the frame-rate label that can be switched on, and the log
// overlay behind F3 or a long press on the label.
#include "game/ui/log_overlay.hpp"

#include "engine/core/log.hpp"
#include "engine/ui/text.hpp"
#include "game/ui/fps_counter.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

class LogOverlayTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        LogOverlay::ResetStatics();
    }
    void TearDown() override {
        MenuTest::TearDown();
        LogOverlay::ResetStatics();
    }
    engine::Object* Label() const { return engine->Find("Diagnostics")->Find("FrameRateLabel"); }
    engine::Object* Panel() const { return engine->Find("Diagnostics")->Find("LogPanel"); }
    std::string Lines() const {
        return Panel()->Find("Lines")->GetComponent<engine::Text>()->GetText();
    }
    // A finger held on the label for `seconds`.
    void Hold(float seconds) {
        using Type = engine::PlatformEvent::Type;
        const engine::Vec2 at = Label()->BoxTransform().Apply(Label()->RectSize() * 0.5f);
        engine->QueueEvent(engine::PlatformEvent::Pointer(Type::PointerDown, 100, at));
        StepTo(Now() + seconds);
        engine->QueueEvent(engine::PlatformEvent::Pointer(Type::PointerUp, 100, at));
        Step();
    }
};

TEST_F(LogOverlayTest, TheFrameRateLabelIsOffUntilSwitchedOnAndStaysOnForTheRun) {
    ASSERT_TRUE(OpenMainMenu());
    EXPECT_FALSE(Label()->ActiveSelf());
    PressKey("F2");
    ASSERT_TRUE(Label()->ActiveSelf());
    Step(40);
    EXPECT_EQ(Label()->GetComponent<engine::Text>()->GetText(), "60.00 FPS");

    Menus()->BackToMainMenu();
    Step();
    ASSERT_TRUE(StepUntilScene("MainScene"));
    EXPECT_TRUE(Label()->ActiveSelf());
    // The settings pop-up's switch turns it off again.
    Menus()->ShowPopUpMenu(Below("PopUps/PopUpSettings"));
    Step(30);
    Tap(CentreOf("Canvas/PopUps/PopUpSettings/AnimationHolder/Body/FrameRateSwitch"));
    Step();
    EXPECT_FALSE(Label()->ActiveSelf());
}

TEST_F(LogOverlayTest, F3ShowsTheLastLogLinesDecorated) {
    ASSERT_TRUE(OpenMainMenu());
    EXPECT_FALSE(Panel()->ActiveSelf());
    engine::Log("Can't load scene: Level name to set");
    PressKey("F3");
    ASSERT_TRUE(Panel()->ActiveSelf());
    EXPECT_NE(Lines().find("<color=red>Can't load scene: Level name to set</color>"),
              std::string::npos);
    // New lines show while it is open.
    engine::Log("a new line");
    Step();
    EXPECT_NE(Lines().find("<b>a new line</b>"), std::string::npos);
    PressKey("F3");
    EXPECT_FALSE(Panel()->ActiveSelf());
}

// A run in which nothing was logged yet still shows the panel's header and says so (it once
// opened on an empty panel, because an empty log looked like the one shown last).
TEST_F(LogOverlayTest, AnEmptyLogIsSaidSo) {
    ASSERT_TRUE(OpenMainMenu());
    engine::ClearRecentLogLines();
    PressKey("F3");
    ASSERT_TRUE(Panel()->ActiveSelf());
    EXPECT_NE(Lines().find("nothing logged yet"), std::string::npos) << Lines();
    EXPECT_NE(Lines().find("Log"), std::string::npos);
}

TEST_F(LogOverlayTest, F2ShowsTheFrameRateInTheMatchWithoutTakingAPlayersPress) {
    ASSERT_TRUE(StartMatch(0, 1, 2));
    Step(30);
    ASSERT_NE(engine->Find("Diagnostics"), nullptr) << "the match has the diagnostics";
    EXPECT_FALSE(Label()->ActiveSelf());
    PressKey("F2");
    ASSERT_TRUE(Label()->ActiveInHierarchy());
    Step(40);
    EXPECT_EQ(Label()->GetComponent<engine::Text>()->GetText(), "60.00 FPS");
    // It sits on the middle line over player 2's half: a press there is still player 2's.
    const size_t mark = TraceMark();
    Tap(CentreOf("Diagnostics/FrameRateLabel"));
    EXPECT_EQ(PlayCount(Player(2)->playerControlesAnimator, "PlayerRetreat", mark), 1);
    // F3 shows the log over the match as it does over the menu.
    PressKey("F3");
    EXPECT_TRUE(Panel()->ActiveSelf());
}

TEST_F(LogOverlayTest, HugeLinesAreCutAndTheWholeTextStaysSmall) {
    ASSERT_TRUE(OpenMainMenu());
    // Lines of 640 KB once ran the text layout for minutes: each is cut, and so is the total.
    for (int i = 0; i < 70; ++i) {
        engine::Log("line " + std::to_string(i) + " " + std::string(640u << 10, '<'));
    }
    for (const std::string& kept : engine::RecentLogLines()) {
        EXPECT_LE(kept.size(), engine::RecentLogLineBytes);
    }
    PressKey("F3");
    ASSERT_TRUE(Panel()->ActiveSelf());
    const std::string shown = Lines();
    EXPECT_LT(shown.size(), engine::Text::MaxBytes); // whole: nothing cut off its end
    EXPECT_NE(shown.find("line 69 \xE2\x80\xB9\xE2\x80\xB9"), std::string::npos);
    EXPECT_NE(shown.find("\xE2\x80\xA6</b>"), std::string::npos) << "the newest line ends cut";
    // All the lines a scene may ask for fit as well.
    const std::vector<std::string> many(100, std::string(5000, 'w'));
    EXPECT_LT(LogOverlay::Decorate(many, 1000).size(), engine::Text::MaxBytes);
}

TEST_F(LogOverlayTest, ALongPressOnTheLabelShowsTheOverlayAndAShortOneDoesNot) {
    ASSERT_TRUE(OpenMainMenu());
    PressKey("F2");
    Hold(0.3f);
    EXPECT_FALSE(Panel()->ActiveSelf());
    Hold(1.0f);
    EXPECT_TRUE(Panel()->ActiveSelf());
    EXPECT_NE(Lines().find("appStartedNumber 1"), std::string::npos);
    // A tap on the overlay puts it away.
    Tap(CentreOf("Diagnostics/LogPanel"));
    Step();
    EXPECT_FALSE(Panel()->ActiveSelf());
}

} // namespace
} // namespace game::testing
