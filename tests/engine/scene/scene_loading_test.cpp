// Scenes from files: loading at once and in the background, survivors, and broken files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/scene/scene_loader.hpp"
#include "tests/engine/core/test_components.hpp"
#include "tests/engine/engine_fixture.hpp"

using namespace engine;
using namespace engine::testing;

namespace {

namespace fs = std::filesystem;

// Each test gets its own directory with two scenes and a template, and an engine that has loaded
// neither scene yet. First holds Keeper, which tests may carry over, and Local, whose presence
// shows whether First is still the running scene. Second can only be built while a Keeper is
// alive.
class SceneLoadingTest : public EngineFixture {
  protected:
    fs::path dir;
    void SetUp() override {
        // A writable array, because mkdtemp fills in the XXXXXX in place.
        char tmpl[] = "/tmp/flinch-scenes-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "templates");
        scenesDir = dir.string();
        Write("First", R"({"scene": "First", "root": [
            {"name": "Keeper", "components": [{"type": "Recorder", "tag": "keeper"}]},
            {"name": "Local", "components": [{"type": "Recorder", "tag": "local"}]}]})");
        // The path "/Keeper" names an object that this scene does not contain. It resolves only if
        // Keeper was kept alive from First; otherwise the whole load fails, which one of the tests
        // below relies on.
        Write("Second", R"({"scene": "Second", "root": [
            // comments and trailing commas are fine
            {"name": "Board", "components": [{"type": "Recorder", "tag": "board", "target": "/Keeper"},],},
            {"name": "Hand", "template": "HandTemplate", "rect": {"pos": [5, 6]}}]})");
        // Palm is a path inside the template, so each copy's Recorder should point at that copy's
        // own child.
        Write("templates/HandTemplate", R"({"template": "HandTemplate", "root":
            {"name": "Hand", "components": [{"type": "Recorder", "tag": "hand", "target": "Palm"}],
             "children": [{"name": "Palm"}]}})");
        MakeEngine(RegisterTestComponents);
        Journal().clear();
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so a load on the next line sees
        // the whole file.
        std::ofstream(dir / (name + ".json")) << text;
    }
};

TEST_F(SceneLoadingTest, LoadTakesEffectAtTheStartOfTheNextFrame) {
    // True means only that the load was accepted; the objects appear during the next step, as the
    // null Local below shows.
    ASSERT_TRUE(engine->LoadScene("First"));
    EXPECT_EQ(Find("Local"), nullptr);
    Step();
    EXPECT_EQ(engine->ActiveSceneName(), "First");
    // Fatal on null, since the next line reads through the object.
    ASSERT_NE(Find("Local"), nullptr);
    EXPECT_TRUE(Get<Recorder>("Local")->Started()) << "started in the same frame";
}

TEST_F(SceneLoadingTest, ObjectsKeptAliveSurviveASceneChange) {
    engine->LoadScene("First");
    Step();
    // This has to come before the step that changes the scene, or Keeper goes with First and
    // "/Keeper" in Second has nothing to point at.
    engine->DontDestroyOnLoad(Find("Keeper"));
    // A Ref can be asked after the change whether its object still exists; a raw pointer could not
    // be tested once the object is gone.
    Ref<Object> local(Find("Local"));
    engine->LoadScene("Second");
    Step();
    EXPECT_FALSE(local);
    ASSERT_NE(Find("Keeper"), nullptr);
    // The tag is written only in First's file, so finding it shows this is the old object and not
    // a new one of the same name.
    EXPECT_EQ(Get<Recorder>("Keeper")->tag, "keeper");
    // A new scene's paths may point at a survivor.
    EXPECT_EQ(Get<Recorder>("Board")->target, Find("Keeper"));
    // A template placed in the scene, with the scene's overrides, its own paths inside.
    Object* hand = Find("Hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->AnchoredPosition(), (Vec2{5, 6}));
    EXPECT_EQ(hand->GetComponent<Recorder>()->target, hand->Find("Palm"));
}

TEST_F(SceneLoadingTest, BackgroundLoadHoldsActivationUntilAllowed) {
    engine->LoadScene("First");
    Step();
    engine->DontDestroyOnLoad(Find("Keeper")); // the new scene points at it
    auto op = engine->LoadSceneAsync("Second");
    // Cleared before the first step, so the load has no frame in which it could activate.
    op->allowSceneActivation = false;
    // The worker reads and parses; wait for it by stepping frames, as a game would.
    for (int i = 0; i < 500 && op->progress < 0.9f; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Step();
    }
    // Progress stops at 0.9 while the scene is read but held back; the rest is reached only on
    // activation.
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    // Further frames with activation still off must not finish the operation or touch the running
    // scene.
    Step(1.0f / 60, 10);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(engine->ActiveSceneName(), "First") << "held back";
    EXPECT_NE(Find("Local"), nullptr);
    op->allowSceneActivation = true;
    // One step is enough once activation is allowed, because the reading is already done.
    Step();
    EXPECT_TRUE(op->isDone);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_EQ(engine->ActiveSceneName(), "Second");
    EXPECT_EQ(Find("Local"), nullptr);
}

// A routine that waits on a background load.
struct Loader : Component {
    FLINCH_COMPONENT(Loader, Component)
  public:
    bool resumed = false;
    // The operation is taken by value so that the coroutine keeps its own share of it while
    // suspended. With a reference, the caller's pointer could be gone by the time the routine
    // resumes.
    Routine Run(std::shared_ptr<SceneLoadOperation> op) {
        co_await WaitUntilDone(op);
        resumed = true; // never reached when the scene change destroys us
    }
};

TEST_F(SceneLoadingTest, RoutinesCanWaitOnABackgroundLoad) {
    engine->LoadScene("First");
    Step();
    engine->DontDestroyOnLoad(Find("Keeper"));
    // The routine lives on Keeper because that object outlasts the change. On Local it would be
    // destroyed with First and resumed would stay false.
    auto* loader = Find("Keeper")->AddComponent<Loader>();
    auto op = engine->LoadSceneAsync("Second");
    loader->StartRoutine(loader->Run(op));
    for (int i = 0; i < 500 && !loader->resumed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Step();
    }
    // The loop above also ends when its rounds run out, so this tells a resumed routine from a
    // timeout.
    EXPECT_TRUE(loader->resumed);
    EXPECT_TRUE(op->isDone);
    EXPECT_FALSE(op->failed);
}

TEST_F(SceneLoadingTest, ABackgroundLoadThatCannotBuildFailsAndKeepsTheScene) {
    engine->LoadScene("First");
    Step();
    auto op = engine->LoadSceneAsync("Second"); // "/Keeper" will not survive: unresolved
    LogCapture log;
    // A failed load also sets isDone, so waiting on it ends either way; code that waits must read
    // failed to tell the two apart.
    for (int i = 0; i < 500 && !op->isDone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Step();
    }
    EXPECT_TRUE(op->isDone);
    EXPECT_TRUE(op->failed);
    EXPECT_EQ(engine->ActiveSceneName(), "First");
    EXPECT_TRUE(log.Contains("no object at that path"));
}

TEST_F(SceneLoadingTest, BrokenFilesFailWithOneClearMessageAndKeepTheScene) {
    engine->LoadScene("First");
    Step();
    struct Case {
        const char* file;
        const char* text;
        std::vector<const char*> mustSay;
    };
    // The rows run from text that does not parse, through unknown types, fields and operations, to
    // paths and templates that lead nowhere. The pieces ask for the place as well as the fault:
    // Bad2 must give the path Panel/Go, and Bad3 must offer speed for the misspelt spede.
    const Case cases[] = {
        {"Bad1",
         "{\"scene\": \"Bad1\", \"root\": [ {\"name\": \"X\",, } ]}",
         {"Bad1.json", "line 1", "fix the JSON"}},
        {"Bad2",
         R"({"scene": "Bad2", "root": [{"name": "Panel", "children": [{"name": "Go", "components": [{"type": "Buton"}]}]}]})",
         {"Bad2.json", "Panel/Go", "unknown component 'Buton'", "fix the type name"}},
        {"Bad3",
         R"({"scene": "Bad3", "root": [{"name": "P", "components": [{"type": "Recorder", "spede": 2}]}]})",
         {"'P'", "no field 'spede'", "speed"}},
        {"Bad4",
         R"({"scene": "Bad4", "root": [{"name": "P", "components": [{"type": "Recorder", "speed": "fast"}]}]})",
         {"field 'speed'", "expected a number"}},
        {"Bad5",
         R"({"scene": "Bad5", "root": [{"name": "P", "components": [{"type": "Recorder", "onPing": [{"target": "P", "op": "Pong"}]}]}]})",
         {"'P'", "calls 'Pong'", "no component there has that operation"}},
        {"Bad6",
         R"({"scene": "Bad6", "root": [{"name": "P", "components": [{"type": "Recorder", "target": "Player1/AnimationHolder"}]}]})",
         {"'P'", "no object at that path", "Player1/AnimationHolder"}},
        {"Bad7",
         R"({"scene": "Bad7", "root": [{"name": "P", "template": "Nope"}]})",
         {"template 'Nope' not found"}},
        {"Bad8", nullptr, {"scene 'Bad8' is not read", "larger than 2 MiB", "make it smaller"}},
    };
    for (const Case& c : cases) {
        // A null text stands for 3 MiB of spaces. The expected message speaks of size and not of
        // JSON, so the limit has to apply before parsing.
        Write(c.file, c.text ? std::string(c.text) : std::string(3u << 20, ' '));
        LogCapture log;
        // The engine's count runs on from case to case, so each case compares with the value just
        // before its own load. The log capture, in contrast, is new in each round.
        const uint64_t faults = engine->BuildFaultCount();
        bool queued = engine->LoadScene(c.file);
        Step();
        // Fatal, because front() on an empty list is undefined.
        ASSERT_EQ(log.Lines().size(), 1u) << c.file;
        const std::string& line = log.Lines().front();
        // Counted once, with the same words, for the hosts that show or report it.
        EXPECT_EQ(engine->BuildFaultCount(), faults + 1) << c.file;
        EXPECT_EQ(engine->LastBuildFault(), line);
        EXPECT_EQ(engine->LastBuildFaultSubject(), "scene '" + std::string(c.file) + "'");
        // rfind with position 0 can match only at the very start, so this checks that the line
        // begins with these words.
        EXPECT_EQ(line.rfind("Can't load scene: ", 0), 0u) << line;
        for (const char* s : c.mustSay) {
            EXPECT_NE(line.find(s), std::string::npos)
                << c.file << ": '" << s << "' not in: " << line;
        }
        EXPECT_TRUE(queued == false || engine->LastLoadFailed()) << c.file;
        EXPECT_EQ(engine->ActiveSceneName(), "First") << c.file;
        EXPECT_NE(Find("Local"), nullptr) << c.file;
    }
}

TEST_F(SceneLoadingTest, CopiesPastTheBoundOnObjectsAreRefusedAndCounted) {
    // 1 + 9 * 1111 = 10000 objects a copy: as large as one file may ask for.
    Write(
        "templates/Thousand", R"({"template": "Thousand", "root": {"name": "T", "children": [)" +
                                  [] {
                                      std::string kids;
                                      // 1109 children with a comma and one more without make 1110;
                                      // with the root T the template has 1111 objects.
                                      for (int i = 0; i < 1109; ++i) {
                                          kids += R"({"name": "K"},)";
                                      }
                                      return kids + R"({"name": "K"})";
                                  }() +
                                  "]}}");
    std::string nine;
    for (int i = 0; i < 9; ++i) {
        nine += std::string(i ? "," : "") + R"({"template": "Thousand"})";
    }
    Write("templates/Big",
          R"({"template": "Big", "root": {"name": "Big", "children": [)" + nine + "]}}");
    engine->LoadScene("First");
    Step();
    std::string error;
    const ObjectDesc* big = LibraryOf(*engine).Template("Big", error);
    ASSERT_NE(big, nullptr) << error;
    // Pins the sum above to the library's own limit. If that constant changes, the sizes in these
    // two files must change with it.
    ASSERT_EQ(big->objectCount, SceneLibrary::MaxObjectsPerFile);
    // Integer division leaves out the copy that would not fit. With the limit at 50000 and only
    // First's two objects alive, (50000 - 2) / 10000 is 4, and a fifth copy would bring the total
    // to 50002.
    const size_t room = (SceneLibrary::MaxLiveObjects - engine->ObjectCount()) / big->objectCount;
    for (size_t i = 0; i < room; ++i) {
        ASSERT_NE(engine->Instantiate(big, nullptr), nullptr) << "copy " << i;
    }
    LogCapture log;
    const uint64_t faults = engine->BuildFaultCount();
    // The copy past the limit is refused as a whole: the result is null, one fault is counted and
    // the total stays within the limit.
    EXPECT_EQ(engine->Instantiate(big, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("refusing to build a copy of 'Big'"));
    EXPECT_TRUE(log.Contains("past 50000"));
    EXPECT_EQ(engine->BuildFaultCount(), faults + 1);
    EXPECT_EQ(engine->LastBuildFaultSubject(), "a copy of 'Big'");
    EXPECT_LE(engine->ObjectCount(), SceneLibrary::MaxLiveObjects);
    // The scene goes on, and what is freed can be built again.
    Step();
    EXPECT_NE(Find("Local"), nullptr);
    // Takes one copy away. In the example above that leaves 30002 objects once it is gone, so
    // another 10000 fit again.
    engine->Destroy(Find("Big"));
    Step();
    EXPECT_NE(engine->Instantiate(big, nullptr), nullptr);
}

TEST_F(SceneLoadingTest, SceneNamesAreNamesNotPaths) {
    LogCapture log;
    // Both names are turned down by LoadScene itself, with no step needed, and for different
    // reasons: the first for its form, the second because no such file exists.
    EXPECT_FALSE(engine->LoadScene("../First"));
    EXPECT_FALSE(engine->LoadScene("Missing"));
    EXPECT_TRUE(log.Contains("not a plain name"));
    EXPECT_TRUE(log.Contains("scene 'Missing' not found"));
}

} // namespace
