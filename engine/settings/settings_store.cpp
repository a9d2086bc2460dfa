#include "engine/settings/settings_store.hpp"
#include "engine/settings/settings_text.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/log.hpp"

namespace engine {

namespace {

constexpr std::string_view Header = "flinch-settings 1";
constexpr std::string_view HeaderPrefix = "flinch-settings ";
// Far beyond what settings ever take; anything larger is not ours and is not read into memory.
constexpr size_t MaxFileBytes = 64u * 1024 * 1024;
constexpr int MaxAsideNames = 10000;

std::string ErrorText(int err) {
    return std::generic_category().message(err);
}

std::string JoinPath(const std::string& dir, std::string_view name) {
    if (dir.empty()) {
        return std::string(name);
    }
    std::string joined = dir;
    if (joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    return joined;
}

// "/a/b/" and "/a/b" name the same folder; "/" stays "/".
std::string TrimTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// ---- CRC-32 (IEEE, the one zlib and PNG use) ----

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

uint32_t Crc32(std::string_view data) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data) {
        c = CrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// ---- escaping ----

std::string Escaped(std::string_view s) {
    std::string out;
    AppendEscaped(out, s);
    return out;
}


// A key as it can appear in a log line: escaped like the file, and short enough to read.
std::string ShownKey(const std::string& key) {
    constexpr size_t Shown = 48;
    std::string shown = Escaped(key.substr(0, Shown));
    if (key.size() > Shown) {
        shown += "...";
    }
    return shown;
}

// ---- the file format ----

std::vector<std::string_view> SplitOnSpaces(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

template <typename T> bool ParseWhole(std::string_view token, T& value, int base = 10) {
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value, base);
    return !token.empty() && ec == std::errc() && ptr == end;
}

std::string EncodeFile(const SettingEntries& entries) {
    std::string text(Header);
    text += '\n';
    AppendEntryLines(text, entries);
    char trailer[48];
    std::snprintf(trailer, sizeof trailer, "end %zu %08x\n", entries.size(),
                  static_cast<unsigned>(Crc32(text)));
    text += trailer;
    return text;
}

// Empty when the line was read into `out`; otherwise what is wrong with it.
std::string DecodeEntry(std::string_view line, SettingEntries& out) {
    std::vector<std::string_view> fields = SplitOnSpaces(line);
    if (fields.size() != 3 || (fields[0] != "i" && fields[0] != "s")) {
        return "is not an 'i' or 's' entry";
    }
    std::string key;
    if (!Unescape(fields[1], key)) {
        return "has a badly escaped key";
    }
    if (key.size() > MaxSettingsKeyBytes) {
        return "has a key longer than " + std::to_string(MaxSettingsKeyBytes) + " bytes";
    }
    if (out.count(key) != 0) {
        return "repeats the key '" + ShownKey(key) + "'";
    }
    if (fields[0] == "i") {
        int value = 0;
        if (!ParseWhole(fields[2], value)) {
            return "has no int value for '" + ShownKey(key) + "'";
        }
        out.emplace(std::move(key), value);
        return {};
    }
    std::string value;
    if (!Unescape(fields[2], value)) {
        return "has a badly escaped value for '" + ShownKey(key) + "'";
    }
    if (value.size() > MaxSettingsValueBytes) {
        return "has a value longer than " + std::to_string(MaxSettingsValueBytes) + " bytes";
    }
    out.emplace(std::move(key), std::move(value));
    return {};
}

// Empty when `text` is a whole, undamaged settings file (read into `out`); otherwise why not.
std::string DecodeFile(std::string_view text, SettingEntries& out) {
    if (text.empty()) {
        return "it is empty";
    }
    size_t headerEnd = text.find('\n');
    std::string_view first = text.substr(0, headerEnd);
    if (first != Header) {
        if (headerEnd != std::string_view::npos &&
            first.substr(0, HeaderPrefix.size()) == HeaderPrefix) {
            return "it is format version '" + Escaped(first.substr(HeaderPrefix.size())) +
                   "', which this build does not read";
        }
        return "it does not start with the '" + std::string(Header) + "' header";
    }
    if (text.back() != '\n') {
        return "it stops in the middle of a line; the save that wrote it was cut short";
    }
    size_t trailerStart = text.rfind('\n', text.size() - 2) + 1;
    std::string_view trailer = text.substr(trailerStart, text.size() - 1 - trailerStart);
    if (trailerStart <= headerEnd || trailer.substr(0, 4) != "end ") {
        return "it has no end line; the save that wrote it was cut short";
    }
    std::vector<std::string_view> fields = SplitOnSpaces(trailer);
    size_t count = 0;
    uint32_t crc = 0;
    if (fields.size() != 3 || !ParseWhole(fields[1], count) || fields[2].size() != 8 ||
        !ParseWhole(fields[2], crc, 16)) {
        return "its end line is malformed";
    }
    if (Crc32(text.substr(0, trailerStart)) != crc) {
        return "its checksum does not match its contents";
    }
    std::string_view body = text.substr(headerEnd + 1, trailerStart - headerEnd - 1);
    size_t lineNumber = 1;
    while (!body.empty()) {
        ++lineNumber;
        size_t end = body.find('\n');
        std::string why = DecodeEntry(body.substr(0, end), out);
        if (!why.empty()) {
            return "line " + std::to_string(lineNumber) + " " + why;
        }
        body.remove_prefix(end + 1);
    }
    if (out.size() != count) {
        return "it holds " + std::to_string(out.size()) + " entries but its end line says " +
               std::to_string(count);
    }
    return {};
}

} // namespace

// ---- SettingsStore ----

int SettingsStore::GetInt(const std::string& key, int fallback) const {
    auto it = entries.find(key);
    if (it == entries.end()) {
        return fallback;
    }
    const int* value = std::get_if<int>(&it->second);
    return value != nullptr ? *value : fallback;
}

std::string SettingsStore::GetString(const std::string& key, const std::string& fallback) const {
    auto it = entries.find(key);
    if (it == entries.end()) {
        return fallback;
    }
    const std::string* value = std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : fallback;
}

bool SettingsStore::KeyFits(const std::string& key) const {
    if (key.size() <= MaxSettingsKeyBytes) {
        return true;
    }
    Log("settings: refused the key '" + ShownKey(key) + "' (it is " + std::to_string(key.size()) +
        " bytes; keys may be at most " + std::to_string(MaxSettingsKeyBytes) + ")");
    return false;
}

void SettingsStore::SetInt(const std::string& key, int v) {
    if (KeyFits(key)) {
        entries.insert_or_assign(key, v);
    }
}

bool SettingsStore::SetString(const std::string& key, const std::string& v) {
    if (!KeyFits(key)) {
        return false;
    }
    if (v.size() > MaxSettingsValueBytes) {
        Log("settings: refused the value for '" + ShownKey(key) + "' (it is " +
            std::to_string(v.size()) + " bytes; values may be at most " +
            std::to_string(MaxSettingsValueBytes) + "); kept its previous value");
        return false;
    }
    entries.insert_or_assign(key, v);
    return true;
}

bool SettingsStore::HasKey(const std::string& key) const {
    return entries.count(key) != 0;
}

void SettingsStore::DeleteKey(const std::string& key) {
    entries.erase(key);
}

void SettingsStore::DeleteAll() {
    entries.clear();
}

bool SettingsStore::Save() {
    std::string why;
    if (Persist(why)) {
        if (failedSavesInARow > 0) {
            Log("settings: saved again, after " + std::to_string(failedSavesInARow) +
                (failedSavesInARow == 1 ? " failed save" : " failed saves in a row"));
        }
        failedSavesInARow = 0;
        return true;
    }
    if (failedSavesInARow == 0) {
        Log("settings: " + why +
            "; the game goes on with the values it has and tries again on its next save "
            "(further failures are not logged until a save works)");
    }
    ++failedSavesInARow;
    return false;
}

// ---- MemorySettingsStore ----

MemorySettingsStore::MemorySettingsStore(SettingEntries savedEntries) : saved(savedEntries) {
    ReplaceEntries(std::move(savedEntries));
}

bool MemorySettingsStore::Persist(std::string& why) {
    if (saveFails) {
        why = "could not save (this in-memory store was set to fail its saves)";
        return false;
    }
    saved = Entries();
    ++saveCount;
    return true;
}

// ---- FileOps (POSIX) ----

int FileOps::ReadFile(const std::string& path, size_t limit, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int err = 0;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        if (out.size() + static_cast<size_t>(n) > limit) {
            err = EFBIG;
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (err != 0) {
        out.clear();
    }
    return err;
}

bool FileOps::Exists(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        return true;
    }
    return errno != ENOENT && errno != ENOTDIR;
}

int FileOps::MakeDirs(const std::string& dir) {
    struct stat st {};
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') {
            continue;
        }
        std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            // Some systems report EACCES for a folder that exists but may not be written to.
            int err = errno;
            if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                return err;
            }
        }
    }
    if (::stat(dir.c_str(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int FileOps::OpenForWrite(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd < 0 ? errno : 0;
}

int FileOps::Write(int fd, const char* data, size_t size, size_t& written) {
    written = 0;
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
        return errno;
    }
    written = static_cast<size_t>(n);
    return 0;
}

int FileOps::Fsync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int FileOps::Close(int fd) {
    // On Linux the descriptor is gone even after EINTR, and fsync has already told us whether
    // the data reached the disk.
    if (::close(fd) == 0 || errno == EINTR) {
        return 0;
    }
    return errno;
}

int FileOps::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileOps::FsyncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename is then as durable as they make it.
    if (err == EINVAL || err == ENOTSUP) {
        return 0;
    }
    return err;
}

int FileOps::Remove(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

FileOps& DefaultFileOps() {
    static FileOps ops;
    return ops;
}

// ---- FileSettingsStore ----

FileSettingsStore::FileSettingsStore(std::string dirPath, FileOps& fileOps)
    : dir(std::move(dirPath)), path(JoinPath(dir, FileName)), ops(fileOps) {
    Load();
}

std::string FileSettingsStore::DirOrDot() const {
    return dir.empty() ? std::string(".") : dir;
}

void FileSettingsStore::Load() {
    // A temp file is a save that never reached its rename: the real file is still the last
    // finished save, so the leftover only has to go.
    std::string tempPath = JoinPath(dir, TempFileName);
    if (ops.Exists(tempPath)) {
        int err = ops.Remove(tempPath);
        if (err == 0) {
            Log("settings: removed " + tempPath + ", left behind by a save that did not finish");
        } else {
            Log("settings: could not remove " + tempPath + " (" + ErrorText(err) +
                "), left behind by a save that did not finish; the next save replaces it");
        }
    }

    std::string text;
    int err = ops.ReadFile(path, MaxFileBytes, text);
    if (err == ENOENT || err == ENOTDIR) {
        return;
    }
    std::string why;
    SettingEntries loaded;
    if (err == EFBIG) {
        why = "it is larger than " + std::to_string(MaxFileBytes >> 20) +
              " MiB, far more than settings take";
    } else if (err != 0) {
        why = "it could not be read: " + ErrorText(err);
    } else {
        why = DecodeFile(text, loaded);
    }
    if (!why.empty()) {
        damagedInPlace = true;
        std::string aside;
        err = MoveAside(aside);
        if (err == 0) {
            Log("settings: " + path + " is damaged (" + why + "); kept it as " + aside +
                " and started from defaults");
        } else {
            Log("settings: " + path + " is damaged (" + why + ") and could not be moved to " +
                aside + " (" + ErrorText(err) +
                "); started from defaults, and saving waits until it can be kept aside");
        }
        return;
    }
    ReplaceEntries(std::move(loaded));
}

int FileSettingsStore::MoveAside(std::string& aside) {
    for (int n = 1; n <= MaxAsideNames; ++n) {
        aside = JoinPath(dir, AsidePrefix + std::to_string(n));
        if (ops.Exists(aside)) {
            continue;
        }
        int err = ops.Rename(path, aside);
        if (err == 0) {
            damagedInPlace = false;
        }
        return err;
    }
    return EEXIST;
}

bool FileSettingsStore::Persist(std::string& why) {
    // A damaged file is never written over: it may be all that is left of someone's progress.
    if (damagedInPlace) {
        std::string aside;
        int err = MoveAside(aside);
        if (err != 0) {
            why = "did not save " + path + ": it is damaged and could not be moved to " + aside +
                  " (" + ErrorText(err) + "); move it away by hand to save again";
            return false;
        }
        Log("settings: kept the damaged " + path + " as " + aside);
    }

    int err = ops.MakeDirs(DirOrDot());
    if (err != 0) {
        why = "could not save " + path + ": creating the folder " + DirOrDot() + " failed (" +
              ErrorText(err) + "); it must be a folder this user can write to";
        return false;
    }
    std::string tempPath = JoinPath(dir, TempFileName);
    if (!WriteTemp(EncodeFile(Entries()), tempPath, why)) {
        return false;
    }
    err = ops.Rename(tempPath, path);
    if (err != 0) {
        ops.Remove(tempPath);
        why = "could not save " + path + ": renaming " + tempPath + " over it failed (" +
              ErrorText(err) + "); the last finished save is unchanged";
        return false;
    }
    err = ops.FsyncDir(DirOrDot());
    if (err != 0) {
        why = "saved " + path + " but could not flush the folder " + DirOrDot() + " (" +
              ErrorText(err) + "); the save may not survive a power cut";
        return false;
    }
    return true;
}

bool FileSettingsStore::WriteTemp(const std::string& text, const std::string& tempPath,
                                  std::string& why) {
    int fd = -1;
    const char* step = "creating";
    int err = ops.OpenForWrite(tempPath, fd);
    if (err == 0) {
        step = "writing";
        size_t done = 0;
        while (err == 0 && done < text.size()) {
            size_t written = 0;
            err = ops.Write(fd, text.data() + done, text.size() - done, written);
            if (err == EINTR) {
                err = 0;
            } else if (err == 0 && (written == 0 || written > text.size() - done)) {
                // A write that makes no progress would spin here forever.
                err = EIO;
            }
            if (err == 0) {
                done += written;
            }
        }
        if (err == 0) {
            step = "flushing";
            err = ops.Fsync(fd);
        }
        int closeErr = ops.Close(fd);
        if (err == 0 && closeErr != 0) {
            step = "closing";
            err = closeErr;
        }
        if (err != 0) {
            ops.Remove(tempPath);
        }
    }
    if (err == 0) {
        return true;
    }
    why = "could not save " + path + ": " + step + " " + tempPath + " failed (" + ErrorText(err) +
          "); the last finished save is unchanged";
    return false;
}

// ---- where the file lives ----

std::string SettingsDirFor(const char* xdgDataHome, const char* home) {
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return JoinPath(TrimTrailingSlashes(xdgDataHome), "flinch");
    }
    if (xdgDataHome != nullptr && xdgDataHome[0] != '\0') {
        Log("settings: ignored XDG_DATA_HOME '" + Escaped(xdgDataHome) +
            "' because it is not an absolute path");
    }
    if (home != nullptr && home[0] != '\0') {
        return JoinPath(TrimTrailingSlashes(home), ".local/share/flinch");
    }
    Log("settings: neither XDG_DATA_HOME nor HOME is set; keeping settings in ./flinch-data");
    return "./flinch-data";
}

std::string DefaultSettingsDir() {
    return SettingsDirFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

} // namespace engine
