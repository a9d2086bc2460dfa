/*
 * Turns command-line flags and --input files into timed inputs, checks that they make sense
 * together, and plays them back as platform events. ReadInputFile feeds its lines to
 * ParseInputFlag, the same parser the flags use, and CheckScript then walks the pointers and
 * pauses in time order to find contradictions. ScriptPlayer sorts the script and, on each Frame,
 * emits what has come due, keeping track of the fingers it hands out itself. DescribeEvent goes
 * the other way, from an event to the flag that would cause it. Times are whole microseconds
 * throughout, so comparisons are exact.
 */
#include "engine/platform/input_script.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "engine/core/key_names.hpp"
#include "engine/core/number_text.hpp"

namespace engine {

namespace {

using Kind = ScriptedInput::Kind;
using Type = PlatformEvent::Type;

// An --input file is a script typed or traced by hand; far beyond any real one it is a
// mistake, and reading it whole must stay cheap.
constexpr off_t MaxInputFileBytes = 16 * 1024 * 1024;

struct FlagInfo {
    const char* name;
    Kind kind;
    const char* shape; // for messages
};

// The one list of flags: the names are looked up here, the kind selects the case in
// ParseInputFlag, and the shape is quoted in its error messages. A new input needs an entry here
// and a case there.
constexpr FlagInfo Flags[] = {
    {"--tap", Kind::Tap, "T:X,Y"},
    {"--key", Kind::Key, "T:NAME"},
    {"--touch", Kind::Touch, "T:ID:down|move|up:X,Y"},
    {"--drag", Kind::Drag, "T0:X0,Y0:T1:X1,Y1[:ID]"},
    {"--hold", Kind::Hold, "T0:T1:X,Y"},
    {"--key-down", Kind::KeyDown, "T:NAME"},
    {"--key-up", Kind::KeyUp, "T:NAME"},
    {"--app-pause", Kind::AppPause, "T"},
    {"--app-resume", Kind::AppResume, "T"},
    {"--back", Kind::Back, "T"},
};

const FlagInfo* FindFlag(std::string_view flag) {
    for (const FlagInfo& f : Flags) {
        if (flag == f.name) {
            return &f;
        }
    }
    return nullptr;
}

// Returns at least one part, and keeps empty ones: "1::2" gives "1", "" and "2", so a missing
// field shows up in the count or fails to parse. The parts are views into s and must not outlive
// its text.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(
            s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// Accepts a finite decimal number that fills the whole text, and leaves out alone on failure.
bool ParseDouble(std::string_view s, double& out) {
    if (s.empty() || s.size() > 64) {
        return false;
    }
    // ReadNumber (as strtod) reads leading spaces, hex floats, "inf" and "nan": none of them
    // is a time or a coordinate someone typed.
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            return false;
        }
    }
    double v = 0;
    const NumberRead read = ReadNumber(s, v);
    // The character filter still lets through text such as "1-2", where reading stops after the 1,
    // and "1e400", which is out of range; both are turned down here.
    if (read.used != s.size() || read.outOfRange || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

bool ParsePoint(std::string_view s, Vec2& out) {
    std::vector<std::string_view> xy = Split(s, ',');
    double x = 0, y = 0;
    // The bounds themselves are allowed. Checking the doubles before narrowing them also keeps the
    // conversion to float in range.
    if (xy.size() != 2 || !ParseDouble(xy[0], x) || !ParseDouble(xy[1], y) ||
        std::fabs(x) > MaxScriptCoordinate || std::fabs(y) > MaxScriptCoordinate) {
        return false;
    }
    out = {static_cast<float>(x), static_cast<float>(y)};
    return true;
}

// "mouse", "right", "middle", or a finger number.
bool ParsePointer(std::string_view s, int& pointer) {
    if (s == "mouse") {
        pointer = 0;
        return true;
    }
    if (s == "right") {
        pointer = 1;
        return true;
    }
    if (s == "middle") {
        pointer = 2;
        return true;
    }
    // At most two digits, so n cannot overflow. A leading zero is accepted: "07" is finger 7.
    if (s.empty() || s.size() > 2) {
        return false;
    }
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + (c - '0');
    }
    // The pointer is written even when the range check below fails, so callers must go by the
    // result.
    pointer = FirstFingerId + n;
    return n <= MaxScriptFinger;
}

// The reverse of ParsePointer. An id that no script could name gives an empty string, which
// DescribeEvent takes as a sign to describe nothing.
std::string PointerName(int pointer) {
    switch (pointer) {
    case 0:
        return "mouse";
    case 1:
        return "right";
    case 2:
        return "middle";
    default:
        if (pointer >= FirstFingerId && pointer <= FirstFingerId + MaxScriptFinger) {
            return std::to_string(pointer - FirstFingerId);
        }
        return {};
    }
}

PointerButton ButtonOf(int pointer) {
    if (pointer == 1) {
        return PointerButton::Secondary;
    }
    if (pointer == 2) {
        return PointerButton::Middle;
    }
    return PointerButton::Primary;
}

// Microseconds as the shortest decimal seconds: 1500000 -> "1.5".
std::string FormatMicro(int64_t us) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    std::string s = buf;
    // The decimal point stops this loop, so zeros of the whole part survive: 10000000 prints as
    // "10.000000", shrinks to "10." and ends as "10".
    while (s.back() == '0') {
        s.pop_back();
    }
    if (s.back() == '.') {
        s.pop_back();
    }
    return s;
}

// The shortest text that reads back as the same float.
std::string FormatFloat(float v) {
    char buf[48];
    // Whole numbers are printed in full, since %g at low precision would turn 1080 into "1.1e+03"
    // on the way. Negative zero loses its sign.
    if (v == std::floor(v) && std::fabs(v) < 1e7f) {
        std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
        return std::string(buf) == "-0" ? "0" : buf;
    }
    // Nine significant digits are enough to bring any finite float back exactly, so the loop ends
    // with a faithful text even without the break. 0.1f already stops at one digit.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
        float back = 0;
        ReadNumber(buf, back);
        if (back == v) {
            break;
        }
    }
    return buf;
}

std::string FormatPoint(Vec2 p) {
    return FormatFloat(p.x) + "," + FormatFloat(p.y);
}

// Fills in error and returns false, so that a caller can refuse the value in a single return
// statement. A bad tap reads "--tap needs T:X,Y (why), got '...'".
bool Usage(const FlagInfo& f, std::string_view value, const std::string& why, std::string& error) {
    error = std::string(f.name) + " needs " + f.shape;
    if (!why.empty()) {
        error += " (" + why + ")";
    }
    error += ", got '" + EscapeForMessage(value) + "'";
    return false;
}

const std::string TimeRule = "times are seconds from 0 to 86400";
const std::string PointRule = "X,Y are reference coordinates, 1080x1920 with y down, within "
                              "+-10000";

} // namespace

bool ParseSeconds(std::string_view text, int64_t& microseconds) {
    double v = 0;
    if (!ParseDouble(text, v) || v < 0 || v > MaxRunSeconds) {
        return false;
    }
    // Rounded, not cut off: a decimal such as 0.1 has no exact double, and truncating could land
    // one microsecond short.
    microseconds = std::llround(v * 1e6);
    return true;
}

bool IsKeyCode(std::string_view code) {
    return KeyNames::IsKnownCode(code);
}

// Makes text from outside fit to print in an error message: control characters and bytes that do
// not form accepted characters come out as \xNN, the rest unchanged.
std::string EscapeForMessage(std::string_view text) {
    std::string out;
    auto escape = [&](unsigned char c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    };
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // The backslash is escaped as well, so that a literal "\x09" in the input cannot be
            // mistaken for an escaped tab.
            if (c < 0x20 || c == 0x7F || c == '\\') {
                escape(c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A whole UTF-8 sequence of a printable character stays; C1 controls (U+0080..U+009F),
        // stray and overlong bytes do not.
        size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        // The length is checked against the end of the text before the loop below reads the
        // continuation bytes.
        bool whole = length > 0 && i + length <= text.size();
        uint32_t code = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        // Each continuation byte must look like 10xxxxxx and adds its low six bits to the code.
        for (size_t k = 1; whole && k < length; ++k) {
            auto cont = static_cast<unsigned char>(text[i + k]);
            whole = (cont & 0xC0) == 0x80;
            code = (code << 6) | (cont & 0x3F);
        }
        if (whole && length >= 3) {
            // The smallest code that needs this many bytes. E0 80 80 decodes to 0, below 0x800, so
            // it is an overlong form and is refused; so are the surrogates.
            uint32_t least = length == 3 ? 0x800 : 0x10000;
            whole = code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        }
        // On failure a single byte is escaped and the scan resumes at the next one, so the loop
        // keeps advancing and a good character after a bad byte is still recognised. U+0085, the
        // bytes C2 85, comes out as \xC2\x85.
        if (whole && code >= 0xA0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            escape(c);
            ++i;
        }
    }
    return out;
}

bool IsInputFlag(std::string_view flag) {
    return FindFlag(flag) != nullptr;
}

// Appends one input to out once all its parts have been checked; on failure out is unchanged and
// error says why. For example "--drag" with "1:100,200:1.5:300,400:2" gives at 1000000, until
// 1500000, the two points and finger 2.
bool ParseInputFlag(std::string_view flag, std::string_view value, std::vector<ScriptedInput>& out,
                    std::string& error) {
    const FlagInfo* f = FindFlag(flag);
    if (f == nullptr) {
        error = "unknown input '" + EscapeForMessage(flag) + "'";
        return false;
    }
    std::vector<std::string_view> parts = Split(value, ':');
    ScriptedInput in;
    in.kind = f->kind;
    auto time = [&](std::string_view text, int64_t& us) { return ParseSeconds(text, us); };
    // Writes the error itself, since the message names the offending key; the cases that use it
    // just return false.
    auto key = [&](std::string_view name) {
        if (!IsKeyCode(name)) {
            return Usage(*f, value,
                         "'" + EscapeForMessage(name) +
                             "' is not a key code; codes are KeyA..KeyZ, Digit0..Digit9, Space, "
                             "Enter, Escape, Tab, ArrowLeft, F1..F24, Numpad0..Numpad9 and the "
                             "like, and a pad's buttons Pad1South, Pad2Start, Pad1Up...",
                         error);
        }
        in.key = std::string(name);
        in.isKey = true;
        return true;
    };
    switch (f->kind) {
    case Kind::Tap:
        if (parts.size() != 2 || !time(parts[0], in.at)) {
            return Usage(*f, value, TimeRule, error);
        }
        if (!ParsePoint(parts[1], in.position)) {
            return Usage(*f, value, PointRule, error);
        }
        break;
    case Kind::Key:
    case Kind::KeyDown:
    case Kind::KeyUp:
        if (parts.size() != 2 || !time(parts[0], in.at)) {
            return Usage(*f, value, TimeRule, error);
        }
        if (!key(parts[1])) {
            return false;
        }
        break;
    case Kind::Touch: {
        if (parts.size() != 4 || !time(parts[0], in.at)) {
            return Usage(*f, value, TimeRule, error);
        }
        if (!ParsePointer(parts[1], in.pointer)) {
            return Usage(*f, value, "ID is a finger from 0 to 99, or mouse, right or middle",
                         error);
        }
        if (parts[2] == "down") {
            in.touch = Type::PointerDown;
        } else if (parts[2] == "move") {
            in.touch = Type::PointerMove;
        } else if (parts[2] == "up") {
            in.touch = Type::PointerUp;
        } else {
            return Usage(*f, value, "say down, move or up", error);
        }
        if (!ParsePoint(parts[3], in.position)) {
            return Usage(*f, value, PointRule, error);
        }
        break;
    }
    case Kind::Drag:
        // Needs no further reason: the shape in the message already shows which parts are
        // expected.
        if (parts.size() != 4 && parts.size() != 5) {
            return Usage(*f, value, "", error);
        }
        if (!time(parts[0], in.at) || !time(parts[2], in.until)) {
            return Usage(*f, value, TimeRule, error);
        }
        // Compared after rounding to microseconds, so 1 and 1.0000001 count as equal and are
        // refused. ScriptPlayer divides by this difference to place a drag, which a positive
        // length keeps sound.
        if (in.until <= in.at) {
            return Usage(*f, value, "T1 comes after T0", error);
        }
        if (!ParsePoint(parts[1], in.position) || !ParsePoint(parts[3], in.to)) {
            return Usage(*f, value, PointRule, error);
        }
        // Without the fifth part the pointer keeps its default. ScriptPlayer takes a negative
        // pointer to mean that it should choose a free finger itself.
        if (parts.size() == 5 && !ParsePointer(parts[4], in.pointer)) {
            return Usage(*f, value, "ID is a finger from 0 to 99, or mouse, right or middle",
                         error);
        }
        break;
    case Kind::Hold:
        if (parts.size() != 3 || !time(parts[0], in.at) || !time(parts[1], in.until)) {
            return Usage(*f, value, TimeRule, error);
        }
        if (in.until <= in.at) {
            return Usage(*f, value, "T1 comes after T0", error);
        }
        if (!ParsePoint(parts[2], in.position)) {
            return Usage(*f, value, PointRule, error);
        }
        // The player lifts drags and holds alike at their end point, so a hold needs its own
        // position there.
        in.to = in.position;
        break;
    case Kind::AppPause:
    case Kind::AppResume:
    case Kind::Back:
        if (parts.size() != 1 || !time(parts[0], in.at)) {
            return Usage(*f, value, TimeRule, error);
        }
        break;
    }
    // A copy in seconds, less exact than at: near 86400 a float moves in steps of 1/128 s.
    // Ordering and playback therefore use at.
    in.time = static_cast<float>(static_cast<double>(in.at) / 1e6);
    out.push_back(std::move(in));
    return true;
}

// Reads the whole file first, then appends its inputs line by line. It stops at the first bad
// line, and the inputs before that line remain in out.
bool ReadInputFile(const std::string& path, std::vector<ScriptedInput>& out, std::string& error) {
    const std::string shown = "--input '" + EscapeForMessage(path) + "'";
    // Non-blocking, so that a FIFO given by mistake is refused instead of waited on.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = shown + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so the answer is about the very file that is
    // read below. A directory can be opened for reading and is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = shown + ": not a regular file";
        return false;
    }
    if (st.st_size > MaxInputFileBytes) {
        ::close(fd);
        error = shown + ": larger than 16 MiB; split the script";
        return false;
    }
    std::string text;
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // A read may deliver less than asked or be interrupted by a signal, so it is repeated. If the
    // file has become shorter since its size was taken, the loop ends early and the text is cut to
    // what arrived.
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    size_t lineNumber = 0;
    // A last line without a newline is still read, and a newline at the very end does not add an
    // empty line.
    for (std::string_view rest = text; !rest.empty();) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        ++lineNumber;
        // Files with Windows line ends leave a carriage return behind, which would otherwise
        // become part of the value.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
                s.remove_prefix(1);
            }
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
                s.remove_suffix(1);
            }
            return s;
        };
        line = trim(line);
        // Blank lines and comments are skipped after being counted, so the line numbers in
        // messages match an editor's.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Cuts the first word off s and returns it; s itself is left holding the trimmed
        // remainder, so repeated calls walk along the line.
        auto word = [&](std::string_view& s) {
            size_t space = s.find_first_of(" \t");
            std::string_view w = s.substr(0, space);
            s = space == std::string_view::npos ? std::string_view{} : trim(s.substr(space));
            return w;
        };
        std::string_view first = word(line);
        double stamp = 0;
        // The stamp only marks the line as trace output; the time that counts is the one inside
        // the value. "1.5 input --tap 1.5:540,960" becomes a tap, while "2 scene Level" is passed
        // over.
        if (ParseDouble(first, stamp)) {
            // A --trace line: its time, what happened, the rest.
            if (word(line) != "input") {
                continue;
            }
            first = word(line);
        }
        // The dashes are optional in a file: "tap 1:540,960" and "--tap 1:540,960" mean the same.
        std::string flag =
            first.substr(0, 2) == "--" ? std::string(first) : "--" + std::string(first);
        const std::string where = shown + " line " + std::to_string(lineNumber) + ": ";
        if (!IsInputFlag(flag)) {
            error = where + "'" + EscapeForMessage(first) +
                    "' is not an input (tap, key, touch, drag, hold, key-down, key-up, app-pause, "
                    "app-resume, back)";
            return false;
        }
        std::string_view value = word(line);
        // Exactly one word must follow the flag. Leftover text is refused instead of ignored,
        // which catches a value with a space typed inside it.
        if (value.empty() || !line.empty()) {
            error = where + flag + " needs one value" +
                    (line.empty() ? std::string() : ", got more: '" + EscapeForMessage(line) + "'");
            return false;
        }
        if (!ParseInputFlag(flag, value, out, error)) {
            error = where + error;
            return false;
        }
    }
    return true;
}

// Plays the script through on paper and stops at the first contradiction: a pointer put down
// twice, moved or lifted while up, or a pause or resume that changes nothing. Taps, holds and
// drags without a pointer are left out because ScriptPlayer chooses their fingers; keys are not
// checked.
bool CheckScript(const std::vector<ScriptedInput>& script, std::string& error) {
    struct Step {
        int64_t at;
        int order; // gesture ends before anything else due in the same frame
        size_t item;
        Type type;
        int pointer;
    };
    std::vector<Step> steps;
    for (size_t i = 0; i < script.size(); ++i) {
        const ScriptedInput& s = script[i];
        if (s.kind == Kind::Touch) {
            steps.push_back({s.at, 1, i, s.touch, s.pointer});
        } else if (s.kind == Kind::Drag && s.pointer >= 0) {
            steps.push_back({s.at, 1, i, Type::PointerDown, s.pointer});
            steps.push_back({s.until, 0, i, Type::PointerUp, s.pointer});
        } else if (s.kind == Kind::AppPause || s.kind == Kind::AppResume) {
            steps.push_back(
                {s.at, 1, i, s.kind == Kind::AppPause ? Type::Pause : Type::Resume, -1});
        }
    }
    // If finger 3 ends one drag at 2 s and begins another at 2 s, the lift sorts first and the
    // script passes, matching ScriptPlayer::Frame, which lifts before it starts anything new.
    // Steps equal in both time and order keep their place in the script.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    std::vector<int> down;
    bool paused = false;
    for (const Step& st : steps) {
        const ScriptedInput& s = script[st.item];
        const std::string flag = s.kind == Kind::Drag       ? "--drag"
                                 : s.kind == Kind::Touch    ? "--touch"
                                 : s.kind == Kind::AppPause ? "--app-pause"
                                                            : "--app-resume";
        const std::string when = " at " + FormatMicro(st.at);
        if (st.type == Type::Pause || st.type == Type::Resume) {
            bool pausing = st.type == Type::Pause;
            // Pause and resume have to alternate, beginning with a pause, since the application
            // starts out running.
            if (pausing == paused) {
                error = flag + when + ": the application is " +
                        (paused ? "paused already; --app-resume it first"
                                : "not paused; --app-pause it first");
                return false;
            }
            paused = pausing;
            continue;
        }
        auto held = std::find(down.begin(), down.end(), st.pointer);
        const std::string name = st.pointer >= FirstFingerId
                                     ? "finger " + PointerName(st.pointer)
                                     : "the " + PointerName(st.pointer) + " button";
        if (st.type == Type::PointerDown) {
            if (held != down.end()) {
                error = flag + when + ": " + name + " goes down while it is down; lift it first";
                return false;
            }
            down.push_back(st.pointer);
        } else if (held == down.end()) {
            // The mouse moves without a button held (hover); nothing else does.
            if (!(st.type == Type::PointerMove && st.pointer == 0)) {
                error = flag + when + ": " + name + " " +
                        (st.type == Type::PointerMove ? "moves" : "lifts") +
                        " while it is not down; put it down first";
                return false;
            }
        } else if (st.type == Type::PointerUp) {
            down.erase(held);
        }
    }
    return true;
}

// Gives the flag and value that would reproduce an event, or an empty string when no flag can. A
// press of the mouse at 540,960 after 1500000 microseconds becomes "--touch
// 1.5:mouse:down:540,960", which ReadInputFile accepts as a line.
std::string DescribeEvent(int64_t at, const PlatformEvent& e) {
    const std::string t = FormatMicro(at);
    switch (e.type) {
    case Type::PointerDown:
    case Type::PointerMove:
    case Type::PointerUp: {
        std::string id = PointerName(e.pointerId);
        if (id.empty()) {
            return {};
        }
        const char* what = e.type == Type::PointerDown   ? "down"
                           : e.type == Type::PointerMove ? "move"
                                                         : "up";
        return "--touch " + t + ":" + id + ":" + what + ":" + FormatPoint(e.position);
    }
    case Type::KeyDown:
    case Type::KeyUp:
        return std::string(e.type == Type::KeyDown ? "--key-down " : "--key-up ") + t + ":" +
               EscapeForMessage(e.key);
    case Type::Pause:
        return "--app-pause " + t;
    case Type::Resume:
        return "--app-resume " + t;
    case Type::Back:
        return "--back " + t;
    default:
        return {};
    }
}

// Player -------------------------------------------------------------------------------------

ScriptPlayer::ScriptPlayer(std::vector<ScriptedInput> s) : script(std::move(s)) {
    // Frame walks the script with a single index and stops at the first input that is not due,
    // which works only in time order. The sort is stable, so inputs given for the same moment
    // happen in the order written.
    std::stable_sort(script.begin(), script.end(),
                     [](const ScriptedInput& a, const ScriptedInput& b) { return a.at < b.at; });
    // Pointers named anywhere in the script are set aside for its whole length. If a touch uses
    // finger 0 at some point, even an earlier tap gets finger 1, so the two cannot collide.
    for (const ScriptedInput& in : script) {
        if (in.pointer >= 0 && std::find(named.begin(), named.end(), in.pointer) == named.end()) {
            named.push_back(in.pointer);
        }
    }
    releaseNextFrame.reserve(16);
    tapsReleasing.reserve(16);
    gestures.reserve(16);
    busy.reserve(16);
    freeing.reserve(16);
}

// The last input being sent is not enough: a tap or key still owes its release in the next frame,
// and a drag or hold its lift. Stopping sooner would leave something pressed.
bool ScriptPlayer::Done() const {
    return next >= script.size() && releaseNextFrame.empty() && gestures.empty();
}

// Hands out the lowest finger that is not in use, not lifted during this frame and not named by
// the script.
int ScriptPlayer::TakeFinger() {
    for (int n = 0; n <= MaxScriptFinger; ++n) {
        int id = FirstFingerId + n;
        if (std::find(busy.begin(), busy.end(), id) == busy.end() &&
            std::find(freeing.begin(), freeing.end(), id) == freeing.end() &&
            std::find(named.begin(), named.end(), id) == named.end()) {
            busy.push_back(id);
            return id;
        }
    }
    return FirstFingerId + MaxScriptFinger; // a hundred fingers down: share the last
}

// A finger goes to freeing first and becomes available when the next Frame clears that list, so
// one id does not lift and go down again within a frame. An id that is not busy is ignored, as
// when the shared last finger is released twice.
void ScriptPlayer::Release(int pointer) {
    auto it = std::find(busy.begin(), busy.end(), pointer);
    if (it != busy.end()) {
        busy.erase(it);
        freeing.push_back(pointer);
    }
}

void ScriptPlayer::Frame(int64_t now, std::vector<PlatformEvent>& out) {
    // Fingers lifted last frame may go down again from this one.
    freeing.clear();
    // 1. what went down for one frame last frame comes up
    out.insert(out.end(), releaseNextFrame.begin(), releaseNextFrame.end());
    releaseNextFrame.clear();
    for (int id : tapsReleasing) {
        Release(id);
    }
    tapsReleasing.clear();
    // 2. drags and holds that end now lift, on their last point
    auto lift = [&](const Gesture& g) {
        const ScriptedInput& s = script[g.item];
        // Frames seldom fall exactly on the end time, so a drag first moves to its end point;
        // otherwise the last move seen would be short of where the finger lifts. A hold has not
        // moved and needs none.
        if (s.kind == Kind::Drag) {
            out.push_back(
                PlatformEvent::Pointer(Type::PointerMove, g.pointer, s.to, ButtonOf(g.pointer)));
        }
        out.push_back(
            PlatformEvent::Pointer(Type::PointerUp, g.pointer, s.to, ButtonOf(g.pointer)));
        if (g.automatic) {
            Release(g.pointer);
        }
    };
    // Closes the gaps in place: kept never runs ahead of i, so no gesture is overwritten before it
    // has been looked at, and the order stays.
    size_t kept = 0;
    for (size_t i = 0; i < gestures.size(); ++i) {
        if (script[gestures[i].item].until <= now) {
            lift(gestures[i]);
        } else {
            gestures[kept++] = gestures[i];
        }
    }
    gestures.resize(kept);
    // Gestures started in step 3 are appended beyond this count, so step 4 leaves them out and
    // they do not move in the frame in which they go down.
    const size_t ongoing = gestures.size();
    // 3. what is due
    while (next < script.size() && script[next].at <= now) {
        const size_t item = next++;
        const ScriptedInput& s = script[item];
        switch (s.kind) {
        case Kind::Tap: {
            int id = TakeFinger();
            out.push_back(PlatformEvent::Pointer(Type::PointerDown, id, s.position));
            // The release waits for the next call whatever the frame's length, so a tap is down
            // for one whole frame and the game has a chance to see it.
            releaseNextFrame.push_back(PlatformEvent::Pointer(Type::PointerUp, id, s.position));
            tapsReleasing.push_back(id);
            break;
        }
        case Kind::Key:
            out.push_back(PlatformEvent::Key(Type::KeyDown, s.key));
            releaseNextFrame.push_back(PlatformEvent::Key(Type::KeyUp, s.key));
            break;
        case Kind::KeyDown:
        case Kind::KeyUp:
            out.push_back(
                PlatformEvent::Key(s.kind == Kind::KeyDown ? Type::KeyDown : Type::KeyUp, s.key));
            break;
        case Kind::Touch:
            out.push_back(
                PlatformEvent::Pointer(s.touch, s.pointer, s.position, ButtonOf(s.pointer)));
            break;
        case Kind::Drag:
        case Kind::Hold: {
            // The last field records that the finger was chosen here, so that lift gives back just
            // those; a pointer named by the script was not taken from the pool.
            Gesture g{item, s.pointer, s.pointer < 0};
            if (g.automatic) {
                g.pointer = TakeFinger();
            }
            out.push_back(PlatformEvent::Pointer(Type::PointerDown, g.pointer, s.position,
                                                 ButtonOf(g.pointer)));
            // A long frame can cover a whole gesture. With frames at 0.99 s and 1.02 s, a drag
            // from 1 s to 1.01 s goes down, moves and lifts in the second one, in that order.
            if (s.until <= now) {
                lift(g);
            } else {
                gestures.push_back(g);
            }
            break;
        }
        case Kind::AppPause:
        case Kind::AppResume:
            out.push_back(
                PlatformEvent::Simple(s.kind == Kind::AppPause ? Type::Pause : Type::Resume));
            break;
        case Kind::Back:
            out.push_back(PlatformEvent::Simple(Type::Back));
            break;
        }
    }
    // 4. drags under way since an earlier frame move on; points to the hundredth of a unit, as
    // fine as any screen reports them
    for (size_t i = 0; i < ongoing; ++i) {
        const ScriptedInput& s = script[gestures[i].item];
        if (s.kind != Kind::Drag) {
            continue;
        }
        // The share of the drag's time that has passed. From x 100 to x 300 between 1 s and 2 s, a
        // frame at 1.25 s gives 0.25 and so x 150. The clamp matters if now is ever earlier than
        // the start.
        double f = static_cast<double>(now - s.at) / static_cast<double>(s.until - s.at);
        f = std::clamp(f, 0.0, 1.0);
        auto along = [&](float a, float b) {
            return static_cast<float>(std::round((a + (b - a) * f) * 100.0) / 100.0);
        };
        Vec2 p{along(s.position.x, s.to.x), along(s.position.y, s.to.y)};
        out.push_back(PlatformEvent::Pointer(Type::PointerMove, gestures[i].pointer, p,
                                             ButtonOf(gestures[i].pointer)));
    }
}

} // namespace engine
