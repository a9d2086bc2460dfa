// The settings file reader on arbitrary bytes. Whatever the bytes, loading never crashes; a
// file that loads re-saves and loads again to the same entries; a file that does not load is
// kept aside byte for byte and the store starts empty. The bytes are also read as a table of
// keys and values, which must survive a save and a load unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

constexpr const char* Dir = "/fuzz";
constexpr const char* FilePath = "/fuzz/settings.txt";
constexpr const char* AsidePath = "/fuzz/settings.bad-1";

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
    int MakeDirs(const std::string&) override { return 0; }
    int OpenForWrite(const std::string& path, int& fd) override {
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
    int FsyncDir(const std::string&) override { return 0; }
    int Remove(const std::string& path) override { return files.erase(path) != 0 ? 0 : ENOENT; }
};

using fuzz::Check;
using fuzz::Fail;

// The bytes as a file.
void LoadAsFile(std::string_view bytes) {
    MemoryFileOps ops;
    ops.files[FilePath] = std::string(bytes);
    engine::LogCapture log;
    engine::FileSettingsStore store(Dir, ops);
    bool keptAside = ops.files.count(AsidePath) != 0;
    if (keptAside) {
        Check(store.Entries().empty(), "a damaged file left entries in the store");
        Check(ops.files[AsidePath] == bytes, "the damaged file was not kept byte for byte");
        Check(ops.files.count(FilePath) == 0, "the damaged file stayed in place");
        Check(log.Lines().size() == 1, "a damaged file did not give exactly one log line");
    } else {
        Check(log.Lines().empty(), "a file that loaded was logged about");
    }
    Check(store.Save(), "saving to the memory folder failed");
    engine::FileSettingsStore reloaded(Dir, ops);
    Check(reloaded.Entries() == store.Entries(), "entries changed across a save and a load");
    // What the store writes it reads back byte for byte: saving again changes nothing.
    std::string saved = ops.files[FilePath];
    Check(reloaded.Save(), "saving the reloaded store failed");
    Check(ops.files[FilePath] == saved, "a second save wrote different bytes");
}

// The bytes as entries (fuzz::SetEntriesFromBytes), saved and loaded again.
void SaveAsEntries(std::string_view bytes) {
    MemoryFileOps ops;
    engine::LogCapture log;
    engine::FileSettingsStore store(Dir, ops);
    fuzz::SetEntriesFromBytes(store, bytes);
    Check(store.Save(), "saving entries to the memory folder failed");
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
