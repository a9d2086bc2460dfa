/*
 * Holds settings as a table of int and string values and saves them as one checksummed text file.
 * The setters check key, value and total size before Store changes the table, and tableBytes
 * follows the encoded size. Save does the counting and logging and leaves the writing to Persist,
 * which either copies the table in memory or writes a temp file, keeps the previous generation and
 * renames. Opening a folder locks it and loads the file, falling back to the previous generation
 * or to salvaged entries when it is damaged. What loading found steers later saves through
 * savingOff, damagedInPlace and onDisk.
 */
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

// ---- CRC-32 (IEEE, the one zlib and PNG use) ----

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    // Each entry is the result of putting one byte value through eight single-bit CRC steps, low
    // bit first. Entry 128, for example, is halved seven times down to 1, and the eighth step
    // turns that into 0xEDB88320.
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

} // namespace

// Takes one byte at a time: the low byte of the running value, mixed with the input byte, picks a
// table entry, and the other bits move down by 8. Empty input gives 0, because the inversions at
// the start and the end cancel out.
uint32_t Crc32(std::string_view data) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data) {
        c = CrcTable[(c ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

namespace {

constexpr std::string_view Header = "flinch-settings 1";
constexpr std::string_view HeaderPrefix = "flinch-settings ";
// Far beyond what settings ever take; anything larger is not ours and is not read into memory.
constexpr size_t MaxFileBytes = MaxSettingsFileBytes;
constexpr int MaxAsideNames = 10000;

std::string ErrorText(int err) {
    return FileErrorText(err);
}

// An empty `dir` gives the bare name, which is relative to the working folder. The folders "saves"
// and "saves/" both give "saves/x" for the name "x".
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

// ---- escaping ----

std::string Escaped(std::string_view s) {
    std::string out;
    AppendEscaped(out, s);
    return out;
}

// ---- the file format ----

template <typename T> bool ParseWhole(std::string_view token, T& value, int base = 10) {
    // The number has to fill the token: "12" passes and "12x" fails because parsing stops at the
    // x. An empty token and a value too large for T fail too.
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value, base);
    return !token.empty() && ec == std::errc() && ptr == end;
}

// The checksum is taken before the end line is appended, so it covers the header and entry lines
// only. DecodeFile splits the text at the same place, and the two must change together.
std::string EncodeFile(const SettingEntries& entries) {
    std::string text(Header);
    text += '\n';
    AppendEntryLines(text, entries);
    // The longest end line is 34 characters: 4 for "end ", up to 20 for a 64-bit count, a space, 8
    // hex digits and the newline. It fits with its terminating null.
    char trailer[48];
    std::snprintf(trailer, sizeof trailer, "end %zu %08x\n", entries.size(),
                  static_cast<unsigned>(Crc32(text)));
    text += trailer;
    return text;
}

// Empty when `text` is a whole, undamaged settings file (read into `out`); otherwise why not.
std::string DecodeFile(std::string_view text, SettingEntries& out) {
    if (text.empty()) {
        return "it is empty";
    }
    // Without any newline headerEnd is npos and `first` is the whole text. That can still equal
    // the header when the file was cut just before its first newline; the check on the last
    // character then turns it away.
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
    // The search starts before the final newline, so it finds the one that ends the line above. In
    // a file of just the 18-byte header line there is none, npos + 1 wraps to 0, and the next
    // check reports a missing end line.
    size_t trailerStart = text.rfind('\n', text.size() - 2) + 1;
    std::string_view trailer = text.substr(trailerStart, text.size() - 1 - trailerStart);
    if (trailerStart <= headerEnd || trailer.substr(0, 4) != "end ") {
        return "it has no end line; the save that wrote it was cut short";
    }
    std::vector<std::string_view> fields = SplitOnSpaces(trailer);
    size_t count = 0;
    uint32_t crc = 0;
    // The writer pads the checksum to 8 digits, so a field of another length means the line is
    // damaged.
    if (fields.size() != 3 || !ParseWhole(fields[1], count) || fields[2].size() != 8 ||
        !ParseWhole(fields[2], crc, 16)) {
        return "its end line is malformed";
    }
    if (Crc32(text.substr(0, trailerStart)) != crc) {
        return "its checksum does not match its contents";
    }
    // Every line in the body ends in a newline, so the find below cannot miss and `end + 1` stays
    // in range. With no entries headerEnd is 17 and trailerStart 18, which gives a length of 0.
    std::string_view body = text.substr(headerEnd + 1, trailerStart - headerEnd - 1);
    size_t lineNumber = 1;
    while (!body.empty()) {
        ++lineNumber;
        size_t end = body.find('\n');
        std::string why = DecodeEntryLine(body.substr(0, end), out);
        if (!why.empty()) {
            return "line " + std::to_string(lineNumber) + " " + why;
        }
        body.remove_prefix(end + 1);
    }
    // The checksum leaves out the end line itself, so the count written there is checked on its
    // own.
    if (out.size() != count) {
        return "it holds " + std::to_string(out.size()) + " entries but its end line says " +
               std::to_string(count);
    }
    return {};
}

} // namespace

// ---- SettingsStore ----

int SettingsStore::GetInt(const std::string& key, int fallback) const {
    // A key that holds a string counts as missing here: get_if gives null and the caller gets the
    // fallback. Nothing is converted, and GetString treats ints the same way.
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

// The log shows the key through ShownKey, since a refused key can be very long.
bool SettingsStore::KeyFits(const std::string& key) const {
    if (key.size() <= MaxSettingsKeyBytes) {
        return true;
    }
    Log("settings: refused the key '" + ShownKey(key) + "' (it is " + std::to_string(key.size()) +
        " bytes; keys may be at most " + std::to_string(MaxSettingsKeyBytes) + ")");
    return false;
}

// Counts the bytes an entry takes in the file without building the line: 4 fixed ones, plus 1 for
// a plain character and 3 for one that is escaped. The key "coins" with the value 120 takes 2 + 5
// + 1 + 3 + 1 = 12 when its letters are all plain. It must agree with what AppendEntryLines
// writes, or tableBytes no longer tells the real file size.
size_t EntryLineBytes(const std::string& key, const SettingValue& value) {
    auto escapedBytes = [](std::string_view text) {
        size_t n = 0;
        for (char c : text) {
            n += IsPlain(static_cast<unsigned char>(c)) ? 1 : 3;
        }
        return n;
    };
    size_t valueBytes = 0;
    if (const int* i = std::get_if<int>(&value)) {
        valueBytes = std::to_string(*i).size();
    } else {
        valueBytes = escapedBytes(std::get<std::string>(value));
    }
    return 2 + escapedBytes(key) + 1 + valueBytes + 1;
}

// Tests the size the table would have after the change, so the line being replaced is taken off.
// With tableBytes at 500, swapping a 40-byte line for a 30-byte one is tested as 490. Nothing is
// changed here.
bool SettingsStore::TableFits(const std::string& key, const SettingValue& value) const {
    size_t bytes = tableBytes + EntryLineBytes(key, value);
    auto it = entries.find(key);
    if (it != entries.end()) {
        bytes -= EntryLineBytes(key, it->second);
    }
    // Room for the header and the end line, so that a full table still loads.
    constexpr size_t FileLinesBytes = 64;
    // The header line takes 18 bytes and the end line at most 34, so the two need no more than 52
    // of the 64 set aside.
    if (bytes + FileLinesBytes <= MaxSettingsFileBytes) {
        return true;
    }
    Log("settings: refused to store '" + ShownKey(key) + "': the settings would take " +
        std::to_string(bytes) + " bytes, more than the " + std::to_string(MaxSettingsFileBytes) +
        " a settings file may hold; kept its previous value (store less, or delete keys no "
        "longer used)");
    return false;
}

// Keeps tableBytes equal to the sum of EntryLineBytes over the table. The new size is counted
// before the value is moved away. Limits are not checked here; the setters do that first.
void SettingsStore::Store(const std::string& key, SettingValue value) {
    auto it = entries.find(key);
    if (it != entries.end()) {
        tableBytes -= EntryLineBytes(key, it->second);
    }
    tableBytes += EntryLineBytes(key, value);
    entries.insert_or_assign(key, std::move(value));
}

// These entries did not pass through Store, so their size is counted afresh. No limit is applied.
void SettingsStore::ReplaceEntries(SettingEntries loaded) {
    entries = std::move(loaded);
    tableBytes = 0;
    for (const auto& [key, value] : entries) {
        tableBytes += EntryLineBytes(key, value);
    }
}

// A refused change is logged but not returned to the caller, and the old value stays. KeyFits runs
// first, so an overlong key gives one message and never reaches the size check.
void SettingsStore::SetInt(const std::string& key, int v) {
    if (KeyFits(key) && TableFits(key, v)) {
        Store(key, v);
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
    if (!TableFits(key, v)) {
        return false;
    }
    Store(key, v);
    return true;
}

bool SettingsStore::HasKey(const std::string& key) const {
    return entries.count(key) != 0;
}

void SettingsStore::DeleteKey(const std::string& key) {
    auto it = entries.find(key);
    if (it != entries.end()) {
        tableBytes -= EntryLineBytes(key, it->second);
        entries.erase(it);
    }
}

void SettingsStore::DeleteAll() {
    entries.clear();
    tableBytes = 0;
}

// The first reason stands and later calls do nothing. Pass `logged` as true when the caller sees
// to the message itself, so that it does not appear twice.
void SettingsStore::TurnSavingOff(const std::string& why, bool logged) {
    if (!savingOff.empty()) {
        return;
    }
    savingOff = why;
    if (!logged) {
        Log("settings: " + why);
    }
}

// Logs the first failure in a row and then the recovery: three ordinary failures followed by a
// success give one failure line and one saying "after 3 failed saves in a row". Once savingOff is
// set, Persist is not called again, but the attempts are still counted.
bool SettingsStore::Save() {
    ++savesTried;
    if (!savingOff.empty()) {
        ++failedSavesInARow;
        return false;
    }
    std::string why;
    if (Persist(why)) {
        if (failedSavesInARow > 0) {
            Log("settings: saved again, after " + std::to_string(failedSavesInARow) +
                (failedSavesInARow == 1 ? " failed save" : " failed saves in a row"));
        }
        failedSavesInARow = 0;
        ++savesWorked;
        return true;
    }
    if (!savingOff.empty()) {
        // Persist turned saving off, and `why` says so for the first and only time.
        Log("settings: " + why);
    } else if (failedSavesInARow == 0) {
        Log("settings: " + why +
            "; the game goes on with the values it has and tries again on its next save "
            "(further failures are not logged until a save works)");
    }
    ++failedSavesInARow;
    return false;
}

// ---- MemorySettingsStore ----

MemorySettingsStore::MemorySettingsStore(SettingEntries savedEntries) : saved(savedEntries) {
    // `saved` took its copy in the initializer list, before this line, so the parameter can be
    // moved from.
    ReplaceEntries(std::move(savedEntries));
}

// `saved` changes only when a save works, so after a failed one it still holds the earlier
// snapshot.
bool MemorySettingsStore::Persist(std::string& why) {
    if (saveFails) {
        why = "could not save (this in-memory store was set to fail its saves)";
        return false;
    }
    saved = Entries();
    ++saveCount;
    return true;
}

// ---- FileSettingsStore ----

namespace {

// The folder locks this process holds, shared by its stores on the same folder: one process
// is one copy of the game, however many stores it opens.
struct HeldLock {
    std::string dir;
    int fd;
    // Number of stores sharing this lock. The one that brings it to 0 unlocks the folder.
    int users;
};

std::vector<HeldLock>& HeldLocks() {
    static std::vector<HeldLock> locks;
    return locks;
}

// The result is placed in the middle of Load's message, before ", then start the game again", so
// each answer is a clause without a full stop.
std::string FixForRead(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return "give this user read access to it (check its owner and permissions)";
    case NotARegularFile:
        return "move away what is there, or put a settings file in its place";
    case EIO:
        return "the disk reports errors: copy the file somewhere safe and check the disk";
    case EMFILE:
    case ENFILE:
        return "too many files are open: close other programs";
    default:
        return "fix what stops it from being read";
    }
}

// "flinch-settings 12" has the prefix, but its first 18 characters are not this header plus a
// newline, so it counts as another format. So does a file cut right after the version number,
// before the newline. Load salvages nothing from either.
bool IsNewerFormat(std::string_view text) {
    return text.substr(0, HeaderPrefix.size()) == HeaderPrefix &&
           text.substr(0, Header.size() + 1) != std::string(Header) + "\n";
}

} // namespace

FileSettingsStore::FileSettingsStore(std::string dirPath, FileOps& fileOps)
    : dir(std::move(dirPath)), path(JoinPath(dir, FileName)),
      previousPath(JoinPath(dir, PreviousFileName)), ops(fileOps) {
    Load();
}

// Gives up this store's share of the folder lock; it does not save. The key must be formed exactly
// as in Lock, or the entry is not found and the lock stays held.
FileSettingsStore::~FileSettingsStore() {
    if (!locked) {
        return;
    }
    std::vector<HeldLock>& locks = HeldLocks();
    const std::string key = TrimTrailingSlashes(DirOrDot());
    for (auto it = locks.begin(); it != locks.end(); ++it) {
        if (it->dir == key) {
            if (--it->users == 0) {
                ops.Unlock(it->fd);
                locks.erase(it);
            }
            return;
        }
    }
}

std::string FileSettingsStore::DirOrDot() const {
    return dir.empty() ? std::string(".") : dir;
}

// False means just one thing: someone else holds the lock. Any other error returns true with
// `locked` still false and the cause in lockError, so callers must look at those as well: Load
// stops early when the folder is missing, and Persist warns and saves without a lock. Calling it
// again on a store that holds the lock adds no second user.
bool FileSettingsStore::Lock() {
    if (locked) {
        return true;
    }
    const std::string key = TrimTrailingSlashes(DirOrDot());
    for (HeldLock& held : HeldLocks()) {
        if (held.dir == key) {
            ++held.users;
            locked = true;
            return true;
        }
    }
    int fd = -1;
    lockError = ops.LockDir(DirOrDot(), fd);
    if (lockError == 0) {
        HeldLocks().push_back({key, fd, 1});
        locked = true;
        return true;
    }
    return lockError != EWOULDBLOCK;
}

std::string FileSettingsStore::OtherCopyWhy() const {
    return "another copy of the game is running on " + DirOrDot() +
           " (it holds the folder's lock), so this copy saves nothing this run and neither "
           "copy undoes the other's progress; close the other copy and start this one again "
           "to save";
}

void FileSettingsStore::RemoveLeftovers() {
    std::vector<std::string> names;
    if (ops.ListDir(DirOrDot(), names) != 0) {
        return;
    }
    const std::string previousTemp = std::string(PreviousFileName) + ".tmp-";
    for (const std::string& name : names) {
        // Searching with rfind from position 0 can match only at the start, so this is a prefix
        // test.
        if (name.rfind(TempFileName, 0) != 0 && name.rfind(previousTemp, 0) != 0) {
            continue;
        }
        // Only what a save makes: anything else under such a name is not ours to remove.
        std::string leftover = JoinPath(dir, name);
        if (ops.KindOf(leftover) != FileKind::Regular) {
            continue;
        }
        int err = ops.Remove(leftover);
        if (err == 0) {
            Log("settings: removed " + leftover + ", left behind by a save that did not finish");
        } else {
            Log("settings: could not remove " + leftover + " (" + ErrorText(err) +
                "), left behind by a save that did not finish; it does no harm, and can be "
                "removed by hand");
        }
    }
}

// Returns 0 for a whole file, an error number when it could not be read, and -1 when it is damaged
// or too large; `why` carries a reason only with -1. Load depends on the difference, because it
// moves a damaged file aside but leaves an unreadable one alone. `out` is empty after any failure,
// even when decoding stopped halfway.
int FileSettingsStore::ReadGeneration(const std::string& file, std::string& text,
                                      SettingEntries& out, std::string& why) {
    out.clear();
    int err = ops.ReadFile(file, MaxFileBytes, text);
    if (err == EFBIG) {
        why = "it is larger than " + std::to_string(MaxFileBytes >> 10) +
              " KiB, far more than settings take (about 200 bytes)";
        return -1;
    }
    if (err != 0) {
        return err;
    }
    why = DecodeFile(text, out);
    if (!why.empty()) {
        out.clear();
        return -1;
    }
    return 0;
}

// The lock comes first, because it decides whether this store may change anything in the folder.
// Only then are leftovers removed, the file read and a damaged one moved.
void FileSettingsStore::Load() {
    if (!Lock()) {
        TurnSavingOff(OtherCopyWhy());
    } else if (lockError == ENOENT || lockError == ENOTDIR) {
        return; // no folder yet: nothing saved, and the first save makes it and locks it
    } else if (locked) {
        // A leftover is a save that never reached its rename: the real file is still the last
        // finished save. Only the lock holder removes them; another copy's may be in use.
        RemoveLeftovers();
    }

    std::string text;
    SettingEntries loaded;
    std::string why;
    int err = ReadGeneration(path, text, loaded, why);
    if (err == ENOENT || err == ENOTDIR) {
        return;
    }
    if (err == 0) {
        ReplaceEntries(std::move(loaded));
        // The exact bytes are kept so that a later save can tell whether its text differs from the
        // file, and has them at hand where hard links are not available.
        onDisk = std::move(text);
        return;
    }
    if (err != -1) {
        // Not damage: nothing was read, so nothing is known to be wrong with what is there.
        std::string unreadable =
            path + " could not be read (" + ErrorText(err) +
            "), so it is left as it is: the game runs on its defaults and saves nothing this "
            "run; " +
            FixForRead(err) + ", then start the game again";
        // TurnSavingOff ignores a second reason and would log nothing, so in that case the message
        // is logged directly.
        if (SavingOff().empty()) {
            TurnSavingOff(unreadable);
        } else {
            Log("settings: " + unreadable);
        }
        return;
    }

    // Damaged: kept aside, then the newest whole generation, else what can be salvaged.
    damagedInPlace = true;
    std::string aside;
    std::string kept;
    int moveErr = 0;
    if (!SavingOff().empty()) {
        // Another copy holds the folder: this one changes nothing in it.
        kept = "left it where it is";
    } else {
        moveErr = MoveAside(aside);
        kept = moveErr == 0 ? "kept it as " + aside
                            : "could not move it to " + aside + " (" + ErrorText(moveErr) +
                                  "), so saving waits until it can be kept aside";
    }
    std::string previousText;
    SettingEntries previous;
    std::string previousWhy;
    int previousErr = ReadGeneration(previousPath, previousText, previous, previousWhy);
    if (previousErr == 0) {
        Log("settings: " + path + " is damaged (" + why + "); " + kept +
            " and loaded the save before it, from " + previousPath);
        // onDisk stays empty on this path, so the next save skips KeepPrevious and does not
        // replace the generation just loaded.
        ReplaceEntries(std::move(previous));
        return;
    }
    SettingEntries salvaged;
    std::vector<std::string> dropped;
    // Lines of another format version could be misread as entries, so they are not salvaged.
    if (!text.empty() && !IsNewerFormat(text)) {
        SalvageEntries(text, salvaged, dropped);
    }
    std::string outcome;
    if (salvaged.empty()) {
        outcome = "started from defaults";
    } else {
        outcome = "kept the " + std::to_string(salvaged.size()) +
                  (salvaged.size() == 1 ? " entry that is whole" : " entries that are whole");
        if (!dropped.empty()) {
            outcome += ", dropping " + DroppedList(dropped);
        }
    }
    // A previous file that does not exist is normal and goes unmentioned; one that is there but
    // could not be used is explained.
    if (previousErr != ENOENT && previousErr != ENOTDIR) {
        outcome += " (" + previousPath + " was no help: " +
                   (previousErr == -1 ? "damaged, " + previousWhy : ErrorText(previousErr)) + ")";
    }
    if (moveErr != 0) {
        outcome += "; move it away by hand to save sooner";
    }
    Log("settings: " + path + " is damaged (" + why + "); " + kept + " and " + outcome);
    ReplaceEntries(std::move(salvaged));
}

// Takes the first free number, because renaming onto a taken name would replace a damaged file
// kept earlier: with 1 and 2 in use, this one becomes 3. `aside` is set even on failure, for the
// caller's message. damagedInPlace is cleared only once the file has really moved, which is what
// lets Persist write again.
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

// Runs when the new text is already in its temp file but not yet renamed, so `path` still names
// the last finished save. A false result stops the save, with the reason in `why`.
bool FileSettingsStore::KeepPrevious(std::string& why) {
    WriteFailure failure;
    if (!TargetIsWritable(ops, previousPath, failure)) {
        why =
            "could not save " + path + ": " + failure.why + "; the last finished save is unchanged";
        return false;
    }
    // A second name for the file being replaced, renamed over the previous generation: no
    // byte is copied, and at every moment both names hold a whole save.
    std::string temp;
    int err = EEXIST;
    // A name already taken gives EEXIST and a fresh one is tried, up to 64 times. If all of them
    // clash, the error is reported at the end.
    for (int attempt = 0; attempt < 64 && err == EEXIST; ++attempt) {
        temp = UniqueTempName(previousPath);
        err = ops.Link(path, temp);
    }
    if (err == ENOENT) {
        return true; // the file went away during the run: there is nothing to keep
    }
    if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV || err == EMLINK ||
        err == ENOSYS) {
        // A file system without hard links: the same bytes, written out.
        if (!WriteTempBeside(ops, previousPath, onDisk, temp, failure)) {
            why = "could not save " + path + ": keeping the last save as " + previousPath +
                  " failed: " + failure.why + "; the last finished save is unchanged";
            return false;
        }
        // The copy in `temp` now goes through the same rename as a link would.
        err = 0;
    }
    if (err == 0) {
        err = ops.Rename(temp, previousPath);
        if (err != 0) {
            // Without this the extra name would stay in the folder after the failed save.
            ops.Remove(temp);
        }
    }
    if (err != 0) {
        std::string fix = FixForWriteError(err, DirOrDot());
        why = "could not save " + path + ": keeping the last save as " + previousPath +
              " failed (" + ErrorText(err) + ")" + (fix.empty() ? "" : "; " + fix) +
              "; the last finished save is unchanged";
        return false;
    }
    return true;
}

// The rename onto the real file comes last, so a step that fails before it leaves the last
// finished save in place. The folder is made before it is locked, because on a first run there is
// none to lock and Load returned without one.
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
    if (!Lock()) {
        why = OtherCopyWhy();
        // Passed as already logged, because Save logs `why` when this returns.
        TurnSavingOff(why, true);
        return false;
    }
    // Warned once per store; saving goes on without the lock.
    if (!locked && !lockWarned) {
        lockWarned = true;
        Log("settings: could not lock the folder " + DirOrDot() + " (" + ErrorText(lockError) +
            "); saving anyway, but a second copy of the game on this folder would not be "
            "noticed");
    }

    WriteFailure failure;
    if (!TargetIsWritable(ops, path, failure)) {
        why = "could not save " + path + ": " + failure.why;
        return false;
    }
    const std::string text = EncodeFile(Entries());
    std::string temp;
    if (!WriteTempBeside(ops, path, text, temp, failure)) {
        why = "could not save " + path + ": " + failure.why +
              "; the last finished save is "
              "unchanged";
        return false;
    }
    // A save that changes nothing keeps the generation before it.
    if (!onDisk.empty() && onDisk != text && !KeepPrevious(why)) {
        // The new save may not take the name unless the old one has been kept, so its finished
        // temp file is dropped.
        ops.Remove(temp);
        return false;
    }
    if (!MoveIntoPlace(ops, temp, path, failure)) {
        // The new text already has the name and a later step failed. onDisk must follow the file,
        // or the next save would compare against text that is no longer there. The save still
        // counts as failed.
        if (failure.renamed) {
            onDisk = text;
            why = "saved " + path + " but " + failure.why;
        } else {
            why = "could not save " + path + ": " + failure.why +
                  "; the last finished save is unchanged";
        }
        return false;
    }
    onDisk = text;
    return true;
}

// ---- where the file lives ----

std::string SettingsDirFor(const char* xdgDataHome, const char* home, const std::string& name) {
    // With the name "demo", an XDG_DATA_HOME of "/data/" gives "/data/demo". If that is unset,
    // empty or relative, a HOME of "/home/me" gives "/home/me/.local/share/demo", and without
    // either the result is "./demo-data". An empty name becomes "game".
    const std::string app = name.empty() ? "game" : name;
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return JoinPath(TrimTrailingSlashes(xdgDataHome), app);
    }
    if (xdgDataHome != nullptr && xdgDataHome[0] != '\0') {
        Log("settings: ignored XDG_DATA_HOME '" + Escaped(xdgDataHome) +
            "' because it is not an absolute path");
    }
    if (home != nullptr && home[0] != '\0') {
        return JoinPath(TrimTrailingSlashes(home), ".local/share/" + app);
    }
    Log("settings: neither XDG_DATA_HOME nor HOME is set; keeping settings in ./" + app + "-data");
    return "./" + app + "-data";
}

// getenv gives null for an unset variable, which SettingsDirFor accepts for both.
std::string DefaultSettingsDir(const std::string& name) {
    return SettingsDirFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), name);
}

} // namespace engine
