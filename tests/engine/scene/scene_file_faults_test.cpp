// Scene, template and animation files that once crashed the loader: each is now refused with
// a message that says what is wrong, and the running scene stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/platform/runtime.hpp"
#include "tests/engine/core/test_components.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Reserves the full length first, so that appending 200000 pieces never has to reallocate. Zero
// times gives an empty string.
std::string Repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Far deeper than any stack holds one call per level.
constexpr size_t Deep = 200000;

// Only joins text, so a case can pass in malformed or oversized JSON unchanged. Braces and commas
// inside the object are up to the caller.
std::string InScene(const std::string& object) {
    return R"({"scene": "S", "root": [)" + object + "]}";
}

// One row of the table. The text is a plain function pointer, so the lambdas that fill it cannot
// capture anything, and the large texts are built when the test asks for them instead of being
// held in the table.
struct FaultCase {
    const char* name;
    std::string (*text)();
    // Pieces of the expected message. Each one is searched for on its own, so their order does not
    // matter and the words between them may change.
    std::vector<const char*> mustSay;
};

// googletest finds this by argument-dependent lookup when it prints a parameter; it has to stay in
// the same namespace as FaultCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// SetUp writes the faulty templates and animations to a fresh directory, then makes the engine and
// gives it a small running scene. The cases refer to those files by name, so renaming one here
// means changing the cases that use it.
class SceneFileFault : public testing::EngineFixture,
                       public ::testing::WithParamInterface<FaultCase> {
  protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp writes the directory's final name over the XXXXXX, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/flinch-scene-faults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "templates");
        fs::create_directories(dir / "animations");
        Write("templates/Loop", R"({"template": "Loop", "root":
            {"name": "Outer", "children": [{"name": "Inner", "template": "Loop"}]}})");
        // Neither file names itself; the cycle shows only when the chain of templates being
        // expanded is followed through both.
        Write("templates/Ping", R"({"template": "Ping", "root":
            {"name": "P", "children": [{"template": "Pong"}]}})");
        Write("templates/Pong", R"({"template": "Pong", "root":
            {"name": "Q", "children": [{"template": "Ping"}]}})");
        // The arrays are opened 200000 deep and never closed, so the file is malformed as well as
        // deep.
        Write("animations/Deep", R"({"states": {"Idle": {"clip": )" + Repeat("[", Deep) + "}}}");
        // 3u << 20 is 3145728 bytes, past the 2 MiB (2097152) limit. The JSON is well formed, so
        // size is the only ground for refusing it.
        Write("animations/Huge",
              R"({"states": {}, "padding": ")" + std::string(3u << 20, 'x') + "\"}");
        // Ten of the one before in each: a couple of kilobytes that ask for ten million objects.
        Write("templates/Bomb0", R"({"template": "Bomb0", "root": {"name": "B"}})");
        // Bomb1 builds 1 + 10 = 11 objects, Bomb2 111, Bomb3 1111 and Bomb4 11111. Bomb4 is
        // therefore the first past 10000, which is why the Bomb7 case expects that file in its
        // message.
        for (int i = 1; i <= 7; ++i) {
            std::string ten = Repeat(R"({"template": "Bomb)" + std::to_string(i - 1) + "\"},", 10);
            ten.pop_back();
            Write("templates/Bomb" + std::to_string(i),
                  R"({"template": "Bomb)" + std::to_string(i) +
                      R"(", "root": {"name": "B", "children": [)" + ten + "]}}");
        }
        scenesDir = dir.string();
        // The cases use both Recorder and Animator components, so the engine's own set is
        // registered along with the test one.
        MakeEngine([](Registry& r) {
            RegisterEngineComponents(r);
            testing::RegisterTestComponents(r);
        });
        // Keep is the object looked for after each refused load, as proof that this scene is still
        // running.
        LoadInline(R"({"scene": "Running", "root": [{"name": "Keep"}]})");
    }
    void TearDown() override { fs::remove_all(dir); }

    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before anything reads it. A folder in the name has to exist already.
        std::ofstream(dir / (name + ".json")) << text;
    }
};

TEST_P(SceneFileFault, IsRefusedWithAMessageAndTheSceneStays) {
    const FaultCase& c = GetParam();
    // First the text goes in directly, which gives back the message itself to compare.
    const std::string error = LoadError(c.text());
    ASSERT_FALSE(error.empty()) << "it loaded";
    for (const char* s : c.mustSay) {
        EXPECT_NE(error.find(s), std::string::npos) << "'" << s << "' not in: " << error;
    }
    // The same file through a real scene change: one log line, the old scene kept.
    Write("Broken", c.text());
    // Capturing starts after the direct load above, so the count below covers the scene change
    // alone.
    LogCapture log;
    bool queued = engine->LoadScene("Broken");
    Step();
    EXPECT_EQ(log.Lines().size(), 1u);
    // A bad file may be turned down by LoadScene at once or fail later in the step; both are
    // accepted, but a queued load that succeeds is not.
    EXPECT_TRUE(!queued || engine->LastLoadFailed());
    EXPECT_EQ(engine->ActiveSceneName(), "Running");
    EXPECT_NE(Find("Keep"), nullptr);
}

// The last argument turns each case's name into the test's name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneFileFault,
    ::testing::Values(
        FaultCase{"DeeplyNestedArrays", [] { return Repeat("[", Deep); }, {"fix the JSON"}},
        FaultCase{"DeeplyNestedObjects", [] { return Repeat("{\"a\":", Deep); }, {"fix the JSON"}},
        FaultCase{"DeepButClosedFieldValue",
                  [] {
                      // Here the brackets balance, so the JSON is well formed and the message has
                      // to name the object and the field instead.
                      return InScene(
                          R"({"name": "P", "components": [{"type": "Recorder", "onPing": )" +
                          Repeat("[", Deep) + Repeat("]", Deep) + "}]}");
                  },
                  {"'P'", "field 'onPing'"}},
        FaultCase{"EventGivenTwice",
                  [] {
                      return InScene(R"({"name": "P", "components": [{"type": "Recorder",
                          "onPing": [{"target": "P", "op": "Add", "arg": 1}],
                          "onPing": [{"target": "P", "op": "Add", "arg": 2}, {"target": "P", "op": "Ping"}]}]})");
                  },
                  {"'P'", "component 'Recorder' sets \"onPing\" twice"}},
        FaultCase{"ObjectListGivenTwice",
                  [] {
                      return InScene(R"({"name": "P", "components": [{"type": "Recorder",
                          "targets": ["P"], "targets": ["P", "P"]}]})");
                  },
                  {"sets \"targets\" twice"}},
        FaultCase{
            "ChildrenGivenTwice",
            [] {
                return InScene(
                    R"({"name": "P", "children": [{"name": "A"}], "children": [{"name": "B"}]})");
            },
            {"'P'", "\"children\" is given twice"}},
        FaultCase{
            "RectKeyGivenTwice",
            [] { return InScene(R"({"name": "P", "rect": {"pos": [1, 2], "pos": [3, 4]}})"); },
            {"rect \"pos\" is given twice"}},
        FaultCase{"TemplateContainingItself",
                  [] { return InScene(R"({"name": "L", "template": "Loop"})"); },
                  {"template 'Loop' contains itself"}},
        FaultCase{"TemplatesContainingEachOther",
                  [] { return InScene(R"({"name": "P", "template": "Ping"})"); },
                  {"template 'Ping' contains itself"}},
        FaultCase{
            "DeeplyNestedControllerFile",
            [] {
                return InScene(
                    R"({"name": "P", "components": [{"type": "Animator", "controllerFile": "Deep"}]})");
            },
            {"'P'", "animations/Deep.json", "fix the JSON"}},
        FaultCase{
            "HugeControllerFile",
            [] {
                return InScene(
                    R"({"name": "P", "components": [{"type": "Animator", "controllerFile": "Huge"}]})");
            },
            {"'P'", "animations/Huge.json' is larger than 2 MiB"}},
        FaultCase{"TemplatesNestedTenDeep",
                  [] { return InScene(R"({"name": "P", "template": "Bomb7"})"); },
                  {"templates/Bomb4.json", "more than 10000 objects", "nested inside each other"}},
        FaultCase{"ManyCopiesOfABigTemplate",
                  [] {
                      // Each copy is within the bound; together they are not.
                      std::string copies = Repeat(R"({"template": "Bomb3"},)", 10);
                      copies.pop_back();
                      // Bomb3 is 1111 objects. P and nine copies make exactly 10000, and the tenth
                      // goes past it. The copies have no name of their own and take B from the
                      // template's root, hence 'P/B' in the message.
                      return InScene(R"({"name": "P", "children": [)" + copies + "]}");
                  },
                  {"object 'P/B': template 'Bomb3' builds more than 10000 objects"}},
        FaultCase{"LargerThanAnySceneNeeds",
                  [] { return InScene(R"({"name": ")" + std::string(3u << 20, 'x') + "\"}"); },
                  {"more than the 2 MiB"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace engine
