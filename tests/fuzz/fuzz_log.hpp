#pragma once
// The fuzz targets run silently; FLINCH_FUZZ_LOG=1 shows the engine's log and what each input
// came to, for looking into one input:
//   FLINCH_FUZZ_LOG=1 build/fuzz/tests/fuzz/scene_file_fuzz some-input.json
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/core/log.hpp"

namespace fuzz {

inline bool LogWanted() {
    static const bool wanted = [] {
        const char* v = std::getenv("FLINCH_FUZZ_LOG");
        return v != nullptr && v[0] != '\0' && v[0] != '0';
    }();
    return wanted;
}

inline void SetUpLog() {
    if (LogWanted()) {
        engine::SetLogSink([](std::string_view line) {
            std::fprintf(stderr, "log: %.*s\n", static_cast<int>(line.size()), line.data());
        });
    } else {
        engine::SetLogSink({});
    }
}

// What became of the input, when asked for.
inline void Note(std::string_view what) {
    if (LogWanted()) {
        std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
    }
}

} // namespace fuzz
