// Game pads on the desktop, played with SDL's virtual joysticks: the first two pads plugged
// in are player 1 and player 2, their buttons arrive as pad codes, unplugging lets go of what
// was held and hands the place to a waiting pad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/key_names.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/sdl/sdl_backend.hpp"

namespace engine {
namespace {

using T = PlatformEvent::Type;

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class SdlPadsTest : public testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
            setenv("SDL_VIDEODRIVER", "dummy", 0);
        }
        KeyNames::Reset();
        previousSink = SetLogSink([this](std::string_view line) { logged.emplace_back(line); });
        if (!backend.Open("Flinch pads test", 540, 960)) {
            GTEST_SKIP() << "SDL could not open a window here";
        }
        Keys();
    }
    void TearDown() override {
        for (int index : attached) {
            SDL_JoystickDetachVirtual(index);
        }
        backend.Close();
        SetLogSink(previousSink);
        KeyNames::Reset();
    }
    // Plugs in a pad with the standard layout; returns it opened as a joystick, to press.
    SDL_Joystick* Plug() {
        const int index =
            SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                      SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        attached.push_back(index);
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        return joystick;
    }
    void Unplug(SDL_Joystick* joystick) {
        const int id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
                std::erase(attached, i);
                return;
            }
        }
        ADD_FAILURE() << "no such pad";
    }
    void Set(SDL_Joystick* joystick, SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    }
    // The key events of the next polls, as "+Pad1South" / "-Pad1South".
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (int i = 0; i < 3; ++i) {
            SDL_JoystickUpdate();
            std::vector<PlatformEvent> out;
            backend.Poll(out);
            for (const PlatformEvent& e : out) {
                if (e.type == T::KeyDown || e.type == T::KeyUp) {
                    keys.push_back((e.type == T::KeyDown ? "+" : "-") + std::string(e.key));
                }
            }
        }
        return keys;
    }

    SdlBackend backend;
    std::vector<int> attached;
    std::vector<std::string> logged;
    LogSink previousSink;
};

TEST_F(SdlPadsTest, FirstTwoPadsArePlayersOneAndTwo) {
    SDL_Joystick* first = Plug();
    SDL_Joystick* second = Plug();
    SDL_Joystick* third = Plug();
    Keys();
    EXPECT_EQ(KeyNames::Pad(1), KeyNames::PadStyle::Xbox);
    EXPECT_EQ(KeyNames::Pad(2), KeyNames::PadStyle::Xbox);
    EXPECT_NE(backend.PadOf(1), backend.PadOf(2));

    Set(first, SDL_CONTROLLER_BUTTON_A, true);
    Set(second, SDL_CONTROLLER_BUTTON_X, true);
    Set(third, SDL_CONTROLLER_BUTTON_A, true); // not playing: heard by nobody
    // Pads are read one after the other: only each pad's own order is kept.
    EXPECT_EQ(Sorted(Keys()), (std::vector<std::string>{"+Pad1South", "+Pad2West"}));
    Set(first, SDL_CONTROLLER_BUTTON_A, false);
    Set(first, SDL_CONTROLLER_BUTTON_START, true);
    Set(second, SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    EXPECT_EQ(Sorted(Keys()), (std::vector<std::string>{"+Pad1Start", "+Pad2Up", "-Pad1South"}));

    bool toldThird = false;
    for (const std::string& line : logged) {
        toldThird = toldThird || line.find("third pad") != std::string::npos;
    }
    EXPECT_TRUE(toldThird);
}

TEST_F(SdlPadsTest, UnpluggingLetsGoAndAWaitingPadTakesThePlace) {
    SDL_Joystick* first = Plug();
    SDL_Joystick* second = Plug();
    SDL_Joystick* third = Plug();
    Keys();
    const SDL_JoystickID thirdId = SDL_JoystickInstanceID(third);
    Set(first, SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"+Pad1East"}));

    Unplug(first);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"-Pad1East"}));
    EXPECT_EQ(backend.PadOf(1), thirdId);
    Set(third, SDL_CONTROLLER_BUTTON_Y, true);
    Set(second, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    EXPECT_EQ(Sorted(Keys()), (std::vector<std::string>{"+Pad1North", "+Pad2R1"}));

    Unplug(second);
    Unplug(third);
    Keys();
    EXPECT_FALSE(KeyNames::AnyPad());
}

TEST_F(SdlPadsTest, AHeldButtonIsForgottenWhenTheWindowLosesFocus) {
    SDL_Joystick* pad = Plug();
    Keys();
    Set(pad, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"+Pad1South"}));
    backend.Inject(PlatformEvent::Simple(T::Pause));
    backend.Inject(PlatformEvent::Simple(T::Resume));
    Keys();
    // The release of a press the game already forgot is not passed on; the next press is.
    Set(pad, SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_TRUE(Keys().empty());
    Set(pad, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Keys(), (std::vector<std::string>{"+Pad1South"}));
}

} // namespace
} // namespace engine
