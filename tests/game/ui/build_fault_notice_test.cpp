// A scene or template that parses but cannot be built: the game keeps the screen it was on
// and says so over it. Played on a copy of the real scenes with one file broken.
#include "game/ui/build_fault_notice.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/ui/text.hpp"
#include "tests/game/menus/menu_test_support.hpp"

namespace game::testing {
namespace {

namespace fs = std::filesystem;

class BuildFaultNoticeTest : public MenuTest {
  protected:
    fs::path dir;

    void SetUp() override {
        MenuTest::SetUp();
        char pattern[] = "/tmp/flinch-broken-scenes-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::copy(FLINCH_SCENES_DIR, dir, fs::copy_options::recursive);
        scenesDir = dir.string();
    }
    void TearDown() override {
        MenuTest::TearDown();
        fs::remove_all(dir);
    }

    // Replaces the first `from` in a scene file with `to`.
    void Break(const std::string& file, const std::string& from, const std::string& to) {
        std::ifstream in(dir / file);
        std::stringstream text;
        text << in.rdbuf();
        std::string s = text.str();
        const size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos) << from << " not in " << file;
        s.replace(at, from.size(), to);
        std::ofstream(dir / file) << s;
    }

    engine::Object* Panel() const {
        engine::Object* notice = engine->Find("BuildFaultNotice");
        return notice ? notice->Find("Panel") : nullptr;
    }
    std::string Shown() const {
        return Panel()->Find("Message")->GetComponent<engine::Text>()->GetText();
    }
};

TEST_F(BuildFaultNoticeTest, AMenuButtonWhoseSceneDoesNotBuildKeepsTheMenuAndSaysSo) {
    Break("templates/ReadyMark.json", R"("controllerFile": "ReadyMark")",
          R"("controllerFile": "NoSuchMark")");
    ASSERT_TRUE(OpenMainMenu());
    Step(60); // the menu's opening animation
    ASSERT_NE(Panel(), nullptr);
    EXPECT_FALSE(Panel()->ActiveSelf());

    Tap(CentreOf("Canvas/MainMenu/AnimationHolder/TwoPlayersButton"));
    Step(2);
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
    ASSERT_TRUE(Panel()->ActiveInHierarchy());
    const std::string shown = Shown();
    EXPECT_NE(shown.find("Can't open scene 'HandSelectionScene'"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Still showing 'MainScene'"), std::string::npos) << shown;
    EXPECT_NE(shown.find("HandSelectionScene.json"), std::string::npos) << "names the file";
    EXPECT_NE(shown.find("ReadyMark"), std::string::npos) << "names the place: " << shown;

    // It goes after a while, the menu still answers, and the next try says so again.
    StepTo(Now() + 6.1f);
    EXPECT_FALSE(Panel()->ActiveSelf());
    Tap(CentreOf("Canvas/MainMenu/AnimationHolder/OnePlayerButton"));
    Step(2);
    EXPECT_EQ(engine->ActiveSceneName(), "MainScene");
    EXPECT_TRUE(Panel()->ActiveSelf());
}

TEST_F(BuildFaultNoticeTest, AHandTemplateThatDoesNotBuildIsShownInTheMatch) {
    // The hand's shield is the shared Hand template's; Hand_Light points it at a missing file.
    Break("templates/Hand_Light.json", R"("set": {)",
          R"("set": {"ShieldHolder/Shield": {"Animator": {"controllerFile": "NoSuchShield"}},)");
    ASSERT_TRUE(StartMatch(0, 1, 2));
    Step();
    ASSERT_NE(Panel(), nullptr);
    ASSERT_TRUE(Panel()->ActiveInHierarchy());
    const std::string shown = Shown();
    EXPECT_NE(shown.find("Can't open a copy of 'Hand_Light'"), std::string::npos) << shown;
    EXPECT_NE(shown.find("templates/Hand_Light.json"), std::string::npos) << shown;
    EXPECT_NE(shown.find("NoSuchShield"), std::string::npos) << shown;
}

} // namespace
} // namespace game::testing
