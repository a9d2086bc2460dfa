#pragma once
// The platform log: plain lines, no levels or prefixes. Backends install a sink (stderr on
// the desktop, the console in the browser); tests install one that captures.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using LogSink = std::function<void(std::string_view line)>;

// Writes one line to every installed sink (and to the recent-lines ring the debug overlay reads).
void Log(std::string_view line);

// Replaces the sink; returns the previous one. An empty sink drops lines (the ring still keeps
// them).
LogSink SetLogSink(LogSink sink);

// The last lines written, oldest first, at most `RecentLogCapacity`, each cut to at most
// `RecentLogLineBytes` (the sinks get the whole line): the ring stays small whatever is logged.
constexpr size_t RecentLogCapacity = 64;
constexpr size_t RecentLogLineBytes = 1024;
std::vector<std::string> RecentLogLines();
// Empties the ring (tests that need a run in which nothing was logged yet).
void ClearRecentLogLines();

// Captures log lines for the lifetime of the object (tests).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<std::string>& Lines() const { return lines; }
    bool Contains(std::string_view needle) const;

  private:
    std::vector<std::string> lines;
    LogSink previous;
};

} // namespace engine
