// The command line every target shares.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/input_script.hpp"
#include "engine/platform/runtime.hpp"

using namespace engine;

namespace {

// Feeds command lines to ParseRunOptions and checks both the options that come out and the words
// of a refusal. Parse puts a program name in front, so the lists in the tests begin at the first
// flag. Input flags, from the command line or from a file named by --input, become ScriptedInput
// entries timed in microseconds. ScriptPlayer turns those into the events of each frame, and
// DescribeEvent writes an event as a flag again. The last test closes the circle by reading such
// lines back with ParseInputFlag.
bool Parse(std::vector<const char*> args, RunOptions& out, std::string& error) {
    args.insert(args.begin(), "flinch");
    return ParseRunOptions(static_cast<int>(args.size()), args.data(), out, error);
}

TEST(RunOptions, ReadsEveryFlag) {
    RunOptions o;
    std::string error;
    // The screenshot is accepted because --seconds is given as well; without it the same flag is
    // refused, as a later test shows.
    ASSERT_TRUE(Parse({"--headless", "--scene", "Level", "--seconds", "2.5", "--seed", "42",
                       "--data-dir", "/tmp/x", "--screenshot", "a.png", "--tap", "1:540,960",
                       "--key", "0.5:Space", "--trace"},
                      o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scene, "Level");
    EXPECT_FLOAT_EQ(o.seconds, 2.5f);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.dataDir, "/tmp/x");
    EXPECT_EQ(o.screenshot, "a.png");
    // --tap and --key add to one list in the order given, so the tap is entry 0 and the key entry
    // 1. The size is asserted because the entries are indexed next.
    ASSERT_EQ(o.input.size(), 2u);
    EXPECT_FALSE(o.input[0].isKey);
    EXPECT_EQ(o.input[0].position, (Vec2{540, 960}));
    EXPECT_TRUE(o.input[1].isKey);
    EXPECT_EQ(o.input[1].key, "Space");
    EXPECT_TRUE(o.trace);
}

// 2147483648 is one more than a signed 32-bit number holds, and 4294967295 is the largest unsigned
// one; the next test has 4294967296 refused.
TEST(RunOptions, SeedsCoverAllThirtyTwoBits) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"0", 0u}, {"7", 7u}, {"2147483648", 2147483648u}, {"4294967295", 4294967295u}};
    for (const auto& [text, seed] : cases) {
        RunOptions o;
        std::string error;
        ASSERT_TRUE(Parse({"--seed", text}, o, error)) << text << ": " << error;
        EXPECT_EQ(o.seed, seed) << text;
        // Set for a seed of 0 too, so a zero that was asked for can be told from no seed at all.
        EXPECT_TRUE(o.seedGiven);
    }
}

TEST(RunOptions, RefusesBadInputWithAReason) {
    struct Case {
        std::vector<const char*> args;
        // A fragment the error must contain. Where it is only the flag's name, the row fixes which
        // flag is blamed and leaves the wording open.
        const char* says;
    };
    // Many rows stand one step past a limit: 86401 seconds where 86400 is the most, finger 100
    // where 99 is the last, February 29 in 2027, which is no leap year. "2027-1-011" has the right
    // ten characters with the second dash in the wrong place. 1e39 fits a double but not a float,
    // whose largest value is about 3.4e38. In the row that joins --drag and --touch, the drag
    // holds finger 3 from 1 to 2 seconds, so the touch at 1.5 puts down a finger that is down
    // already.
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--seconds"}, "needs a value"},
        {{"--seconds", "soon"}, "--seconds"},
        {{"--seconds", "-1"}, "--seconds"},
        {{"--seed", "x"}, "--seed"},
        // Out of the 32 bits a seed has, whatever the width of long on the machine.
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--seed", "99999999999999999999"}, "--seed"},
        {{"--seed", "12 "}, "--seed"},
        {{"--tap", "1:540"}, "--tap needs T:X,Y"},
        {{"--tap", "540,960"}, "--tap needs T:"},
        {{"--key", "1:"}, "--key"},
        {{"--screenshot", "a.png"}, "needs --seconds"},
        // Numbers that pass a float's check but would never end or overflow later.
        {{"--seconds", "1e39"}, "--seconds needs a number of seconds from 0 to 86400"},
        {{"--seconds", "86401"}, "--seconds"},
        {{"--seconds", "inf"}, "--seconds"},
        {{"--seconds", "nan"}, "--seconds"},
        {{"--seconds", "0x10"}, "--seconds"},
        {{"--tap", "1e39:540,960"}, "--tap needs T:X,Y"},
        {{"--tap", "1:1e39,960"}, "--tap needs T:X,Y"},
        {{"--tap", "1:540,960,3"}, "--tap"},
        {{"--key", "1:Spce"}, "'Spce' is not a key code"},
        {{"--key", "1:Pad3South"}, "'Pad3South' is not a key code"},
        {{"--key", "1:Pad1Turbo"}, "'Pad1Turbo' is not a key code"},
        {{"--key", "1:keya"}, "not a key code"},
        {{"--key-down", "1:F25"}, "--key-down"},
        {{"--key-up", "1:Digit10"}, "--key-up"},
        {{"--touch", "1:0:press:540,960"}, "say down, move or up"},
        {{"--touch", "1:100:down:540,960"}, "ID is a finger from 0 to 99"},
        {{"--touch", "1:-1:down:540,960"}, "ID is a finger"},
        {{"--touch", "1:0:down"}, "--touch needs T:ID:down|move|up:X,Y"},
        {{"--drag", "2:0,0:1:5,5"}, "T1 comes after T0"},
        {{"--drag", "1:0,0:2"}, "--drag needs T0:X0,Y0:T1:X1,Y1[:ID]"},
        {{"--drag", "1:0,0:2:5,5:pen"}, "ID is a finger"},
        {{"--hold", "1:1:540,960"}, "T1 comes after T0"},
        {{"--hold", "1:540,960"}, "--hold needs T0:T1:X,Y"},
        {{"--app-pause", "-2"}, "--app-pause"},
        {{"--back", "1:2"}, "--back needs T"},
        {{"--step", "0"}, "--step needs a frame step"},
        {{"--step", "2"}, "--step"},
        {{"--step", "1/0"}, "--step"},
        {{"--step", "0.01,"}, "--step"},
        {{"--step", "1e-30"}, "--step"},
        {{"--today", "2027-02-29"}, "--today needs a date YYYY-MM-DD"},
        {{"--today", "2027-13-01"}, "--today"},
        {{"--today", "27-01-01"}, "--today"},
        {{"--today", "1969-12-31"}, "--today"},
        {{"--today", "2027-1-011"}, "--today"},
        // The script as a whole: what no window or page would ever report.
        {{"--touch", "1:3:up:5,5"}, "--touch at 1: finger 3 lifts while it is not down"},
        {{"--touch", "1:3:move:5,5"}, "finger 3 moves while it is not down"},
        {{"--touch", "1:3:down:5,5", "--touch", "2:3:down:5,5"},
         "finger 3 goes down while it is down"},
        {{"--drag", "1:0,0:2:5,5:3", "--touch", "1.5:3:down:5,5"}, "finger 3 goes down"},
        {{"--app-resume", "1"}, "--app-resume at 1: the application is not paused"},
        {{"--app-pause", "1", "--app-pause", "2"}, "--app-pause at 2: the application is paused"},
        {{"--scene", "Level\x1b[2J"}, "--scene needs a scene's name"},
        {{"--input", "/nonexistent/script.txt"}, "--input '/nonexistent/script.txt'"},
        {{"--input", "/"}, "not a regular file"},
        // Names that would carry control bytes into every later message about the file.
        {{"--screenshot", "shot\x1b[2J.png", "--seconds", "1"},
         "--screenshot needs a name without control bytes, got 'shot\\x1B[2J.png'"},
        {{"--data-dir", "/tmp/a\nb"}, "--data-dir needs a name without control bytes"},
        {{"--record-audio", "a\x07.wav"}, "--record-audio needs a name without control bytes"},
        {{"--input", "a\rb"}, "--input needs a name without control bytes"},
    };
    for (const Case& c : cases) {
        // Fresh options for each row, so nothing a refused line left behind can reach the next.
        RunOptions o;
        std::string error;
        EXPECT_FALSE(Parse(c.args, o, error)) << c.args[0];
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(RunOptions, ReadsTheInputFlags) {
    using Kind = ScriptedInput::Kind;
    using Type = PlatformEvent::Type;
    struct Case {
        const char* flag;
        const char* value;
        Kind kind;
        // Both in microseconds: 1.5 seconds is 1500000. Only a drag and a hold have an end; the
        // other rows expect 0 in until.
        int64_t at, until;
        // The mouse is pointer 0 and its right button 1, while a finger is 100 plus its ID: finger
        // 0 is 100, finger 4 is 104 and finger 99 is 199. -1 is expected where the flag names no
        // pointer, as in a drag without an ID.
        int pointer;
        // Compared for --touch alone; in the other rows PointerDown merely fills the column.
        Type touch;
        // A drag ends at another point than it starts from, a hold expects the same point twice,
        // and a touch leaves the second one at zero.
        Vec2 position, to;
        const char* key;
    };
    const Case cases[] = {
        {"--touch",
         "1.5:0:down:540,960",
         Kind::Touch,
         1500000,
         0,
         100,
         Type::PointerDown,
         {540, 960},
         {},
         ""},
        {"--touch",
         "0.25:mouse:move:-20.5,3",
         Kind::Touch,
         250000,
         0,
         0,
         Type::PointerMove,
         {-20.5f, 3},
         {},
         ""},
        {"--touch", "2:99:up:1,2", Kind::Touch, 2000000, 0, 199, Type::PointerUp, {1, 2}, {}, ""},
        {"--touch",
         "2:right:down:1,2",
         Kind::Touch,
         2000000,
         0,
         1,
         Type::PointerDown,
         {1, 2},
         {},
         ""},
        {"--drag",
         "1:900,800:1.2:100,800",
         Kind::Drag,
         1000000,
         1200000,
         -1,
         Type::PointerDown,
         {900, 800},
         {100, 800},
         ""},
        {"--drag",
         "1:900,800:1.2:100,800:4",
         Kind::Drag,
         1000000,
         1200000,
         104,
         Type::PointerDown,
         {900, 800},
         {100, 800},
         ""},
        {"--hold",
         "3:4.5:540,1500",
         Kind::Hold,
         3000000,
         4500000,
         -1,
         Type::PointerDown,
         {540, 1500},
         {540, 1500},
         ""},
        {"--key-down",
         "1:ShiftLeft",
         Kind::KeyDown,
         1000000,
         0,
         -1,
         Type::PointerDown,
         {},
         {},
         "ShiftLeft"},
        {"--key-up", "1.25:KeyQ", Kind::KeyUp, 1250000, 0, -1, Type::PointerDown, {}, {}, "KeyQ"},
        {"--key", "0:F2", Kind::Key, 0, 0, -1, Type::PointerDown, {}, {}, "F2"},
        {"--app-pause", "4", Kind::AppPause, 4000000, 0, -1, Type::PointerDown, {}, {}, ""},
    };
    for (const Case& c : cases) {
        RunOptions o;
        std::string error;
        std::vector<const char*> args = {c.flag, c.value};
        // A finger may not lift or move before it is down, and the whole line would be refused. A
        // row such as "2:99:up:1,2" therefore gets fingers 99 and 0 put down at time 0 first. The
        // mouse, pointer 0, may move without a press and needs no such help.
        if (c.kind == Kind::Touch && c.touch != Type::PointerDown && c.pointer != 0) {
            args = {"--touch", "0:99:down:0,0", "--touch", "0:0:down:0,0", c.flag, c.value};
        }
        ASSERT_TRUE(Parse(args, o, error)) << c.flag << " " << c.value << ": " << error;
        // The flag under test stands last on the line, so its entry is the last one with or
        // without the two extra touches.
        const ScriptedInput& in = o.input.back();
        EXPECT_EQ(in.kind, c.kind) << c.value;
        EXPECT_EQ(in.at, c.at) << c.value;
        EXPECT_EQ(in.until, c.until) << c.value;
        EXPECT_EQ(in.pointer, c.pointer) << c.value;
        if (c.kind == Kind::Touch) {
            EXPECT_EQ(in.touch, c.touch) << c.value;
        }
        EXPECT_EQ(in.position, c.position) << c.value;
        EXPECT_EQ(in.to, c.to) << c.value;
        EXPECT_EQ(in.key, c.key) << c.value;
    }
}

TEST(RunOptions, StepsAndDates) {
    // A step is a fraction, a decimal or a list with commas. The vectors are compared exactly, so
    // "1/30" has to give the very float that 1.0f / 30 gives.
    const std::pair<const char*, std::vector<float>> steps[] = {{"1/30", {1.0f / 30}},
                                                                {"1/144", {1.0f / 144}},
                                                                {"0.01,0.025", {0.01f, 0.025f}},
                                                                {"0.001", {0.001f}},
                                                                {"1", {1.0f}}};
    for (const auto& [text, want] : steps) {
        RunOptions o;
        std::string error;
        ASSERT_TRUE(Parse({"--step", text}, o, error)) << text << ": " << error;
        EXPECT_EQ(o.steps, want) << text;
        // With a list, the single step is its first entry: "0.01,0.025" leaves 0.01 here.
        EXPECT_FLOAT_EQ(o.step, want.front());
        EXPECT_TRUE(o.stepGiven);
    }
    // 2028 is a leap year and has a February 29, unlike 2027 in the refusals. 1970-01-01 is the
    // earliest day taken, as the day before it is refused there, and 9999-12-31 is the last one
    // with a four-digit year.
    for (const char* day : {"2028-02-29", "1970-01-01", "9999-12-31"}) {
        RunOptions o;
        std::string error;
        EXPECT_TRUE(Parse({"--today", day}, o, error)) << day << ": " << error;
        EXPECT_EQ(o.today, day);
    }
}

TEST(RunOptions, ControlBytesAreEscapedWhenEchoed) {
    RunOptions o;
    std::string error;
    // The option holds three raw control bytes, 0x1B, 0x07 and 0x9B. The message has to spell them
    // out as text, since echoing them raw would let an argument drive the terminal it is printed
    // on.
    EXPECT_FALSE(Parse({"--\x1b]0;owned\x07\x9b"}, o, error));
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    EXPECT_EQ(error.find('\x07'), std::string::npos) << error;
    EXPECT_NE(error.find("--\\x1B]0;owned\\x07\\x9B"), std::string::npos) << error;
    // The same holds for a flag's value: the carriage return before 540 has to come back as the
    // four characters \x0D.
    EXPECT_FALSE(Parse({"--tap", "1:\r540,960"}, o, error));
    EXPECT_NE(error.find("\\x0D"), std::string::npos) << error;
    // Printable text in any script stays as it is; a C1 control written in UTF-8 does not.
    EXPECT_EQ(EscapeForMessage("r\xC3\xA9sum\xC3\xA9 \xE2\x9C\x8B"),
              "r\xC3\xA9sum\xC3\xA9 \xE2\x9C\x8B");
    // C2 9B is U+009B in UTF-8, and both of its bytes are escaped. The literal is split because a
    // hex escape takes in every hex digit that follows, so the letter b would become part of the
    // number.
    EXPECT_EQ(EscapeForMessage("a\xC2\x9B"
                               "b"),
              "a\\xC2\\x9Bb");
    // The backslash is escaped as well, so text that already reads like \x1B cannot be taken for
    // an escaped byte.
    EXPECT_EQ(EscapeForMessage("back\\slash"), "back\\x5Cslash");
}

TEST(RunOptions, InputFileReadsFlagsAndTraces) {
    std::string path = ::testing::TempDir() + "flinch_input_test.txt";
    {
        // The block closes the stream, and so flushes the file, before it is parsed.
        std::ofstream f(path);
        // Seven lines give four inputs. The comment, the empty line and the trace's anim line add
        // nothing; the drag ends in CRLF, the key has no dashes, and the two trace lines marked
        // input are read from the flag they carry.
        f << "# a carousel fling, then a key\n"
             "\n"
             "--drag 1:900,1500:1.15:200,1500\r\n"
             "key 2:Space\n"
             "   2.017 anim Canvas/TapButton Pop\n"
             "   2.500 input --touch 2.5:0:down:540,960\n"
             "   2.517 input --touch 2.516667:0:up:540,960\n";
    }
    RunOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--input", path.c_str()}, o, error)) << error;
    ASSERT_EQ(o.input.size(), 4u);
    EXPECT_EQ(o.input[0].kind, ScriptedInput::Kind::Drag);
    EXPECT_EQ(o.input[1].kind, ScriptedInput::Kind::Key);
    EXPECT_EQ(o.input[2].at, 2500000);
    // The time comes from the flag, 2.516667, and not from the rounded 2.517 in the trace's first
    // column, which would give 2517000.
    EXPECT_EQ(o.input[3].at, 2516667);
    EXPECT_EQ(o.input[3].touch, PlatformEvent::Type::PointerUp);

    const std::pair<const char*, const char*> bad[] = {
        {"--seconds 3\n", "line 1: '--seconds' is not an input"},
        {"\n--tap 1:540\n", "line 2: --tap needs T:X,Y"},
        {"--tap 1:540,960 extra\n", "line 1: --tap needs one value, got more: 'extra'"},
        {"--tap\n", "line 1: --tap needs one value"},
        {"--touch 1:0:up:5,5\n", "finger 0 lifts while it is not down"},
    };
    for (const auto& [text, says] : bad) {
        {
            // Opening the stream truncates the file, so each round replaces the text of the one
            // before.
            std::ofstream f(path);
            f << text;
        }
        // New options each time, while the path and the error string are reused.
        RunOptions b;
        EXPECT_FALSE(Parse({"--input", path.c_str()}, b, error)) << text;
        EXPECT_NE(error.find(says), std::string::npos) << error;
    }
    std::remove(path.c_str());

    // A FIFO is refused at once instead of waited on.
    std::string fifo = ::testing::TempDir() + "flinch_input_fifo";
    ::unlink(fifo.c_str());
    // mkfifo fails on a name that exists, hence the unlink before it. Nobody ever writes to this
    // FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    RunOptions f;
    EXPECT_FALSE(Parse({"--input", fifo.c_str()}, f, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    ::unlink(fifo.c_str());
}

// What the player hands the backend, frame by frame.
TEST(ScriptPlayer, TurnsFlagsIntoEachFramesEvents) {
    struct Case {
        std::vector<const char*> args;
        int frames;                     // at 1/100 s
        std::vector<std::string> lines; // DescribeEvent of each event, in order
    };
    // An input is handed out in the first frame at or after its time: the pause asked for at 0.015
    // comes at 0.02. A drag's point lies on the straight line by time: from 0,0 at 0.01 to 300,30
    // at 0.04, a third of the way is done at 0.02, which gives 100,10. In the hold row the drag
    // has claimed finger 0, so the hold gets finger 1 although it starts earlier.
    const std::vector<Case> cases = {
        // a two-finger tap in one frame: two fingers, both up the frame after
        {{"--tap", "0.02:300,1500", "--tap", "0.02:800,1500"},
         4,
         {"--touch 0.02:0:down:300,1500", "--touch 0.02:1:down:800,1500",
          "--touch 0.03:0:up:300,1500", "--touch 0.03:1:up:800,1500"}},
        // a drag moves every frame and lifts on its last point
        {{"--drag", "0.01:0,0:0.04:300,30"},
         5,
         {"--touch 0.01:0:down:0,0", "--touch 0.02:0:move:100,10", "--touch 0.03:0:move:200,20",
          "--touch 0.04:0:move:300,30", "--touch 0.04:0:up:300,30"}},
        // a hold stays down with no moves; a drag's own finger is never handed to another
        {{"--hold", "0.01:0.03:5,5", "--drag", "0.02:0,0:0.03:10,0:0"},
         4,
         {"--touch 0.01:1:down:5,5", "--touch 0.02:0:down:0,0", "--touch 0.03:1:up:5,5",
          "--touch 0.03:0:move:10,0", "--touch 0.03:0:up:10,0"}},
        // held keys: two down in one frame, up apart; a pressed key comes up a frame later
        {{"--key-down", "0.01:KeyA", "--key-down", "0.01:KeyS", "--key-up", "0.03:KeyA", "--key",
          "0.02:Space", "--key-up", "0.04:KeyS"},
         5,
         {"--key-down 0.01:KeyA", "--key-down 0.01:KeyS", "--key-down 0.02:Space",
          "--key-up 0.03:Space", "--key-up 0.03:KeyA", "--key-up 0.04:KeyS"}},
        {{"--app-pause", "0.015", "--app-resume", "0.03"},
         4,
         {"--app-pause 0.02", "--app-resume 0.03"}},
        // the system's Back, twice in a row
        {{"--back", "0.01", "--back", "0.02"}, 3, {"--back 0.01", "--back 0.02"}},
        // the mouse, hovering and pressed
        {{"--touch", "0.01:mouse:move:1,2", "--touch", "0.02:mouse:down:1,2", "--touch",
          "0.02:mouse:up:1,2"},
         3,
         {"--touch 0.01:mouse:move:1,2", "--touch 0.02:mouse:down:1,2",
          "--touch 0.02:mouse:up:1,2"}},
    };
    for (const Case& c : cases) {
        RunOptions o;
        std::string error;
        ASSERT_TRUE(Parse(c.args, o, error)) << error;
        ScriptPlayer player(o.input);
        std::vector<std::string> got;
        // Frames count from 1 and stand 10000 microseconds apart, so the first one is at 0.01 s
        // and no frame is played at time 0.
        for (int f = 1; f <= c.frames; ++f) {
            std::vector<PlatformEvent> events;
            player.Frame(f * 10000, events);
            for (const PlatformEvent& e : events) {
                // Described with the frame's time and not the flag's, which is why the expected
                // lines carry multiples of 0.01.
                got.push_back(DescribeEvent(f * 10000, e));
            }
        }
        EXPECT_EQ(got, c.lines) << c.args[0] << " " << c.args[1];
        // Each row's frame count reaches its last event, so the player must have nothing left to
        // hand out.
        EXPECT_TRUE(player.Done());
    }
}

// Every line the trace prints reads back as the same event.
TEST(ScriptPlayer, DescribedEventsReadBackTheSame) {
    // Pointers 100 and 199 are written as fingers 0 and 99, and 0 as the mouse. The fractional
    // positions have to survive being printed and read again.
    const std::vector<PlatformEvent> events = {
        PlatformEvent::Pointer(PlatformEvent::Type::PointerDown, 100, {612.35f, 1499.99f}),
        PlatformEvent::Pointer(PlatformEvent::Type::PointerMove, 0, {-3.5f, 0.125f}),
        PlatformEvent::Pointer(PlatformEvent::Type::PointerUp, 199, {1080, 1920}),
        PlatformEvent::Key(PlatformEvent::Type::KeyDown, "NumpadEnter"),
        PlatformEvent::Key(PlatformEvent::Type::KeyUp, "ArrowLeft"),
        PlatformEvent::Simple(PlatformEvent::Type::Pause),
        PlatformEvent::Simple(PlatformEvent::Type::Resume),
        PlatformEvent::Simple(PlatformEvent::Type::Back),
    };
    for (const PlatformEvent& e : events) {
        // 1016667 microseconds is 61 frames of 1/60 s. It is no whole number of milliseconds, so a
        // time printed with three decimals would read back as 1017000 and fail.
        std::string line = DescribeEvent(1016667, e);
        // The first space parts the flag from its value, the two arguments ParseInputFlag takes.
        size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        std::vector<ScriptedInput> in;
        std::string error;
        // Reads one flag by itself, so the lift of a finger that never went down passes here,
        // though a whole command line with it would be refused.
        ASSERT_TRUE(ParseInputFlag(line.substr(0, space), line.substr(space + 1), in, error))
            << line << ": " << error;
        EXPECT_EQ(in[0].at, 1016667) << line;
        // What is compared depends on the kind: pause, resume and back carry nothing beyond their
        // time. Positions are compared exactly, not within a tolerance.
        if (in[0].kind == ScriptedInput::Kind::Touch) {
            EXPECT_EQ(in[0].pointer, e.pointerId) << line;
            EXPECT_EQ(in[0].touch, e.type) << line;
            EXPECT_EQ(in[0].position, e.position) << line;
        } else if (in[0].isKey) {
            EXPECT_EQ(in[0].key, e.key) << line;
        }
    }
}

} // namespace
