// The rate prompt in the real main menu: opened by the sixth start, answered by a star or
// by "no thanks".
#include "game/menus/rate.hpp"

#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

// Follows the rate prompt from its opening on the sixth start to the answer it stores. OpenPrompt
// prepares the counter, catches the addresses the game opens in a list and brings up the main
// menu. The tests then tap a star or the refusal button, or call RateClicked directly. They
// compare lit stars, caught addresses, the number of saves and the moment the prompt closes.
constexpr const char* StarsPath = "PopUps/PopUpRate/AnimationHolder/Body/ContentHolder/StarsHolder";

class RateTest : public MenuTest {
  protected:
    std::vector<std::string> opened;

    // The fifth start was the last one counted: this one opens the prompt. With a store page,
    // the game runs on Android and the scene author has set its address there.
    void OpenPrompt(bool storePage = true) {
        settings.SetInt("appStartedNumber", 5);
        // The engine is made first because the address hook has to be in place before the menu
        // runs. OpenMainMenu makes an engine only when there is none, so it keeps this one.
        Make();
        engine->openUrl = [this](const std::string& url) { opened.push_back(url); };
        ASSERT_TRUE(OpenMainMenu());
        ASSERT_TRUE(Prompt()->IsOpen());
        ASSERT_NE(rate(), nullptr);
        if (storePage) {
            engine->platform = "android";
            rate()->rateUrlAndroid = StorePage;
            // The component's own start may have run before the platform and the address were set.
            // Start chooses the address, so it is called again.
            rate()->Start();
        }
        Step(30); // the prompt has finished opening
    }
    static constexpr const char* StorePage = "https://play.google.com/store/apps/details?id=flinch";
    std::string Message() const {
        engine::Object* o =
            Below("PopUps/PopUpRate/AnimationHolder/Body/ContentHolder/TextMessage");
        return o ? o->GetComponent<engine::Text>()->text : "";
    }
    Menu* Prompt() const { return PanelAt("PopUps/PopUpRate"); }
    Rate* rate() const {
        engine::Object* o = Below("PopUps/PopUpRate");
        return o ? o->GetComponent<Rate>() : nullptr;
    }
    // Which of the five stars are lit.
    std::vector<bool> Lit() const {
        std::vector<bool> lit;
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            engine::Object* star = Below(std::string(StarsPath) + "/StarBG" + n + "/Star" + n);
            // A star is lit when its image component is enabled; whether the object is active does
            // not matter. A missing star counts as unlit.
            lit.push_back(star && star->GetComponent<engine::Image>()->Enabled());
        }
        return lit;
    }
    int Clicks(size_t mark) const { return TraceCount("cue buttonClick", mark); }
};

TEST_F(RateTest, TheShippedSceneSetsNoPlaceholderAddresses) {
    OpenPrompt(false);
    for (const std::string* url :
         {&rate()->rateUrlAndroid, &rate()->rateUrlIOS, &rate()->rateUrlWinPhone,
          &rate()->rateUrlWinStore, &rate()->rateUrlMAC, &rate()->rateUrlWeb}) {
        EXPECT_EQ(*url, "") << "an address the scene sets must be the game's real store page";
    }
    EXPECT_EQ(rate()->RateUrl(), "");
    EXPECT_EQ(Lit(), std::vector<bool>(5, false));
    EXPECT_TRUE(opened.empty());
}

TEST_F(RateTest, EachPlatformOpensItsOwnStoreAddress) {
    OpenPrompt(false);
    Rate& r = *rate();
    r.rateUrlAndroid = "https://play.example/a";
    r.rateUrlIOS = "https://apps.example/i";
    r.rateUrlWinPhone = "https://phone.example/p";
    r.rateUrlWinStore = "https://store.example/w";
    r.rateUrlMAC = "https://mac.example/m";
    r.rateUrlWeb = "https://page.example/web";
    struct Case {
        const char* platform;
        std::string want;
    };
    // Windows takes the WinStore address, never the WinPhone one, and Linux falls back to the web
    // page. An empty or unknown platform gets no address at all.
    for (const Case& c :
         {Case{"android", r.rateUrlAndroid}, Case{"ios", r.rateUrlIOS},
          Case{"windows", r.rateUrlWinStore}, Case{"mac", r.rateUrlMAC}, Case{"web", r.rateUrlWeb},
          Case{"linux", r.rateUrlWeb}, Case{"", ""}, Case{"amiga", ""}}) {
        engine->platform = c.platform;
        // Changing the platform alone has no effect on the chosen address until Start runs again.
        r.Start();
        EXPECT_EQ(r.RateUrl(), c.want) << c.platform;
    }
}

TEST_F(RateTest, WithoutAStoreAddressAStarThanksThePlayerAndOpensNothing) {
    OpenPrompt(false);
    // Kept from before the tap, to show that the text really changes and did not contain the
    // thanks all along.
    const std::string asked = Message();
    const size_t mark = TraceMark();
    Tap(CentreOf("Canvas/" + std::string(StarsPath) + "/StarBG4"));
    Step();
    EXPECT_EQ(Lit(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_TRUE(opened.empty());
    EXPECT_NE(Message(), asked);
    EXPECT_NE(Message().find("Thank"), std::string::npos) << Message();
    EXPECT_EQ(SavedInt("alreadyRated"), 1);
    // Covers the half second for which the prompt stays open after a star.
    Step(40);
    EXPECT_FALSE(Prompt()->IsOpen()) << "the prompt closes as after a store page";
    EXPECT_TRUE(TraceHas("cue hidePopup", mark));
}

TEST_F(RateTest, ThirdStarLightsThreeOpensTheStoreAndCloses) {
    OpenPrompt();
    // The saves made while opening are taken as the base, so the checks below count only those the
    // answer causes.
    const int saves = settings.SaveCount();
    const size_t mark = TraceMark();
    // Pressed as a player does: a tap on the third star, clicked when the finger lifts.
    Tap(CentreOf("Canvas/" + std::string(StarsPath) + "/StarBG3"));
    Step();
    // The wait until the hide counts from the frame in which the click arrives, not from the tap.
    const float clicked = Now();
    EXPECT_EQ(Clicks(mark), 1);
    EXPECT_EQ(SavedInt("alreadyRated"), 1);
    EXPECT_EQ(settings.SaveCount(), saves + 1);
    EXPECT_EQ(Rate::alreadyRated, 1);
    EXPECT_EQ(Lit(), (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(opened, std::vector<std::string>{StorePage});

    StepToFrameBefore(clicked + 0.5f);
    EXPECT_TRUE(Prompt()->IsOpen()) << "open for half a second after the store page";
    Step();
    EXPECT_FALSE(Prompt()->IsOpen());
    EXPECT_TRUE(TraceHas("cue hidePopup", mark));
    EXPECT_EQ(Clicks(mark), 2) << "the hide clicks as well";
    const float hidden = Now();

    // Saved again half a second and one frame after the hide.
    StepTo(hidden + 0.5f);
    EXPECT_EQ(settings.SaveCount(), saves + 1);
    Step();
    EXPECT_EQ(settings.SaveCount(), saves + 2);
    // Putting the object away has its own wait of 1.2 seconds, counted from the hide. Measured
    // from the click it is about 1.7 seconds.
    StepTo(hidden + 1.2f);
    EXPECT_FALSE(Below("PopUps/PopUpRate")->ActiveSelf());
}

TEST_F(RateTest, OnlyTheFirstStarPressCounts) {
    OpenPrompt();
    rate()->RateClicked(2);
    Step(5);
    // If this press counted, all five stars would be lit and a second address would be in the
    // list.
    rate()->RateClicked(5);
    Step(5);
    EXPECT_EQ(Lit(), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(RateTest, NoThanksOnlyRemembersTheAnswerAndCloses) {
    OpenPrompt();
    const size_t mark = TraceMark();
    Tap(CentreOf("Canvas/PopUps/PopUpRate/AnimationHolder/Body/NotNowButton"));
    Step();
    EXPECT_EQ(SavedInt("alreadyRated"), 1);
    EXPECT_FALSE(Prompt()->IsOpen());
    EXPECT_EQ(Clicks(mark), 2) << "its own click and the hide's";
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Lit(), std::vector<bool>(5, false));
    Step(80);
    EXPECT_FALSE(Below("PopUps/PopUpRate")->ActiveSelf());

    // Answered for good: the next main menu neither reads the counter nor opens the prompt.
    engine::LogCapture log;
    Menus()->BackToMainMenu();
    Step();
    ASSERT_TRUE(StepUntilScene("MainScene"));
    EXPECT_FALSE(log.Contains("appStartedNumber"));
    EXPECT_FALSE(Below("PopUps/PopUpRate")->ActiveSelf());
}

class RateOutOfRange : public RateTest, public ::testing::WithParamInterface<int> {};

TEST_P(RateOutOfRange, OnlyStoresTheAnswerNowAndOneFrameLater) {
    OpenPrompt();
    const int saves = settings.SaveCount();
    // The values 0 and 6 lie just outside the five stars, and -1 covers negative numbers. The
    // answer is stored as for a real star, but nothing is lit or opened.
    rate()->RateClicked(GetParam());
    EXPECT_EQ(settings.SaveCount(), saves + 1);
    EXPECT_EQ(SavedInt("alreadyRated"), 1);
    Step();
    EXPECT_EQ(settings.SaveCount(), saves + 2);
    // Well past the half second after which a real star closes the prompt, so a prompt still open
    // shows that no hide was waiting.
    Step(90);
    EXPECT_TRUE(Prompt()->IsOpen());
    EXPECT_EQ(Lit(), std::vector<bool>(5, false));
    EXPECT_TRUE(opened.empty());
}

INSTANTIATE_TEST_SUITE_P(Stars, RateOutOfRange, ::testing::Values(0, 6, -1));

} // namespace
} // namespace game::testing
