#pragma once
// The persistent key-value store: integers and strings by key. Every store keeps its values in
// memory and writes them out only on an explicit Save(), so that a frame never waits on a disk
// and a run of changes lands as one consistent file. Main thread only.
//
// Desktop: FileSettingsStore, one text file in the user's data folder, replaced atomically.
// Web: the browser's local storage (in the web backend). Tests: MemorySettingsStore.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/file_io.hpp"

namespace engine {

// CRC-32 (IEEE, the one zlib and PNG use), the checksum of a settings file's end line. The
// tree's only copy: tests check files with it too.
uint32_t Crc32(std::string_view data);

// Longer keys or values are refused (with a log line) rather than stored, so that one runaway
// value cannot make the file, or the browser's storage quota, fail for every other setting.
constexpr size_t MaxSettingsKeyBytes = 256;
constexpr size_t MaxSettingsValueBytes = 64 * 1024;
// The largest settings file or stored item that is read, and so the most the table may take
// as written (escaped, one line per entry, with the file's header and end line). The game
// keeps about 200 bytes; this leaves room for growth and a few long values, while a file that
// is not ours is refused without being read into memory.
constexpr size_t MaxSettingsFileBytes = 256 * 1024;

// A key holds either an int or a string; the type it was last set with is the type it keeps.
using SettingValue = std::variant<int, std::string>;
using SettingEntries = std::map<std::string, SettingValue>;

// Reads and writes are not virtual: every store keeps the same in-memory table, checked the
// same way, and stores differ only in where Save puts it and where their constructor reads it.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;

    // `fallback` when the key is missing or holds a string.
    int GetInt(const std::string& key, int fallback = 0) const;
    // `fallback` when the key is missing or holds an int.
    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    // A key longer than MaxSettingsKeyBytes, or one that would make the table larger than
    // MaxSettingsFileBytes, is refused with a log line.
    void SetInt(const std::string& key, int v);
    // False (with a log line, the previous value kept) for a key longer than
    // MaxSettingsKeyBytes, a value longer than MaxSettingsValueBytes, or a value that would
    // make the table larger than MaxSettingsFileBytes.
    bool SetString(const std::string& key, const std::string& v);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Makes every change so far survive a restart. False when it could not: the values stay
    // in memory, the game goes on with them, and a later Save tries again. Only the first
    // failure of a run is logged (with why), so a game that saves after every change says
    // once, not on every save, that its disk is full; the first save that works again is
    // logged too.
    // A store whose saving is off (see SavingOff) fails every save without a log line: it
    // said why once, when it turned saving off.
    bool Save();
    // Saves that failed since the last one that worked (0 when the last one worked).
    int FailedSavesInARow() const { return failedSavesInARow; }
    // Saves asked for, and those that worked, in this store's life.
    int SavesTried() const { return savesTried; }
    int SavesWorked() const { return savesWorked; }
    // Why this store saves nothing for the rest of the run (empty while it saves): the file
    // could not be read, or another copy of the game holds its folder.
    const std::string& SavingOff() const { return savingOff; }
    // The bytes the table takes as written, escaped, one line per entry.
    size_t TableBytes() const { return tableBytes; }

    const SettingEntries& Entries() const { return entries; }

  protected:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = default;
    SettingsStore& operator=(const SettingsStore&) = default;
    // Loading stores put what they read in place here.
    void ReplaceEntries(SettingEntries loaded);
    // Saving stops for the rest of the run; `why` (what is wrong and how to fix it) is logged
    // now, the only time it is said. `logged` when the caller has said it already.
    void TurnSavingOff(const std::string& why, bool logged = false);
    // Where each store puts the table. False with `why` set (what failed, for the log line
    // Save writes) when it could not.
    virtual bool Persist(std::string& why) = 0;

  private:
    bool KeyFits(const std::string& key) const;
    // False (with a log line) when storing `value` under `key` would make the table too large.
    bool TableFits(const std::string& key, const SettingValue& value) const;
    void Store(const std::string& key, SettingValue value);

    SettingEntries entries;
    size_t tableBytes = 0;
    int failedSavesInARow = 0;
    int savesTried = 0;
    int savesWorked = 0;
    std::string savingOff;
};

// The bytes one entry's line takes as written ("i <key> <int>\n" or "s <key> <value>\n").
size_t EntryLineBytes(const std::string& key, const SettingValue& value);

// For tests. Save keeps a snapshot; Restarted() is the store a restarted game would see, so
// forgetting to save shows up in a test the way it would on a device.
class MemorySettingsStore : public SettingsStore {
  public:
    MemorySettingsStore() = default;
    explicit MemorySettingsStore(SettingEntries saved);

    MemorySettingsStore Restarted() const { return MemorySettingsStore(saved); }

    // Makes Save fail until called again with false: a full disk.
    void SetSaveFails(bool fails) { saveFails = fails; }
    // Saves that worked.
    int SaveCount() const { return saveCount; }

  protected:
    bool Persist(std::string& why) override;

  private:
    SettingEntries saved;
    bool saveFails = false;
    int saveCount = 0;
};

// The settings live in `<dir>/settings.txt`:
//
//   flinch-settings 1
//   i <key> <decimal int>
//   s <key> <value>
//   end <entry count> <CRC-32 of every byte before this line, 8 lowercase hex digits>
//
// Keys and values are escaped: bytes from '!' to '~' other than '%' stand for themselves, every
// other byte is %XX, so that any bytes round-trip and no value can start a line of its own.
// The end line catches a file cut short; the checksum catches zero-filled or damaged blocks.
//
// Nothing is lost to a damaged file, a failing disk or a second copy of the game:
// - Two generations: each save that changes the file first keeps the file it replaces as
//   `settings.previous.txt` (a second name for the same bytes, renamed into place before the
//   new file is), so a crash at any point leaves both whole.
// - A damaged file (read, and found bad) is kept aside as `settings.bad-<n>`; the store loads
//   the previous generation if it is whole, else every well-formed entry of the damaged file,
//   and says which entries were dropped.
// - A file that cannot be read (permissions, I/O errors, not a regular file) is no damage: it
//   stays where it is, the store starts empty and saves nothing this run, and says so once.
// - The first store on a folder holds an advisory lock on it; a store in another process
//   finds it held, says so and saves nothing, so neither copy undoes the other's progress.
// - Every write goes through a temp file of its own (WriteTempBeside): O_CREAT|O_EXCL|
//   O_NOFOLLOW, never a link. A link at the file's name is replaced, never followed; a
//   device node, FIFO or folder there stops the save.
class FileSettingsStore : public SettingsStore {
  public:
    static constexpr const char* FileName = "settings.txt";
    // The file the last save replaced.
    static constexpr const char* PreviousFileName = "settings.previous.txt";
    // Temp files are `settings.txt.tmp-XXXXXX` (and `settings.previous.txt.tmp-XXXXXX`);
    // older builds used `settings.txt.tmp` itself.
    static constexpr const char* TempFileName = "settings.txt.tmp";
    // A damaged file is renamed to the first free `settings.bad-<n>`, n from 1.
    static constexpr const char* AsidePrefix = "settings.bad-";

    // Loads `<dir>/settings.txt` as above. A missing file (or folder) is an empty store. A
    // damaged file is never written over, so when it cannot be moved aside, Save fails until
    // it can. Temp files left by saves that never finished are removed (by the store holding
    // the lock only: another copy's may be in use). `ops` must outlive the store.
    explicit FileSettingsStore(std::string dir, FileOps& ops = DefaultFileOps());
    ~FileSettingsStore() override;
    FileSettingsStore(const FileSettingsStore&) = delete;
    FileSettingsStore& operator=(const FileSettingsStore&) = delete;

    const std::string& Dir() const { return dir; }
    const std::string& FilePath() const { return path; }
    const std::string& PreviousPath() const { return previousPath; }

  protected:
    // Creates the folder (and parents) when missing, writes a temp file beside the real one,
    // keeps the file it replaces as the previous generation, renames the temp file over the
    // real one and fsyncs the folder: after a crash at any point, each file holds one whole
    // save.
    bool Persist(std::string& why) override;

  private:
    void Load();
    // The file at `path` read and decoded into `out`: 0, an errno value / NotARegularFile
    // from the read, or -1 with `why` set when it was read and is damaged.
    int ReadGeneration(const std::string& file, std::string& text, SettingEntries& out,
                       std::string& why);
    // Renames the damaged file to the first free aside name (put in `aside`); 0 or an errno.
    int MoveAside(std::string& aside);
    // Keeps the file the next save replaces as the previous generation, from `temp` (the new
    // file, already written). False with `why` set.
    bool KeepPrevious(std::string& why);
    // Takes the folder's lock (or shares this process's); false when another copy holds it.
    // True without the lock when it cannot be taken (`lockError` says why).
    bool Lock();
    std::string OtherCopyWhy() const;
    void RemoveLeftovers();
    std::string DirOrDot() const;

    std::string dir;
    std::string path;
    std::string previousPath;
    FileOps& ops;
    // The damaged file could not be moved aside at load; Save tries again before writing.
    bool damagedInPlace = false;
    bool locked = false;
    int lockError = 0;
    bool lockWarned = false;
    // What settings.txt holds, when this store read it whole or wrote it; empty when unknown
    // (then a save does not make it the previous generation).
    std::string onDisk;
};

// The player's data folder of the application `name` (the game's GameEntry::dataFolder):
// `$XDG_DATA_HOME/<name>` when XDG_DATA_HOME is an absolute path, else
// `$HOME/.local/share/<name>`, else `./<name>-data`. An empty name counts as "game".
std::string DefaultSettingsDir(const std::string& name);
// The same choice from given values (either may be null).
std::string SettingsDirFor(const char* xdgDataHome, const char* home, const std::string& name);

} // namespace engine
