#pragma once
// Scripted play: the input a run takes from its command line or from an --input file, in the
// one written form that --trace prints, so that a trace can be played again. Every scripted
// event reaches the engine through the backend, as a device's would.
//
//   --tap T:X,Y                      a finger down at T, up one frame later
//   --touch T:ID:down|move|up:X,Y    one event of finger ID (0..99), or of the mouse buttons
//                                    `mouse`, `right`, `middle`
//   --drag T0:X0,Y0:T1:X1,Y1[:ID]    down at T0, a move every frame, up at T1
//   --hold T0:T1:X,Y                 down at T0, up at T1
//   --key T:NAME                     a key down at T, up one frame later
//   --key-down T:NAME, --key-up T:NAME
//   --app-pause T, --app-resume T    the application loses / gets back the foreground
//   --back T                         the system's Back (a phone's back gesture, a browser's
//                                    Back button)
//
// Times are seconds of game time; an event is due in the first frame whose time is at or
// after it. Coordinates are reference coordinates (1080 x 1920, y down).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.hpp"
#include "engine/core/math.hpp"

namespace engine {

// The longest run a command line may ask for: a day of game time. Beyond it the float clock
// the game reads can no longer tell frames apart.
constexpr double MaxRunSeconds = 86400;
// How far off the reference screen a scripted point may lie.
constexpr float MaxScriptCoordinate = 10000;
// Fingers a script may name: 0..MaxScriptFinger.
constexpr int MaxScriptFinger = 99;

struct ScriptedInput {
    enum class Kind : uint8_t {
        Tap,
        Key,
        Touch,
        Drag,
        Hold,
        KeyDown,
        KeyUp,
        AppPause,
        AppResume,
        Back
    };
    Kind kind = Kind::Tap;
    float time = 0;     // seconds of game time, as written
    int64_t at = 0;     // the same in microseconds
    int64_t until = 0;  // drag and hold: when the finger lifts, in microseconds
    bool isKey = false; // Key, KeyDown, KeyUp
    Vec2 position;      // reference coordinates; a drag's start
    Vec2 to;            // a drag's end
    std::string key;    // web KeyboardEvent.code
    int pointer = -1;   // touch, drag: the engine's pointer id; -1: the first free finger
    PlatformEvent::Type touch = PlatformEvent::Type::PointerDown; // touch: what happens
};

// True for the flags above ("--touch").
bool IsInputFlag(std::string_view flag);
// Parses one input flag's value and appends what it asks for; false with `error` naming the
// flag and the fault.
bool ParseInputFlag(std::string_view flag, std::string_view value, std::vector<ScriptedInput>& out,
                    std::string& error);
// Reads an --input file: one flag and its value a line ("--touch 1:0:down:540,960", the
// dashes may be left out), blank lines and lines starting with # ignored. A whole --trace
// output may be given: its "input" lines are applied and its other lines skipped.
bool ReadInputFile(const std::string& path, std::vector<ScriptedInput>& out, std::string& error);
// The script as a whole: a finger goes down before it moves or lifts and not twice, the
// application is paused before it resumes and not twice.
bool CheckScript(const std::vector<ScriptedInput>& script, std::string& error);

// An event as the --input line that makes it again ("--touch 1.5:0:down:540,960"); empty for
// an event no flag describes (quit, pointers with ids the flags cannot name).
std::string DescribeEvent(int64_t atMicroseconds, const PlatformEvent& e);
// Key codes a backend reports (web KeyboardEvent.code names).
bool IsKeyCode(std::string_view code);
// Seconds as a flag takes them: from 0 to MaxRunSeconds.
bool ParseSeconds(std::string_view text, int64_t& microseconds);
// Text from the command line as it may be echoed: control bytes, backslashes and bytes that
// are not UTF-8 become \xNN escapes, so a message cannot drive the terminal.
std::string EscapeForMessage(std::string_view text);

// Turns a script into each frame's events.
class ScriptPlayer {
  public:
    ScriptPlayer() = default;
    explicit ScriptPlayer(std::vector<ScriptedInput> script);
    // Appends the events of the frame whose time is `now` microseconds (frames in order).
    void Frame(int64_t now, std::vector<PlatformEvent>& out);
    bool Done() const;

  private:
    struct Gesture {
        size_t item;
        int pointer;
        bool automatic;
    };
    int TakeFinger();
    void Release(int pointer);

    std::vector<ScriptedInput> script;
    size_t next = 0;
    std::vector<PlatformEvent> releaseNextFrame;
    std::vector<int> tapsReleasing; // fingers of taps whose release goes out next frame
    std::vector<Gesture> gestures;  // drags and holds under way
    std::vector<int> busy;          // fingers the player chose that are down
    std::vector<int> freeing;       // lifted this frame: free again from the next
    std::vector<int> named;         // pointers the script names itself: never chosen
};

} // namespace engine
