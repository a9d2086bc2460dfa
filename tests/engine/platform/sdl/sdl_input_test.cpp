/*
 * Checks how raw SDL input becomes engine input. Finger and mouse positions go through the
 * letterbox into a 1080 x 1920 reference space, scancodes become web keyboard codes, and mouse
 * buttons and fingers become small pointer ids. The key codes also serve as the keys of the table
 * that holds what a keyboard layout prints. The tests call the conversions directly and open no
 * window; only the finger slots carry state from one call to the next.
 */
#include "engine/platform/sdl/sdl_input.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace engine {
namespace {

struct MappingCase {
    const char* name;
    // Position as a fraction of the whole window, bars included: 0 is the left or top edge, 1 the
    // right or bottom.
    float nx, ny;
    int width, height;
    // In reference units. A touch on a bar is not clamped, so it falls below 0 or beyond 1080 x
    // 1920.
    Vec2 expected;
};

TEST(FingerToReference, MapsThroughTheLetterboxOfWideAndTallWindows) {
    // 1920 x 1080: the picture is 607.5 px wide, centred, so bars of 656.25 px on each side.
    // 1080 x 2400: scale 1, bars of 240 px above and below.
    const MappingCase cases[] = {
        {"exact fit, centre", 0.5f, 0.5f, 540, 960, {540, 960}},
        {"exact fit, corner", 1, 1, 540, 960, {1080, 1920}},
        {"wide, centre", 0.5f, 0.5f, 1920, 1080, {540, 960}},
        {"wide, left edge of picture", 656.25f / 1920, 0, 1920, 1080, {0, 0}},
        {"wide, right edge of picture", 1263.75f / 1920, 1, 1920, 1080, {1080, 1920}},
        {"wide, in the left bar", 0, 0.5f, 1920, 1080, {-1166.6667f, 960}},
        {"tall, centre", 0.5f, 0.5f, 1080, 2400, {540, 960}},
        {"tall, top of picture", 0, 0.1f, 1080, 2400, {0, 0}},
        {"tall, bottom of picture", 1, 0.9f, 1080, 2400, {1080, 1920}},
        {"tall, in the top bar", 0.25f, 0, 1080, 2400, {270, -240}},
    };
    for (const MappingCase& c : cases) {
        // For the left bar case the scale is 1080 / 1920 = 0.5625, so x = (0 - 656.25) / 0.5625 =
        // -1166.67.
        Vec2 p = FingerToReference(c.nx, c.ny, c.width, c.height);
        // The tolerance is needed because 0.1f and 0.9f are not exact and the expected -1166.6667
        // is itself rounded.
        EXPECT_NEAR(p.x, c.expected.x, 0.05f) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 0.05f) << c.name;
    }
}

TEST(WindowToReference, MapsMousePixelsLikeFingers) {
    // 960 / 1920 and 540 / 1080 are both exactly 0.5, so the two results can be compared without a
    // tolerance.
    EXPECT_EQ(WindowToReference(960, 540, 1920, 1080), FingerToReference(0.5f, 0.5f, 1920, 1080));
    Vec2 p = WindowToReference(656.25f, 0, 1920, 1080);
    EXPECT_NEAR(p.x, 0, 0.01f);
    EXPECT_NEAR(p.y, 0, 0.01f);
    // A window that has no size yet (being created or minimised) maps to the origin, not NaN.
    Vec2 none = WindowToReference(10, 10, 0, 0);
    EXPECT_EQ(none, Vec2(0, 0));
}

TEST(ScancodeToCode, NamesKeysAsWebKeyboardCodes) {
    struct Case {
        SDL_Scancode scancode;
        const char* code;
    } cases[] = {
        {SDL_SCANCODE_A, "KeyA"},
        {SDL_SCANCODE_Z, "KeyZ"},
        {SDL_SCANCODE_1, "Digit1"},
        {SDL_SCANCODE_9, "Digit9"},
        {SDL_SCANCODE_0, "Digit0"},
        {SDL_SCANCODE_SPACE, "Space"},
        {SDL_SCANCODE_RETURN, "Enter"},
        {SDL_SCANCODE_ESCAPE, "Escape"},
        {SDL_SCANCODE_TAB, "Tab"},
        {SDL_SCANCODE_BACKSPACE, "Backspace"},
        {SDL_SCANCODE_UP, "ArrowUp"},
        {SDL_SCANCODE_DOWN, "ArrowDown"},
        {SDL_SCANCODE_LEFT, "ArrowLeft"},
        {SDL_SCANCODE_RIGHT, "ArrowRight"},
        {SDL_SCANCODE_F1, "F1"},
        {SDL_SCANCODE_F12, "F12"},
        {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
        {SDL_SCANCODE_RSHIFT, "ShiftRight"},
        {SDL_SCANCODE_LCTRL, "ControlLeft"},
        {SDL_SCANCODE_RALT, "AltRight"},
        {SDL_SCANCODE_KP_0, "Numpad0"},
        {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
        {SDL_SCANCODE_APOSTROPHE, "Quote"},
        {SDL_SCANCODE_GRAVE, "Backquote"},
    };
    for (const Case& c : cases) {
        const char* code = ScancodeToCode(c.scancode);
        // A missing name ends the whole test here, so later rows are not tried.
        ASSERT_NE(code, nullptr) << c.code;
        EXPECT_STREQ(code, c.code);
    }
    EXPECT_EQ(ScancodeToCode(SDL_SCANCODE_UNKNOWN), nullptr);
    // Null is also the answer for a real key that has no code here, so callers must check for it.
    EXPECT_EQ(ScancodeToCode(SDL_SCANCODE_MUTE), nullptr);
}

TEST(ScancodeToCode, EveryNameFitsAnEventKeyField) {
    PlatformEvent e;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const char* code = ScancodeToCode(static_cast<SDL_Scancode>(sc));
        if (code != nullptr) {
            // Strictly less, because strlen leaves out the terminating zero: "NumpadEnter" has 11
            // characters and needs 12 bytes.
            EXPECT_LT(std::strlen(code), sizeof e.key) << code;
        }
    }
}

TEST(MouseButtonToPointer, GivesEachButtonItsOwnPointer) {
    struct Case {
        uint8_t sdl;
        bool mapped;
        int id;
        PointerButton button;
    } cases[] = {
        {SDL_BUTTON_LEFT, true, 0, PointerButton::Primary},
        {SDL_BUTTON_RIGHT, true, 1, PointerButton::Secondary},
        {SDL_BUTTON_MIDDLE, true, 2, PointerButton::Middle},
        {SDL_BUTTON_X1, false, -1, PointerButton::Primary},
    };
    for (const Case& c : cases) {
        PointerButton button = PointerButton::Primary;
        // Reset for each row, so an id left by the previous button cannot satisfy the check.
        int id = -1;
        EXPECT_EQ(MouseButtonToPointer(c.sdl, button, id), c.mapped) << int(c.sdl);
        // For an unmapped button only the false result is checked; the id and button in its row
        // are not compared.
        if (c.mapped) {
            EXPECT_EQ(id, c.id);
            EXPECT_EQ(button, c.button);
        }
    }
}

TEST(FingerSlots, KeepIdsSmallAndHandLiftedSlotsToTheNextFinger) {
    FingerSlots slots;
    const int64_t screen = 3, pad = 9;
    // Finger ids start at 100, clear of the mouse pointers 0 to 2.
    EXPECT_EQ(slots.Press(screen, 987654321), 100);
    EXPECT_EQ(slots.Press(screen, 42), 101);
    EXPECT_EQ(slots.Press(screen, 987654321), 100) << "a repeated press keeps its id";
    EXPECT_EQ(slots.Press(pad, 42), 102)
        << "the same finger id on another device is another finger";
    EXPECT_EQ(slots.Find(screen, 42), 101);
    EXPECT_EQ(slots.Release(screen, 987654321), 100);
    EXPECT_EQ(slots.Find(screen, 987654321), -1);
    // 101 and 102 are still held, so the slot just released is the lowest free one.
    EXPECT_EQ(slots.Press(screen, 5), 100) << "the lowest free slot is reused";
    // Fingers 5 and 42 on the screen and 42 on the pad.
    EXPECT_EQ(slots.ActiveCount(), 3);
    EXPECT_EQ(slots.Release(screen, 777), -1) << "a finger never seen landing";
    slots.Clear();
    EXPECT_EQ(slots.ActiveCount(), 0);
    // This finger held 102 before; after Clear the numbering starts again at 100.
    EXPECT_EQ(slots.Press(pad, 42), 100);
}

} // namespace
} // namespace engine

namespace {

// A French AZERTY keyboard as SDL reports it: the key at Q's place types "a", at A's "q", at
// M's ",", at ";" "m", the digit row "&é..." unshifted.
SDL_Keycode Azerty(SDL_Scancode sc) {
    switch (sc) {
    case SDL_SCANCODE_Q:
        return SDLK_a;
    case SDL_SCANCODE_A:
        return SDLK_q;
    case SDL_SCANCODE_W:
        return SDLK_z;
    case SDL_SCANCODE_Z:
        return SDLK_w;
    case SDL_SCANCODE_M:
        return SDLK_COMMA;
    case SDL_SCANCODE_SEMICOLON:
        return SDLK_m;
    case SDL_SCANCODE_1:
        return SDLK_AMPERSAND;
    case SDL_SCANCODE_2:
        // SDL gives a printing key's keycode as its Unicode code point, here U+00E9.
        return 0xE9; // é
    case SDL_SCANCODE_S:
        return SDLK_s;
    case SDL_SCANCODE_ESCAPE:
        return SDLK_ESCAPE;
    case SDL_SCANCODE_RETURN:
        return SDLK_RETURN;
    case SDL_SCANCODE_SPACE:
        return SDLK_SPACE;
    default:
        return SDLK_UNKNOWN;
    }
}

TEST(LayoutNames, NameEachPrintingKeyByWhatTheLayoutPrints) {
    // The layout is passed in as a function, so the result does not depend on the keyboard of the
    // machine running the test.
    const auto names = engine::LayoutNames(&Azerty);
    EXPECT_EQ(names.at("KeyQ"), "a");
    EXPECT_EQ(names.at("KeyA"), "q");
    EXPECT_EQ(names.at("KeyM"), ",");
    EXPECT_EQ(names.at("Semicolon"), "m");
    EXPECT_EQ(names.at("Digit1"), "&");
    // U+00E9 in UTF-8: the keycode is one number, but the name takes two bytes.
    EXPECT_EQ(names.at("Digit2"), "\xC3\xA9");
    EXPECT_EQ(names.at("KeyS"), "s");
    // Keys that print nothing have no layout name: their own names stand.
    EXPECT_EQ(names.count("Escape"), 0u);
    // Azerty does return keycodes for Escape, Return and Space, so having a keycode is not enough
    // to get a layout name.
    EXPECT_EQ(names.count("Enter"), 0u);
    EXPECT_EQ(names.count("Space"), 0u);
}

} // namespace
