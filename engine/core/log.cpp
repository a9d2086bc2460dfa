/*
 * Keeps the last lines in a bounded ring and passes each whole line to one replaceable sink. Ring
 * and sink are function-local statics without a lock. LogCapture swaps itself in as the sink and
 * puts the former one back when destroyed.
 */
#include "engine/core/log.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>

namespace engine {

namespace {
LogSink& Sink() {
    static LogSink sink = [](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
    return sink;
}
std::deque<std::string>& Ring() {
    static std::deque<std::string> ring;
    return ring;
}
} // namespace

void Log(std::string_view line) {
    auto& ring = Ring();
    if (ring.size() == RecentLogCapacity) {
        ring.pop_front();
    }
    size_t keep = std::min(line.size(), RecentLogLineBytes);
    // A cut line ends on a whole character (UTF-8 continuation bytes are 10xxxxxx).
    while (keep < line.size() && keep > 0 &&
           (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) {
        // If a three-byte character starts at byte 1022, keep backs up from 1024 to 1022 and drops
        // it whole.
        --keep;
    }
    ring.emplace_back(line.substr(0, keep));
    if (Sink()) {
        Sink()(line);
    }
}

LogSink SetLogSink(LogSink sink) {
    LogSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

std::vector<std::string> RecentLogLines() {
    return {Ring().begin(), Ring().end()};
}

void ClearRecentLogLines() {
    Ring().clear();
}

LogCapture::LogCapture() {
    // The sink holds this object's address, so nested captures must be destroyed in reverse order
    // of creation.
    previous = SetLogSink([this](std::string_view line) { lines.emplace_back(line); });
}

LogCapture::~LogCapture() {
    SetLogSink(std::move(previous));
}

bool LogCapture::Contains(std::string_view needle) const {
    for (const auto& l : lines) {
        if (l.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace engine
