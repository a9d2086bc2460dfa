/*
 * Pushes hand-made SDL events at a backend with an open window and compares what Poll gives back:
 * pointers, keys, pause and resume, back and quit. The fixture's helpers build raw events, Send
 * queues them and polls at once, and Only drops the types a test does not ask about, since a
 * window manager may add events of its own. The tests without a window check what is logged, how
 * links are opened and how audio starts and stops. Several steer SDL or the search path through
 * environment variables, which must be set before the call they are meant to affect.
 */
#include "engine/platform/sdl/sdl_backend.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/mixer.hpp"
#include "engine/core/log.hpp"

namespace engine {
namespace {

using T = PlatformEvent::Type;

// Sets an environment variable for the life of the object.
class ScopedEnv {
  public:
    // The name is kept as a bare pointer, so it must outlive the object, as string literals do.
    // The old value is copied before setenv, which may invalidate what getenv returned.
    ScopedEnv(const char* name_, const std::string& value) : name(name_) {
        const char* old = std::getenv(name_);
        had = old != nullptr;
        previous = had ? old : "";
        setenv(name_, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // An unset variable and one set to an empty string are different states, so the first is
        // removed again and the second is put back as empty.
        if (had) {
            setenv(name, previous.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

  private:
    const char* name;
    std::string previous;
    bool had = false;
};

// Keeps the order of arrival, which the tests compare against. A type listed twice would return
// its events twice.
std::vector<PlatformEvent> Only(const std::vector<PlatformEvent>& events,
                                std::initializer_list<T> types) {
    std::vector<PlatformEvent> out;
    for (const PlatformEvent& e : events) {
        for (T t : types) {
            if (e.type == t) {
                out.push_back(e);
            }
        }
    }
    return out;
}

class SdlBackendTest : public testing::Test {
  protected:
    void SetUp() override {
        // Without a display server SDL's dummy driver is used. The final 0 leaves a driver already
        // chosen in the environment alone.
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
            setenv("SDL_VIDEODRIVER", "dummy", 0);
        }
        // Skipping in SetUp also keeps the test body from running, so the bodies may rely on an
        // open window.
        if (!backend.Open("Flinch test", 540, 960)) {
            GTEST_SKIP() << "SDL could not open a window here";
        }
        // The window manager may grant another size than the one asked for, so tests aim by the
        // size read back.
        SDL_GetWindowSize(backend.Window(), &width, &height);
        Drain();
    }
    std::vector<PlatformEvent> Drain() {
        std::vector<PlatformEvent> out;
        backend.Poll(out);
        return out;
    }
    std::vector<PlatformEvent> Send(std::initializer_list<SDL_Event> events) {
        // Taken by value because SDL_PushEvent wants a non-const pointer. SDL copies the event
        // into its queue.
        for (SDL_Event e : events) {
            SDL_PushEvent(&e);
        }
        return Drain();
    }
    SDL_Event Mouse(Uint32 type, uint8_t button, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.which = which;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // The mask of held buttons in motion.state stays 0, so moves for held buttons have to follow
    // from the button events sent before.
    SDL_Event Motion(int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    // SDL gives finger positions as fractions of the window, so 0.5 is the centre at whatever size
    // was granted.
    SDL_Event Finger(Uint32 type, int64_t finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // The scancode is filled in but keysym.sym stays 0, so an expected key name has to come from
    // the physical key.
    SDL_Event Key(Uint32 type, SDL_Scancode sc, Uint16 mod = KMOD_NONE, uint8_t repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        return e;
    }
    SDL_Event Window(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = id;
        e.window.windowID = SDL_GetWindowID(backend.Window());
        return e;
    }

    SdlBackend backend;
    int width = 0, height = 0;
};

// The window's centre maps to the reference centre (540, 960). In a window 540 px wide a pixel
// spans 2 units, so a tolerance of 2.5 forgives the half pixel that width / 2 drops from an odd
// width.
TEST_F(SdlBackendTest, MouseButtonsArePointersInReferenceCoordinates) {
    int cx = width / 2, cy = height / 2;
    auto events = Only(Send({Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, cx, cy),
                             Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, cx, cy), Motion(cx, cy),
                             Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, cx, cy),
                             Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, cx, cy), Motion(cx, cy)}),
                       {T::PointerDown, T::PointerMove, T::PointerUp});
    // One motion becomes a move for each held button, left as id 0 and right as id 1, so six SDL
    // events give seven platform events. With both released, the last motion still reports id 0.
    struct Expect {
        T type;
        int id;
        PointerButton button;
    } expected[] = {
        {T::PointerDown, 0, PointerButton::Primary}, {T::PointerDown, 1, PointerButton::Secondary},
        {T::PointerMove, 0, PointerButton::Primary}, {T::PointerMove, 1, PointerButton::Secondary},
        {T::PointerUp, 0, PointerButton::Primary},   {T::PointerUp, 1, PointerButton::Secondary},
        {T::PointerMove, 0, PointerButton::Primary}, // hovering
    };
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, expected[i].type) << i;
        EXPECT_EQ(events[i].pointerId, expected[i].id) << i;
        EXPECT_EQ(events[i].button, expected[i].button) << i;
        EXPECT_NEAR(events[i].position.x, 540, 2.5f) << i;
        EXPECT_NEAR(events[i].position.y, 960, 2.5f) << i;
    }
}

// SDL can derive mouse events from touches and marks them with SDL_TOUCH_MOUSEID. Reported beside
// the finger events, they would turn one touch into two pointers.
TEST_F(SdlBackendTest, MouseEventsMadeFromTouchesAreIgnored) {
    auto events = Send({Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID),
                        Motion(20, 20, SDL_TOUCH_MOUSEID),
                        Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID)});
    EXPECT_TRUE(Only(events, {T::PointerDown, T::PointerMove, T::PointerUp}).empty());
}

// Finger 555 takes id 100 and 777 takes 101. Lifting 555 frees 100, so 999 gets it while 101 is
// still held. Finger 12345 moves without having gone down, hence five results from six events.
TEST_F(SdlBackendTest, EachFingerIsItsOwnPointerAndLiftedIdsAreReused) {
    auto events =
        Only(Send({Finger(SDL_FINGERDOWN, 555, 0.5f, 0.5f), Finger(SDL_FINGERDOWN, 777, 0.5f, 0.5f),
                   Finger(SDL_FINGERMOTION, 555, 0.5f, 0.5f), Finger(SDL_FINGERUP, 555, 0.5f, 0.5f),
                   Finger(SDL_FINGERDOWN, 999, 0.5f, 0.5f),
                   Finger(SDL_FINGERMOTION, 12345, 0.5f, 0.5f)}),
             {T::PointerDown, T::PointerMove, T::PointerUp});
    std::vector<std::pair<T, int>> seen;
    for (const PlatformEvent& e : events) {
        seen.emplace_back(e.type, e.pointerId);
        EXPECT_EQ(e.button, PointerButton::Primary);
        EXPECT_NEAR(e.position.x, 540, 2.5f);
        EXPECT_NEAR(e.position.y, 960, 2.5f);
    }
    std::vector<std::pair<T, int>> expected = {{T::PointerDown, 100},
                                               {T::PointerDown, 101},
                                               {T::PointerMove, 100},
                                               {T::PointerUp, 100},
                                               {T::PointerDown, 100}};
    EXPECT_EQ(seen, expected) << "a finger that never landed is not reported";
}

// Ten key events leave four. The repeat of A, both halves of F11 and the MUTE key vanish. Return
// pressed with Alt is swallowed and so is its release, though that event carries no Alt, so the
// release has to be matched to its press. The plain Return after it must come through.
TEST_F(SdlBackendTest, KeysArePhysicalCodesWithoutRepeatsOrWindowShortcuts) {
    auto events = Only(
        Send({Key(SDL_KEYDOWN, SDL_SCANCODE_A), Key(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE, 1),
              Key(SDL_KEYUP, SDL_SCANCODE_A), Key(SDL_KEYDOWN, SDL_SCANCODE_F11),
              Key(SDL_KEYUP, SDL_SCANCODE_F11), Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT),
              Key(SDL_KEYUP, SDL_SCANCODE_RETURN), Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN),
              Key(SDL_KEYUP, SDL_SCANCODE_RETURN), Key(SDL_KEYDOWN, SDL_SCANCODE_MUTE)}),
        {T::KeyDown, T::KeyUp});
    std::vector<std::pair<T, std::string>> seen;
    for (const PlatformEvent& e : events) {
        seen.emplace_back(e.type, e.key);
    }
    std::vector<std::pair<T, std::string>> expected = {
        {T::KeyDown, "KeyA"}, {T::KeyUp, "KeyA"}, {T::KeyDown, "Enter"}, {T::KeyUp, "Enter"}};
    EXPECT_EQ(seen, expected);
}

TEST_F(SdlBackendTest, FocusAndMinimisingPauseAndResumeOnce) {
    Send({Window(SDL_WINDOWEVENT_FOCUS_GAINED)}); // whatever the window manager did first
    // Losing focus and being minimised are two events for one absence, so the second must not
    // pause again. The same holds for the two events on the way back, which keeps Pause and Resume
    // in pairs.
    auto lost = Only(Send({Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_MINIMIZED)}),
                     {T::Pause, T::Resume});
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].type, T::Pause);
    auto back = Only(Send({Window(SDL_WINDOWEVENT_RESTORED), Window(SDL_WINDOWEVENT_FOCUS_GAINED)}),
                     {T::Pause, T::Resume});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].type, T::Resume);
}

TEST_F(SdlBackendTest, AHiddenWindowSleepsUntilAnEventComes) {
    const float least = backend.MinFrameSeconds();
    EXPECT_GE(least, 1.0f / 360);
    EXPECT_LE(least, 1.0f / 24);
    EXPECT_FALSE(backend.Asleep());
    SDL_HideWindow(backend.Window());
    EXPECT_TRUE(backend.Asleep());
    // Hiding may queue window events of its own, and those left in the queue would end the wait
    // below at once.
    Drain();
    // An event from elsewhere (a restore, a quit) ends the wait, and stays for Poll.
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    });
    const auto start = std::chrono::steady_clock::now();
    backend.WaitForEvents(20);
    const auto waited = std::chrono::steady_clock::now() - start;
    // After the join the quit has surely been pushed. Destroying a std::thread that is still
    // joinable would also end the process.
    other.join();
    EXPECT_LT(waited, std::chrono::seconds(10)) << "woke by the event, not the time";
    // On a busy machine the wait can end on a late window event from the hiding instead; the
    // quit from the other thread then shows up in a later Poll, as it would in the next frame.
    std::vector<PlatformEvent> quits = Only(Drain(), {T::Quit});
    // Up to 100 rounds of 10 ms, so about a second at most before the count below fails.
    for (int frame = 0; quits.empty() && frame < 100; ++frame) {
        SDL_Delay(10);
        quits = Only(Drain(), {T::Quit});
    }
    EXPECT_EQ(quits.size(), 1u);
    SDL_ShowWindow(backend.Window());
    EXPECT_FALSE(backend.Asleep());
}

TEST_F(SdlBackendTest, ClosingTheWindowQuits) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(Only(Send({quit}), {T::Quit}).size(), 1u);
}

// A phone's back button (SDL's AC Back key) is the system's Back, once per press; leaving the
// game from the main menu quits as closing the window does.
TEST_F(SdlBackendTest, ThePhonesBackKeyIsBackAndLeavingQuits) {
    // KeyDown and KeyUp are in the filter so that a press leaking through as an ordinary key would
    // break the count of one.
    auto events =
        Only(Send({Key(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK), Key(SDL_KEYUP, SDL_SCANCODE_AC_BACK)}),
             {T::Back, T::KeyDown, T::KeyUp});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, T::Back);
    backend.LeaveGame();
    EXPECT_EQ(Only(Drain(), {T::Quit}).size(), 1u);
}

TEST_F(SdlBackendTest, PresentsAndSavesAScreenshotAtTheWindowSize) {
    DrawList list;
    DrawCmd rect;
    rect.size = {500, 500};
    rect.color = {1, 0, 0, 1};
    list.cmds.push_back(rect);
    backend.Present(list);
    std::string path = testing::TempDir() + "flinch_window_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(backend.SaveScreenshot(path, list));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    std::remove(path.c_str());
    // A PNG has an 8-byte signature, then the IHDR chunk's length and name, so the width sits in
    // bytes 16 to 19 and the height in 20 to 23, high byte first. A width of 540 reads 0, 0, 2,
    // 28, which is 2 * 256 + 28.
    int w = (head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
    int h = (head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
    int pw = 0, ph = 0;
    // Asked for in pixels, as on a high-density display the plain window size can be smaller than
    // the picture.
    SDL_GetWindowSizeInPixels(backend.Window(), &pw, &ph);
    EXPECT_EQ(w, pw);
    EXPECT_EQ(h, ph);
}

TEST(SdlBackendWithoutWindow, OpeningWithoutADisplaySaysHowToGoOn) {
    ScopedEnv driver("SDL_VIDEODRIVER", "flinch-no-such-display");
    SdlBackend backend;
    LogCapture log;
    EXPECT_FALSE(backend.Open("Flinch", 540, 960));
    EXPECT_FALSE(backend.IsOpen());
    EXPECT_TRUE(log.Contains("no display: set DISPLAY or run with --headless"));
    std::vector<PlatformEvent> events;
    backend.Poll(events); // still safe to use
    backend.Present(DrawList{});
    EXPECT_TRUE(events.empty());
}

TEST(SdlBackendWithoutWindow, RefusesAddressesThatAreNotHttp) {
    SdlBackend backend;
    LogCapture log;
    backend.OpenUrl("javascript:alert(1)");
    // The newline has to reach the log as '?', or an address could begin a log line of its own.
    backend.OpenUrl("file:///etc/passwd\n");
    EXPECT_TRUE(log.Contains("refusing to open 'javascript:alert(1)'"));
    EXPECT_TRUE(log.Contains("refusing to open 'file:///etc/passwd?'")) << "control bytes masked";
}

TEST(SdlBackendWithoutWindow, SaysSoWhenXdgOpenIsMissing) {
    std::string empty = testing::TempDir() + "flinch_no_xdg_" + std::to_string(getpid());
    mkdir(empty.c_str(), 0700);
    // PATH names one empty directory, so the search for xdg-open finds nothing even where it is
    // installed.
    ScopedEnv path("PATH", empty);
    SdlBackend backend;
    LogCapture log;
    backend.OpenUrl("https://example.com");
    EXPECT_TRUE(log.Contains("xdg-utils"));
    rmdir(empty.c_str());
}

TEST(SdlBackendWithoutWindow, HandsTheAddressToXdgOpenAsOneArgumentWithoutAShell) {
    std::string dir = testing::TempDir() + "flinch_xdg_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::string out = dir + "/args";
    {
        std::ofstream script(dir + "/xdg-open");
        // This fake xdg-open writes its argument count and first argument, one to a line. Writing
        // under a .tmp name and renaming makes the file appear whole, because the wait below goes
        // by its existence alone.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$FLINCH_XDG_OUT.tmp\"\n"
               << "mv \"$FLINCH_XDG_OUT.tmp\" \"$FLINCH_XDG_OUT\"\n";
    }
    chmod((dir + "/xdg-open").c_str(), 0700);
    // The fake's directory comes first so that it wins over an installed xdg-open. The system
    // directories stay because the script calls mv.
    ScopedEnv path("PATH", dir + ":/usr/bin:/bin");
    ScopedEnv target("FLINCH_XDG_OUT", out);
    // Shell syntax that would run commands if the address ever went through a shell.
    const std::string url = "https://example.com/?a=$(touch${IFS}" + dir + "/pwned)&b=`id`;c|d";
    SdlBackend backend;
    LogCapture log;
    backend.OpenUrl(url);
    // The streamed front() is evaluated just when the check fails, that is, when there is a line
    // to show.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    // xdg-open runs detached; wait (boundedly) for it to have written its arguments.
    for (int i = 0; i < 1000 && access(out.c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The 1 shows that the address was not split, the rest that nothing in it was expanded.
    EXPECT_EQ(text, "1\n" + url + "\n");
    // A shell would have run the touch inside $( ), with ${IFS} becoming the space, and left this
    // file behind.
    EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);
    std::remove(out.c_str());
    std::remove((dir + "/xdg-open").c_str());
    rmdir(dir.c_str());
}

TEST(SdlBackendWithoutWindow, AudioRunsOnADeviceAndGoesOnSilentlyWithoutOne) {
    // Declared ahead of both backends so that it outlives them, as a running device may read from
    // it until it is stopped.
    Mixer mixer;
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "flinch-no-such-driver");
        SdlBackend backend;
        LogCapture log;
        backend.StartAudio(mixer);
        EXPECT_FALSE(backend.AudioRunning());
        EXPECT_TRUE(log.Contains("runs silent"));
        backend.StopAudio();
    }
    {
        ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
        SdlBackend backend;
        backend.StartAudio(mixer);
        if (!backend.AudioRunning()) {
            GTEST_SKIP() << "this SDL has no dummy audio driver";
        }
        backend.StartAudio(mixer); // restarting replaces the device
        EXPECT_TRUE(backend.AudioRunning());
        backend.StopAudio();
        EXPECT_FALSE(backend.AudioRunning());
    }
}

} // namespace
} // namespace engine
