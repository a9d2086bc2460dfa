// The settings file reader on arbitrary bytes. Whatever the bytes, loading never crashes; a
// file that loads re-saves and loads again to the same entries; a file that does not load is
// kept aside byte for byte, and the store holds the previous generation when that is whole,
// else only entries that are lines of the damaged file. Bytes after a 0xFE byte are the
// previous generation. The bytes are also read as a table of keys and values (grown past the
// size limit when they start with 0xFD), which must survive a save and a load unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"
#include "engine/settings/settings_text.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

constexpr const char* Dir = "/fuzz";
constexpr const char* FilePath = "/fuzz/settings.txt";
constexpr const char* AsidePath = "/fuzz/settings.bad-1";
constexpr const char* PreviousPath = "/fuzz/settings.previous.txt";

// A folder of files in memory: the store's every file operation, no disk.
struct MemoryFileOps : engine::FileOps {
    std::map<std::string, std::string> files;
    std::map<int, std::string> open; // descriptor -> path
    int nextFd = 3;

    int ReadFile(const std::string& path, size_t limit, std::string& out) override {
        out.clear();
        auto it = files.find(path);
        if (it == files.end()) {
            return ENOENT;
        }
        if (it->second.size() > limit) {
            return EFBIG;
        }
        out = it->second;
        return 0;
    }
    bool Exists(const std::string& path) override { return files.count(path) != 0; }
    engine::FileKind KindOf(const std::string& path) override {
        return files.count(path) != 0 ? engine::FileKind::Regular : engine::FileKind::Missing;
    }
    int MakeDirs(const std::string&) override { return 0; }
    int OpenForWrite(const std::string& path, int& fd) override {
        if (files.count(path) != 0) {
            return EEXIST;
        }
        fd = nextFd++;
        open[fd] = path;
        files[path].clear();
        return 0;
    }
    int Write(int fd, const char* data, size_t size, size_t& written) override {
        files[open.at(fd)].append(data, size);
        written = size;
        return 0;
    }
    int Fsync(int fd) override { return open.count(fd) != 0 ? 0 : EBADF; }
    int Close(int fd) override { return open.erase(fd) != 0 ? 0 : EBADF; }
    int Rename(const std::string& from, const std::string& to) override {
        auto it = files.find(from);
        if (it == files.end()) {
            return ENOENT;
        }
        std::string bytes = std::move(it->second);
        files.erase(it);
        files[to] = std::move(bytes);
        return 0;
    }
    int Link(const std::string& from, const std::string& to) override {
        if (files.count(to) != 0) {
            return EEXIST;
        }
        auto it = files.find(from);
        if (it == files.end()) {
            return ENOENT;
        }
        files[to] = it->second;
        return 0;
    }
    int FsyncDir(const std::string&) override { return 0; }
    int Remove(const std::string& path) override { return files.erase(path) != 0 ? 0 : ENOENT; }
    int ListDir(const std::string& dir, std::vector<std::string>& names) override {
        names.clear();
        for (const auto& [path, bytes] : files) {
            if (path.rfind(dir + "/", 0) == 0) {
                names.push_back(path.substr(dir.size() + 1));
            }
        }
        return 0;
    }
    int LockDir(const std::string&, int& fd) override {
        fd = -1;
        return 0;
    }
    void Unlock(int) override {}
};

using fuzz::Check;
using fuzz::Fail;

// Every entry that some line of `text` holds on its own.
std::set<std::pair<std::string, engine::SettingValue>> EntriesOfLines(std::string_view text) {
    std::set<std::pair<std::string, engine::SettingValue>> found;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            break;
        }
        engine::SettingEntries one;
        if (engine::DecodeEntryLine(text.substr(0, end), one).empty()) {
            found.insert(*one.begin());
        }
        text.remove_prefix(end + 1);
    }
    return found;
}

// The bytes as a file, and what follows a 0xFE byte as the previous generation.
void LoadAsFile(std::string_view input) {
    size_t split = input.find('\xFE');
    std::string_view bytes = input.substr(0, split);
    MemoryFileOps ops;
    ops.files[FilePath] = std::string(bytes);
    bool previousWhole = false;
    engine::SettingEntries previousEntries;
    if (split != std::string_view::npos) {
        std::string previous(input.substr(split + 1));
        ops.files[PreviousPath] = previous;
        MemoryFileOps alone;
        alone.files[FilePath] = previous;
        engine::LogCapture quiet;
        engine::FileSettingsStore probe(Dir, alone);
        previousWhole = alone.files.count(AsidePath) == 0;
        previousEntries = probe.Entries();
    }
    engine::LogCapture log;
    engine::FileSettingsStore store(Dir, ops);
    Check(store.SavingOff().empty(), "a file that was read turned saving off");
    bool keptAside = ops.files.count(AsidePath) != 0;
    if (keptAside) {
        Check(ops.files[AsidePath] == bytes, "the damaged file was not kept byte for byte");
        Check(ops.files.count(FilePath) == 0, "the damaged file stayed in place");
        Check(log.Lines().size() == 1, "a damaged file did not give exactly one log line");
        if (previousWhole) {
            Check(store.Entries() == previousEntries,
                  "a whole previous generation was not what the store loaded");
        } else {
            // Salvage only keeps what the damaged file says, line for line.
            auto lines = EntriesOfLines(bytes);
            for (const auto& entry : store.Entries()) {
                Check(lines.count(entry) != 0, "a salvaged entry is not a line of the file");
            }
        }
    } else {
        Check(log.Lines().empty(), "a file that loaded was logged about");
    }
    Check(store.TableBytes() <= engine::MaxSettingsFileBytes, "the table outgrew the size limit");
    Check(store.Save(), "saving to the memory folder failed");
    engine::FileSettingsStore reloaded(Dir, ops);
    Check(reloaded.Entries() == store.Entries(), "entries changed across a save and a load");
    // What the store writes it reads back byte for byte: saving again changes nothing.
    std::string saved = ops.files[FilePath];
    Check(reloaded.Save(), "saving the reloaded store failed");
    Check(ops.files[FilePath] == saved, "a second save wrote different bytes");
    for (const auto& [path, content] : ops.files) {
        Check(path.find(".tmp") == std::string::npos, "a save left a temp file behind");
    }
}

// The bytes as entries (fuzz::SetEntriesFromBytes), saved and loaded again.
void SaveAsEntries(std::string_view bytes) {
    MemoryFileOps ops;
    engine::LogCapture log;
    engine::FileSettingsStore store(Dir, ops);
    fuzz::SetEntriesFromBytes(store, bytes);
    // Bytes starting with 0xFD also fill the table with long values made of them, past the
    // size limit: the limit holds, and a full table still saves and loads. (Only then: it is
    // slow, and most inputs are about the reader.)
    if (!bytes.empty() && bytes[0] == '\xFD') {
        std::string longValue;
        while (longValue.size() < engine::MaxSettingsValueBytes) {
            longValue += bytes;
        }
        longValue.resize(engine::MaxSettingsValueBytes);
        for (int i = 0; i < 5; ++i) {
            store.SetString("long" + std::to_string(i), longValue);
        }
    }
    Check(store.TableBytes() <= engine::MaxSettingsFileBytes, "the table outgrew the size limit");
    Check(store.Save(), "saving entries to the memory folder failed");
    Check(ops.files[FilePath].size() <= engine::MaxSettingsFileBytes,
          "a saved file is larger than a load accepts");
    engine::FileSettingsStore reloaded(Dir, ops);
    Check(ops.files.count(AsidePath) == 0, "a file the store wrote was taken for damaged");
    Check(reloaded.Entries() == store.Entries(), "entries changed across a save and a load");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    LoadAsFile(bytes);
    SaveAsEntries(bytes);
    return 0;
}
