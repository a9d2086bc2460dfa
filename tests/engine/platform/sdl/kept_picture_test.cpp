// The desktop window keeps its last picture in a texture and paints again only where the draw
// list changed: the real game in a real window (ctest runs it under a virtual display),
// stepped by hand. Every presented picture must be the one a whole frame paints on the same
// renderer, pixel for pixel, while a frame of the menu, a match or the pause pop-up repaints a
// small part of the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/sdl/sdl_backend.hpp"
#include "engine/platform/sdl/sdl_draw.hpp"
#include "tests/game/match/match_test_support.hpp"

namespace game::testing {
namespace {

constexpr int Width = 540, Height = 960;

// Where the window keeps its picture: wherever the renderer allows (the back buffer under
// the virtual display's software OpenGL), or a render target, as on renderers whose back
// buffer is new after each present.
enum class Where { Anywhere, Texture };

class KeptPictureTest : public MatchTest, public ::testing::WithParamInterface<Where> {
  protected:
    engine::SdlBackend window;
    SDL_Texture* wholeTarget = nullptr;
    std::unique_ptr<engine::SdlDrawer> wholeDrawer;
    // Over the frames compared: how many were presented, differed, and the most of the
    // window one of them painted again.
    int presented = 0;
    int differing = 0;
    double mostRepainted = 0;
    double repainted = 0;

    void SetUp() override {
        MatchTest::SetUp();
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
            GTEST_SKIP() << "no display (ctest runs this under xvfb-run)";
        }
        if (!window.Open("Flinch kept picture", Width, Height)) {
            GTEST_SKIP() << "SDL could not open a window here";
        }
        int w = 0, h = 0;
        ASSERT_EQ(SDL_GetRendererOutputSize(window.Renderer(), &w, &h), 0);
        wholeTarget = SDL_CreateTexture(window.Renderer(), SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, w, h);
        if (wholeTarget == nullptr) {
            GTEST_SKIP() << "this renderer draws into no texture: " << SDL_GetError();
        }
        wholeDrawer = std::make_unique<engine::SdlDrawer>(window.Renderer());
        if (GetParam() == Where::Texture) {
            window.KeepPictureInTexture();
        }
    }
    void TearDown() override {
        CloseWholeWindow();
        wholeDrawer.reset();
        if (wholeTarget != nullptr) {
            SDL_DestroyTexture(wholeTarget);
        }
        window.Close();
        MatchTest::TearDown();
    }

    // A second window of the same size, hidden, whose back buffer the whole frames are
    // painted in: a rasteriser may fill an edge pixel differently in a texture (drawn upside
    // down) than in a window.
    SDL_Window* wholeWindow = nullptr;
    SDL_Renderer* wholeRenderer = nullptr;
    std::unique_ptr<engine::SdlDrawer> windowDrawer;

    void CloseWholeWindow() {
        windowDrawer.reset();
        if (wholeRenderer != nullptr) {
            SDL_DestroyRenderer(wholeRenderer);
            wholeRenderer = nullptr;
        }
        if (wholeWindow != nullptr) {
            SDL_DestroyWindow(wholeWindow);
            wholeWindow = nullptr;
        }
    }

    std::vector<uint8_t> WholeInAWindow(const engine::DrawList& list, int w, int h) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
        int rw = 0, rh = 0;
        if (wholeRenderer != nullptr) {
            SDL_GetRendererOutputSize(wholeRenderer, &rw, &rh);
        }
        if (rw != w || rh != h) {
            CloseWholeWindow();
            wholeWindow = SDL_CreateWindow("Flinch whole frames", 0, 0, w, h, SDL_WINDOW_HIDDEN);
            wholeRenderer = wholeWindow != nullptr
                                ? SDL_CreateRenderer(wholeWindow, -1, SDL_RENDERER_ACCELERATED)
                                : nullptr;
            if (wholeRenderer == nullptr) {
                ADD_FAILURE() << "no second window: " << SDL_GetError();
                return rgba;
            }
            windowDrawer = std::make_unique<engine::SdlDrawer>(wholeRenderer);
        }
        windowDrawer->DrawFrame(list, w, h);
        EXPECT_EQ(SDL_RenderReadPixels(wholeRenderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(),
                                       w * 4),
                  0);
        SDL_RenderPresent(wholeRenderer);
        return rgba;
    }

    // The list painted whole as the window's picture is kept (in a window or a texture),
    // read back.
    std::vector<uint8_t> Whole(const engine::DrawList& list, int w, int h) {
        if (GetParam() == Where::Anywhere &&
            std::string(window.PictureKeptIn()) == "the back buffer") {
            return WholeInAWindow(list, w, h);
        }
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
        int tw = 0, th = 0;
        SDL_QueryTexture(wholeTarget, nullptr, nullptr, &tw, &th);
        if (tw != w || th != h) {
            SDL_DestroyTexture(wholeTarget);
            wholeTarget = SDL_CreateTexture(window.Renderer(), SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, w, h);
        }
        EXPECT_EQ(SDL_SetRenderTarget(window.Renderer(), wholeTarget), 0);
        wholeDrawer->DrawFrame(list, w, h);
        EXPECT_EQ(SDL_RenderReadPixels(window.Renderer(), nullptr, SDL_PIXELFORMAT_RGBA32,
                                       rgba.data(), w * 4),
                  0);
        SDL_SetRenderTarget(window.Renderer(), nullptr);
        return rgba;
    }

    // Frames as the desktop runs them, each presented picture compared with the whole one;
    // `each` runs before every frame (scripted presses).
    void Frames(int n, const std::function<void(int)>& each = nullptr, bool compare = true) {
        for (int i = 0; i < n; ++i) {
            std::vector<engine::PlatformEvent> events;
            window.Poll(events);
            for (const auto& e : events) {
                // A virtual display without a window manager hands out focus as it likes.
                using T = engine::PlatformEvent::Type;
                if (e.type != T::Pause && e.type != T::Resume) {
                    engine->QueueEvent(e);
                }
            }
            if (each) {
                each(i);
            }
            engine->SetScreenArea(window.VisibleArea());
            Step();
            const uint64_t before = window.FramesPresented();
            window.Present(engine->Frame());
            if (window.FramesPresented() == before || !compare) {
                continue;
            }
            ++presented;
            std::vector<uint8_t> shown;
            int w = 0, h = 0;
            ASSERT_TRUE(window.ReadShown(shown, w, h)) << "the window keeps no picture";
            if (GetParam() == Where::Texture) {
                EXPECT_STREQ(window.PictureKeptIn(), "a texture");
            }
            std::vector<uint8_t> whole = Whole(engine->Frame(), w, h);
            ASSERT_EQ(shown.size(), whole.size());
            size_t wrong = 0, first = 0;
            for (size_t p = 0; p < shown.size(); p += 4) {
                if (!std::equal(shown.begin() + p, shown.begin() + p + 4, whole.begin() + p)) {
                    first = wrong == 0 ? p / 4 : first;
                    ++wrong;
                }
            }
            if (wrong != 0) {
                ++differing;
                ADD_FAILURE() << "frame " << i << ": " << wrong << " pixels differ from the whole "
                              << "frame, the first at (" << first % w << ", " << first / w << ")";
                if (differing > 3) {
                    return;
                }
            }
            const double part = window.LastFrameCost().repaintedPixels / (double{1} * w * h);
            mostRepainted = std::max(mostRepainted, part);
            repainted += part;
        }
    }
    void Restart() {
        presented = differing = 0;
        mostRepainted = repainted = 0;
    }
    double MeanRepainted() const { return presented > 0 ? repainted / presented : 0; }
};

TEST_P(KeptPictureTest, TheMainMenuIsTheWholePictureAndRepaintsLittle) {
    MakeEngine();
    ASSERT_TRUE(engine->LoadScene("MainScene"));
    Frames(120); // arrived, the pop-ups and buttons settled
    Restart();
    Frames(180);
    EXPECT_EQ(differing, 0);
    ASSERT_GT(presented, 0) << "the menu did not move at all";
    std::cout << "main menu, kept in " << window.PictureKeptIn() << ": " << presented
              << " frames presented, " << MeanRepainted() * 100
              << " % of the window repainted on average, at most " << mostRepainted * 100 << " %\n";
    EXPECT_LT(MeanRepainted(), 0.5) << "the menu repaints most of the window every frame";
}

TEST_P(KeptPictureTest, AMatchPlayedByTapsIsTheWholePictureEveryFrame) {
    ASSERT_TRUE(Begin());
    // Both players at a person's pace: slaps, pull-aways, a tap now and then on each half.
    const engine::Vec2 half1 = HalfOf(1), half2 = HalfOf(2);
    Frames(480, [&](int i) {
        if (i % 47 == 11) {
            QueueTap(half1);
        } else if (i % 61 == 30) {
            QueueTap(half2);
        }
    });
    EXPECT_EQ(differing, 0);
    EXPECT_GT(presented, 400);
    std::cout << "match: " << MeanRepainted() * 100 << " % of the window repainted on average\n";
    EXPECT_LT(MeanRepainted(), 0.9) << "the match repaints all of the window every frame";
    // The hands' sleeves drift as the hands breathe: their edges change, not their inside.
    EXPECT_LT(MeanRepainted(), 0.4) << "the hands are repainted with their padding and sleeves";
}

TEST_P(KeptPictureTest, ThePausePopUpRepaintsOnlyWhatMovesBehindIt) {
    ASSERT_TRUE(Begin());
    Frames(120);
    Manager()->PauseGame();
    Frames(60); // the pop-up arrives: compared too
    Restart();
    Frames(120);
    EXPECT_EQ(differing, 0);
    ASSERT_GT(presented, 100) << "the hands go on breathing behind the pause pop-up";
    std::cout << "pause pop-up: " << MeanRepainted() * 100
              << " % of the window repainted on average, at most " << mostRepainted * 100 << " %\n";
    EXPECT_LT(MeanRepainted(), 0.5) << "the dimmed match is repainted whole every frame";
    EXPECT_LT(MeanRepainted(), 0.2) << "the hands are repainted with their padding and sleeves";
}

TEST_P(KeptPictureTest, AResizedOrUncoveredWindowShowsTheWholePicture) {
    MakeEngine();
    ASSERT_TRUE(engine->LoadScene("MainScene"));
    Frames(60);
    SDL_SetWindowSize(window.Window(), 720, 900); // wider than 9:16: the margins show too
    // The frame drawn while the window takes its new size may go to the old buffer, as it
    // always could; from the next one on the window shows the whole picture.
    Frames(2, nullptr, false);
    Frames(30);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(window.Renderer(), &w, &h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 900);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    e.window.windowID = SDL_GetWindowID(window.Window());
    SDL_PushEvent(&e);
    Frames(30);
    EXPECT_EQ(differing, 0);
}

// Small lists of their own, each frame presented and compared with the whole frame.
class KeptListTest : public KeptPictureTest {
  protected:
    std::vector<std::string> texts;
    // Presents the list and compares the window's picture with the whole frame; the share of
    // the window that frame painted again.
    double Show(engine::DrawList& list) {
        list.fingerprint = engine::Fingerprint(list);
        std::vector<engine::PlatformEvent> events;
        window.Poll(events);
        window.Present(list);
        std::vector<uint8_t> shown;
        int w = 0, h = 0;
        EXPECT_TRUE(window.ReadShown(shown, w, h)) << "the window keeps no picture";
        std::vector<uint8_t> whole = Whole(list, w, h);
        EXPECT_EQ(shown.size(), whole.size());
        size_t wrong = 0, first = 0;
        for (size_t p = 0; p + 4 <= std::min(shown.size(), whole.size()); p += 4) {
            if (!std::equal(shown.begin() + p, shown.begin() + p + 4, whole.begin() + p)) {
                first = wrong == 0 ? p / 4 : first;
                ++wrong;
            }
        }
        if (wrong != 0) {
            ++differing;
            ADD_FAILURE() << wrong << " pixels differ from the whole frame, the first at ("
                          << first % w << ", " << first / w << ")";
        }
        return window.LastFrameCost().repaintedPixels / (double{1} * w * h);
    }
    static engine::DrawCmd ShapeCmd(engine::Shape shape, engine::Vec2 at, engine::Vec2 size,
                                    engine::Color color, float radius = 0) {
        engine::DrawCmd c;
        c.kind = engine::DrawCmd::Kind::Shape;
        c.shape = shape;
        c.transform = engine::Affine::Translate(at);
        c.size = size;
        c.color = color;
        c.radius = radius;
        return c;
    }
    static engine::DrawCmd Glyph(const std::string* text, engine::Affine transform,
                                 engine::Vec2 size) {
        engine::DrawCmd c;
        c.kind = engine::DrawCmd::Kind::Glyph;
        c.transform = transform;
        c.size = size;
        c.color = {1, 1, 1, 1};
        c.text = text;
        return c;
    }
};

// A solid sleeve that drifts by fractions of a pixel, as the breathing hands' do, between a
// changing stripe under it and a dim layer over everything: its inside is the same colour in
// both frames and is not painted again, and the picture is still the whole frame's.
TEST_P(KeptListTest, ASolidShapeThatMovesRepaintsItsEdgesNotItsInside) {
    using engine::Shape;
    const engine::Color sleeve{0.13f, 0.63f, 0.42f, 1};
    // The share of the window a frame may repaint: the sleeve's box alone (220 x 440 reference
    // units, 110 x 220 pixels) is 4.7 % of it, the stripe's 1.1 %.
    struct Case {
        Shape shape;
        float radius;
        double most;
        const char* name;
    } cases[] = {{Shape::Rect, 0, 0.03, "rectangle"},
                 {Shape::RoundedRect, 70, 0.03, "rounded rectangle"},
                 {Shape::RoundedRect, 400, 0.045, "pill (its radius clamped)"},
                 {Shape::Circle, 0, 0.045, "circle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 24; ++i) {
            engine::DrawList list;
            list.cmds.push_back(ShapeCmd(Shape::Rect, {0, 0}, {1080, 1920}, {1, 0.42f, 0.42f, 1}));
            // Under the sleeve, a stripe whose colour changes every frame.
            list.cmds.push_back(ShapeCmd(Shape::Rect, {300, 500 + i * 3.0f}, {500, 40},
                                         {0.1f * (i % 7), 0.5f, 0.9f, 1}));
            const float drift = 0.23f * i;
            list.cmds.push_back(
                ShapeCmd(c.shape, {430, 300 + drift}, {220, 440 + drift * 0.5f}, sleeve, c.radius));
            list.cmds.push_back(
                ShapeCmd(Shape::Rect, {0, 0}, {1080, 1920}, {0.04f, 0.06f, 0.14f, 0.7f}));
            const double part = Show(list);
            if (i > 0) {
                EXPECT_LT(part, c.most)
                    << "frame " << i << ": the sleeve's inside was painted again";
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// Glyphs turned, mirrored and moving repaint only around their ink (an emoji's bitmap is
// padded), and nothing they painted is left behind.
TEST_P(KeptListTest, AGlyphRepaintsAroundItsInkWhereverItIsTurned) {
    // Emoji (a pointing finger, a raised hand) and text whose ink is off the middle of its box.
    texts = {"\xF0\x9F\x91\x89", "\xE2\x9C\x8B", ".", "'"};
    struct Case {
        float degrees;
        bool mirrored;
        const char* name;
    } cases[] = {{0, false, "upright"},       {180, false, "half a turn"}, {27, false, "turned"},
                 {-63, false, "turned back"}, {0, true, "mirrored"},       {151, true, "both"}};
    for (const std::string& text : texts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(text + ", " + c.name);
            for (int i = 0; i < 12; ++i) {
                engine::DrawList list;
                list.cmds.push_back(
                    ShapeCmd(engine::Shape::Rect, {0, 0}, {1080, 1920}, {0.29f, 0.55f, 1, 1}));
                list.cmds.push_back(
                    ShapeCmd(engine::Shape::Circle, {240, 600}, {600, 600}, {1, 1, 1, 0.12f}));
                const float s = 1 + 0.02f * i;
                engine::Affine at = engine::Affine::Translate({540 + 1.7f * i, 900 + 0.37f * i}) *
                                    engine::Affine::Rotate(c.degrees + 0.5f * i) *
                                    engine::Affine::Scale({s, c.mirrored ? -s : s}) *
                                    engine::Affine::Translate({-260, -260});
                list.cmds.push_back(Glyph(&text, at, {520, 520}));
                const double part = Show(list);
                // The glyph's box on the screen: 520 units (260 pixels) square, scaled, turned.
                const double turn = (c.degrees + 0.5 * i) * M_PI / 180.0;
                const double side =
                    260 * s * (std::fabs(std::cos(turn)) + std::fabs(std::sin(turn)));
                const double box = side * side / (double{Width} * Height);
                if (i > 0 && text.size() > 1) {
                    EXPECT_LT(part, 0.9 * box) << "frame " << i << ": repainted its whole box";
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// Many small changes far apart stay many small parts: a frame with more than a dozen does
// not repaint the box around all of them.
TEST_P(KeptListTest, ManyChangesFarApartAreRepaintedApart) {
    for (int i = 0; i < 8; ++i) {
        engine::DrawList list;
        list.cmds.push_back(
            ShapeCmd(engine::Shape::Rect, {0, 0}, {1080, 1920}, {1, 0.42f, 0.42f, 1}));
        for (int k = 0; k < 20; ++k) {
            // Twenty dots along the window's diagonal, each changing its colour.
            const float x = 40 + 50.0f * k, y = 40 + 92.0f * k;
            list.cmds.push_back(ShapeCmd(engine::Shape::Circle, {x, y}, {20, 20},
                                         {0.05f * ((i + k) % 20), 0.3f, 0.8f, 1}));
        }
        const double part = Show(list);
        if (i > 0) {
            // Apart, the dots take 0.6 % of the window; the box around them 80 %.
            EXPECT_LT(part, 0.1) << "frame " << i << ": the dots were repainted as one box";
        }
    }
    EXPECT_EQ(differing, 0);
}

// A small change beside a large circle repaints a small part, and of the circle's hundreds
// of triangles hands over only the few that reach into that part.
TEST_P(KeptListTest, ASmallPartTakesOnlyTheTrianglesThatReachIt) {
    int wholeTriangles = 0;
    for (int i = 0; i < 6; ++i) {
        engine::DrawList list;
        list.cmds.push_back(
            ShapeCmd(engine::Shape::Rect, {0, 0}, {1080, 1920}, {0.29f, 0.55f, 1, 1}));
        list.cmds.push_back(
            ShapeCmd(engine::Shape::Circle, {90, 510}, {900, 900}, {1, 1, 1, 0.12f}));
        list.cmds.push_back(
            ShapeCmd(engine::Shape::Circle, {120, 930}, {40, 40}, {0.15f * i, 0.3f, 0.8f, 1}));
        Show(list);
        const int triangles = window.LastFrameCost().triangles;
        if (i == 0) {
            wholeTriangles = triangles; // the first frame is painted whole
        } else {
            EXPECT_LT(triangles, wholeTriangles / 4)
                << "frame " << i << ": the whole circle was handed over for a small part";
        }
    }
    EXPECT_GT(wholeTriangles, 100);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Kept, KeptListTest, ::testing::Values(Where::Anywhere, Where::Texture),
                         [](const ::testing::TestParamInfo<Where>& info) {
                             return std::string(info.param == Where::Texture ? "InATexture"
                                                                             : "Anywhere");
                         });

INSTANTIATE_TEST_SUITE_P(Kept, KeptPictureTest, ::testing::Values(Where::Anywhere, Where::Texture),
                         [](const ::testing::TestParamInfo<Where>& info) {
                             return std::string(info.param == Where::Texture ? "InATexture"
                                                                             : "Anywhere");
                         });

} // namespace
} // namespace game::testing
