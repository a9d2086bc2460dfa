#pragma once
// Shared by the fuzz targets. They run silently; FLINCH_FUZZ_LOG=1 shows the engine's log
// and what each input came to, for looking into one input:
//   FLINCH_FUZZ_LOG=1 build/fuzz/tests/fuzz/scene_file_fuzz some-input.json
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"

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

// A broken promise: says which, under the target's own name, and stops, so that libFuzzer
// keeps the input that did it.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
    std::abort();
}

inline void Check(bool ok, const char* what) {
    if (!ok) {
        Fail(what);
    }
}

// Fills a store from the bytes: pieces split at 0xFF alternate key and value; a key starting
// with 'i' holds an int made from its value's first four bytes, any other key a string.
inline void SetEntriesFromBytes(engine::SettingsStore& store, std::string_view bytes) {
    std::string key;
    bool wantKey = true;
    for (;;) {
        size_t end = bytes.find('\xFF');
        std::string_view piece = bytes.substr(0, end);
        if (wantKey) {
            key = std::string(piece);
        } else if (!key.empty() && key[0] == 'i') {
            uint32_t v = 0;
            for (size_t i = 0; i < piece.size() && i < 4; ++i) {
                v = v << 8 | static_cast<unsigned char>(piece[i]);
            }
            store.SetInt(key, static_cast<int>(v));
        } else {
            store.SetString(key, std::string(piece));
        }
        wantKey = !wantKey;
        if (end == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(end + 1);
    }
}

} // namespace fuzz
