#pragma once
// The persistent key-value store: integers and strings by key. Every store keeps its values in
// memory and writes them out only on an explicit Save(), so that a frame never waits on a disk
// and a run of changes lands as one consistent file. Main thread only.
//
// Desktop: FileSettingsStore, one text file in the user's data folder, replaced atomically.
// Web: the browser's local storage (in the web backend). Tests: MemorySettingsStore.
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <variant>

namespace engine {

// Longer keys or values are refused (with a log line) rather than stored, so that one runaway
// value cannot make the file, or the browser's storage quota, fail for every other setting.
constexpr size_t MaxSettingsKeyBytes = 256;
constexpr size_t MaxSettingsValueBytes = 64 * 1024;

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
    // A key longer than MaxSettingsKeyBytes is refused with a log line.
    void SetInt(const std::string& key, int v);
    // False (with a log line, the previous value kept) for a key longer than
    // MaxSettingsKeyBytes or a value longer than MaxSettingsValueBytes.
    bool SetString(const std::string& key, const std::string& v);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Makes every change so far survive a restart. False when it could not: the values stay
    // in memory, the game goes on with them, and a later Save tries again. Only the first
    // failure of a run is logged (with why), so a game that saves after every change says
    // once, not on every save, that its disk is full; the first save that works again is
    // logged too.
    bool Save();
    // Saves that failed since the last one that worked (0 when the last one worked).
    int FailedSavesInARow() const { return failedSavesInARow; }

    const SettingEntries& Entries() const { return entries; }

  protected:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = default;
    SettingsStore& operator=(const SettingsStore&) = default;
    // Loading stores put what they read in place here.
    void ReplaceEntries(SettingEntries loaded) { entries = std::move(loaded); }
    // Where each store puts the table. False with `why` set (what failed, for the log line
    // Save writes) when it could not.
    virtual bool Persist(std::string& why) = 0;

  private:
    bool KeyFits(const std::string& key) const;

    SettingEntries entries;
    int failedSavesInARow = 0;
};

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

// The file-system calls the file store makes, one virtual each so that a test can fail any
// single step the way a full disk or a power cut would. The base class is the real thing
// (POSIX). Each returns 0 or an errno value.
struct FileOps {
    virtual ~FileOps() = default;
    // ENOENT when the file is missing, EFBIG when it is longer than `limit` bytes.
    virtual int ReadFile(const std::string& path, size_t limit, std::string& out);
    // True when something is at `path`, or when we cannot tell (so it is never overwritten).
    virtual bool Exists(const std::string& path);
    // Creates the folder and any missing parents; 0 when it already exists.
    virtual int MakeDirs(const std::string& dir);
    // Creates or truncates the file for writing.
    virtual int OpenForWrite(const std::string& path, int& fd);
    // One write call: may write fewer bytes than asked; EINTR is returned, not retried.
    virtual int Write(int fd, const char* data, size_t size, size_t& written);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    // Replaces `to` if it exists.
    virtual int Rename(const std::string& from, const std::string& to);
    // Makes a rename inside `dir` durable.
    virtual int FsyncDir(const std::string& dir);
    virtual int Remove(const std::string& path);
};

// The POSIX file operations every FileSettingsStore uses unless given others.
FileOps& DefaultFileOps();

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
class FileSettingsStore : public SettingsStore {
  public:
    static constexpr const char* FileName = "settings.txt";
    static constexpr const char* TempFileName = "settings.txt.tmp";
    // A damaged file is renamed to the first free `settings.bad-<n>`, n from 1.
    static constexpr const char* AsidePrefix = "settings.bad-";

    // Loads `<dir>/settings.txt`. A missing file (or folder) is an empty store. A damaged file
    // is kept aside, logged, and the store starts empty; it is never written over, so when it
    // cannot be moved aside, Save fails until it can. A temp file left by a save that never
    // finished is removed. `ops` must outlive the store.
    explicit FileSettingsStore(std::string dir, FileOps& ops = DefaultFileOps());
    FileSettingsStore(const FileSettingsStore&) = delete;
    FileSettingsStore& operator=(const FileSettingsStore&) = delete;

    const std::string& Dir() const { return dir; }
    const std::string& FilePath() const { return path; }

  protected:
    // Creates the folder (and parents) when missing, writes a temp file beside the real one,
    // fsyncs it, renames it over the real file and fsyncs the folder: after a crash at any
    // point, the file holds either the old values or the new ones.
    bool Persist(std::string& why) override;

  private:
    void Load();
    // Renames the damaged file to the first free aside name (put in `aside`); 0 or an errno.
    int MoveAside(std::string& aside);
    bool WriteTemp(const std::string& text, const std::string& tempPath, std::string& why);
    std::string DirOrDot() const;

    std::string dir;
    std::string path;
    FileOps& ops;
    // The damaged file could not be moved aside at load; Save tries again before writing.
    bool damagedInPlace = false;
};

// `$XDG_DATA_HOME/flinch` when XDG_DATA_HOME is an absolute path, else
// `$HOME/.local/share/flinch`, else `./flinch-data`.
std::string DefaultSettingsDir();
// The same choice from given values (either may be null).
std::string SettingsDirFor(const char* xdgDataHome, const char* home);

} // namespace engine
