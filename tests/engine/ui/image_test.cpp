// Images: the fill amount never leaves 0..1 whichever way it is set, what one image emits,
// and a disabled image neither draws nor takes presses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/ui_components.hpp"
#include "tests/engine/engine_fixture.hpp"

namespace engine::testing {
namespace {

class ImageTest : public EngineFixture {
  protected:
    void SetUp() override { MakeEngine(RegisterUiDrawing); }
};

// One fill amount in the forms it can arrive in. The text form is pasted into the scene unquoted,
// so it must be something the scene reader accepts as a number; NaN and the infinities are among
// those.
struct FillCase {
    const char* json; // as a scene file writes it
    float value;      // as code or an animation hands it over
    float expected;
};

TEST_F(ImageTest, FillAmountStaysWithinZeroAndOne) {
    // Every ordered comparison with not-a-number is false, so limiting by comparison alone can let
    // it through. It has to end as 0, while the infinities go to the nearer end of the range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<FillCase> cases = {
        {"-1", -1.0f, 0.0f}, {"0", 0.0f, 0.0f},  {"0.5", 0.5f, 0.5f},     {"1", 1.0f, 1.0f},
        {"2", 2.0f, 1.0f},   {"NaN", nan, 0.0f}, {"Infinity", inf, 1.0f}, {"-Infinity", -inf, 0.0f},
    };
    LogCapture log; // not-a-number is reported; keep it out of the test output
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.json);
        LoadInline(std::string(R"({"scene": "S", "root": [{"name": "Bar", "components": [
            {"type": "Image", "fillMethod": "horizontal", "fillAmount": )") +
                   c.json + "}]}]}");
        auto* bar = Get<Image>("Bar");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->FillAmount(), c.expected) << "from the scene file";

        // Moves the bar to a value no case expects. Without this a setter that ignored the call
        // would still pass, because the load already left the expected amount in place.
        bar->SetFillAmount(0.25f);
        bar->SetFillAmount(c.value);
        EXPECT_EQ(bar->FillAmount(), c.expected) << "from SetFillAmount";

        bar->SetFillAmount(0.25f);
        // Returns true for values out of range too: they are brought into range, not refused.
        EXPECT_TRUE(bar->SetProperty("fillAmount", c.value));
        // Starts outside 0..1, so a getter that reports success without writing anything would be
        // noticed.
        float read = -5;
        EXPECT_TRUE(bar->GetProperty("fillAmount", read));
        EXPECT_EQ(read, c.expected) << "from SetProperty (animation clips)";

        Step();
        // A bar filled to 0 still emits its command; the amount is handed on with it.
        ASSERT_EQ(engine->Frame().cmds.size(), 1u);
        EXPECT_EQ(engine->Frame().cmds[0].fillAmount, c.expected) << "as drawn";
    }
    EXPECT_TRUE(log.Contains("not a number"));
}

TEST_F(ImageTest, EmitsOneShapeCommandWithItsLook) {
    LoadInline(R"({"scene": "S", "root": [
        {"name": "Ring", "rect": {"anchor": [0, 0], "pivot": [0, 0], "size": [200, 100]},
         "components": [{"type": "Image", "shape": "rounded", "cornerRadius": 12,
                         "color": "#ff000080", "fillMethod": "radial", "fillAmount": 0.75,
                         "fillFromEnd": true}]}
    ]})");
    Step();
    ASSERT_EQ(engine->Frame().cmds.size(), 1u);
    const DrawCmd& cmd = engine->Frame().cmds[0];
    EXPECT_EQ(cmd.kind, DrawCmd::Kind::Shape);
    EXPECT_EQ(cmd.shape, Shape::RoundedRect);
    EXPECT_EQ(cmd.radius, 12);
    EXPECT_EQ(cmd.fill, FillMethod::Radial);
    EXPECT_EQ(cmd.fillAmount, 0.75f);
    EXPECT_TRUE(cmd.fillFromEnd);
    // The alpha written as 80 in hex has to survive the way into the colour and back to the same
    // packed byte.
    EXPECT_EQ(cmd.color.Packed(), 0xff000080u);
    // The command carries the size of the object's rect, here 200 x 100.
    EXPECT_EQ(cmd.size, Vec2(200, 100));
}

TEST_F(ImageTest, PolygonCornersAreFractionsOfTheBox) {
    LoadInline(R"({"scene": "S", "root": [
        {"name": "Arrow", "rect": {"anchor": [0, 0], "pivot": [0, 0], "size": [200, 100]},
         "components": [{"type": "Image", "shape": "polygon",
                         "points": [[0, 0], [1, 0.5], [0, 1]]}]}
    ]})");
    Step();
    // Corners are not stored in the command. They lie in one list that belongs to the frame, and
    // the command holds only its start and count.
    const DrawList& frame = engine->Frame();
    ASSERT_EQ(frame.cmds.size(), 1u);
    const DrawCmd& cmd = frame.cmds[0];
    EXPECT_EQ(cmd.shape, Shape::Polygon);
    ASSERT_EQ(cmd.polyCount, 3u);
    // Checked before the corners are read, since a range reaching past the end of the list would
    // make the indexing below undefined.
    ASSERT_LE(cmd.polyStart + cmd.polyCount, frame.points.size());
    EXPECT_EQ(frame.points[cmd.polyStart + 0], Vec2(0, 0));
    // The corner (1, 0.5) is scaled by the 200 x 100 box to (200, 50).
    EXPECT_EQ(frame.points[cmd.polyStart + 1], Vec2(200, 50));
    EXPECT_EQ(frame.points[cmd.polyStart + 2], Vec2(0, 100));
}

TEST_F(ImageTest, PolygonWithTooFewCornersDrawsNothingAndSaysWhy) {
    LogCapture log;
    LoadInline(R"({"scene": "S", "root": [{"name": "Flat", "components": [
        {"type": "Image", "shape": "polygon", "points": [[0, 0], [1, 1]]}]}]})");
    // Two corners enclose no area. The image is stepped through several frames and must leave the
    // frame without a command, with the reason in the log.
    Step(1.0f / 60, 3);
    EXPECT_TRUE(engine->Frame().cmds.empty());
    EXPECT_TRUE(log.Contains("at least 3"));
}

TEST_F(ImageTest, GlyphReplacesTheShape) {
    LoadInline(R"({"scene": "S", "root": [{"name": "Hand", "components": [
        {"type": "Image", "shape": "circle", "glyph": "✋"}]}]})");
    Step();
    ASSERT_EQ(engine->Frame().cmds.size(), 1u);
    const DrawCmd& cmd = engine->Frame().cmds[0];
    // The glyph wins over the circle that the scene also sets: there is one command, not one for
    // each.
    EXPECT_EQ(cmd.kind, DrawCmd::Kind::Glyph);
    ASSERT_NE(cmd.text, nullptr);
    EXPECT_EQ(*cmd.text, "✋");
    // The command points at the image's own string, it holds no copy. A frame's commands must
    // therefore not be used once that image is gone.
    EXPECT_EQ(cmd.text, &Get<Image>("Hand")->glyph);
}

TEST_F(ImageTest, DisabledImageNeitherDrawsNorTakesPresses) {
    LoadInline(R"({"scene": "S", "root": [
        {"name": "Back", "components": [{"type": "Image", "color": "#0000ff"}]},
        {"name": "Cover", "components": [{"type": "Image", "color": "#ff0000", "enabled": false}]}
    ]})");
    // Fetched once and used across both steps. The hit checks compare these pointers, so they
    // prove which component was hit, not just that one was.
    auto* back = Get<Image>("Back");
    auto* cover = Get<Image>("Cover");
    Step();
    ASSERT_EQ(engine->Frame().cmds.size(), 1u);
    EXPECT_EQ(engine->Frame().cmds[0].color.Packed(), 0x0000ffffu);
    auto hits = engine->HitTargets();
    // Cover lies over Back but is disabled, so a press has to go through to Back.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].component, back);

    cover->SetEnabled(true);
    Step();
    ASSERT_EQ(engine->Frame().cmds.size(), 2u);
    EXPECT_EQ(engine->Frame().cmds[1].color.Packed(), 0xff0000ffu);
    hits = engine->HitTargets();
    ASSERT_EQ(hits.size(), 2u);
    // Once enabled, Cover is the later sibling: it is drawn second and is therefore the first hit.
    EXPECT_EQ(hits[0].component, cover);
}

TEST_F(ImageTest, SceneNamesAreCheckedWithTheChoices) {
    std::string error = LoadError(R"({"scene": "S", "root": [{"name": "Bad", "components": [
        {"type": "Image", "shape": "hexagon"}]}]})");
    // The scene asks for "hexagon" and never mentions "polygon", so that word can only come from
    // the list of valid shapes. The message has to quote the bad name as well.
    EXPECT_NE(error.find("\"polygon\""), std::string::npos) << error;
    EXPECT_NE(error.find("hexagon"), std::string::npos) << error;
    error = LoadError(R"({"scene": "S", "root": [{"name": "Bad", "components": [
        {"type": "Image", "fillMethod": "diagonal"}]}]})");
    EXPECT_NE(error.find("\"radial\""), std::string::npos) << error;
    error = LoadError(R"({"scene": "S", "root": [{"name": "Bad", "components": [
        {"type": "Image", "points": [[0, 0], [1]]}]}]})");
    // The second point has one number where two are needed, and the error must show the form
    // expected.
    EXPECT_NE(error.find("[x, y]"), std::string::npos) << error;
    error = LoadError(R"({"scene": "S", "root": [{"name": "Bad", "components": [
        {"type": "Graphic"}]}]})");
    // Graphic is a known type that can't be placed by itself, so the error says so and doesn't
    // call the name unknown.
    EXPECT_NE(error.find("abstract"), std::string::npos) << error;
}

} // namespace
} // namespace engine::testing
