#pragma once
// Whole-file reads, and the one way the engine writes a file (settings, screenshots, anything
// later): a new temp file beside the target, created so that it can never be a link or a file
// someone else made, then renamed over the target. The browser build stays free of iostream.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Not an errno value: what a read gives for something that is not a regular file (a FIFO, a
// device, a folder). Such a thing is never read, so a FIFO cannot hang the game at start.
constexpr int NotARegularFile = -1000;

// The text for an errno value or NotARegularFile.
std::string FileErrorText(int err);

// False when the file cannot be opened or read, is not a regular file, or is larger than
// `limit` bytes.
bool ReadWholeFile(const std::string& path, std::string& out, size_t limit = 16u << 20);

// Files handed over whole instead of through a file system: the page fetches the scene files
// as one pack and mounts it before anything reads them. ReadWholeFile looks a path up here
// first, so a mounted file reads exactly as the same file on disk would.
//
// A pack is "FLINCH-PACK 1\n" and then, for each file, its name relative to the mount point
// ("templates/Hand.json"), a newline, its size in decimal, a newline and its bytes
// (tools/web/minify_scenes.mjs --pack writes one). MountPack mounts the files under `root`
// ("/scenes/templates/Hand.json") and gives how many it mounted. A damaged pack keeps the
// files before the damage and says in `error` what is wrong and where; a name that climbs
// out of the mount point ("..") or is absolute is refused the same way.
size_t MountPack(std::string_view pack, const std::string& root, std::string& error);
// Forgets every mounted file.
void UnmountPacks();

// What is at a path, the path itself (a link is not followed).
enum class FileKind { Missing, Regular, Directory, Link, Other };

// The file-system calls behind every write and settings read, one virtual each so that a test
// can fail any single step the way a full disk or a power cut would. The base class is the
// real thing (POSIX). Each returns 0 or an errno value.
struct FileOps {
    virtual ~FileOps() = default;
    // ENOENT when the file is missing, NotARegularFile when it is not a regular file (after
    // following links), EFBIG when it is longer than `limit` bytes (found without reading it).
    virtual int ReadFile(const std::string& path, size_t limit, std::string& out);
    // True when something is at `path`, or when we cannot tell (so it is never overwritten).
    virtual bool Exists(const std::string& path);
    // Other when we cannot tell, so that nothing unknown is ever replaced or removed.
    virtual FileKind KindOf(const std::string& path);
    // Creates the folder and any missing parents; 0 when it already exists.
    virtual int MakeDirs(const std::string& dir);
    // Creates a new file for writing: EEXIST when anything is at `path`, a link included, so
    // a planted link or device node is never written through.
    virtual int OpenForWrite(const std::string& path, int& fd);
    // One write call: may write fewer bytes than asked; EINTR is returned, not retried.
    virtual int Write(int fd, const char* data, size_t size, size_t& written);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    // Replaces `to` if it exists.
    virtual int Rename(const std::string& from, const std::string& to);
    // A second name for the file at `from`; EEXIST when `to` exists.
    virtual int Link(const std::string& from, const std::string& to);
    // Makes a rename inside `dir` durable.
    virtual int FsyncDir(const std::string& dir);
    virtual int Remove(const std::string& path);
    // The names in a folder, without "." and "..".
    virtual int ListDir(const std::string& dir, std::vector<std::string>& names);
    // An exclusive advisory lock on the folder, held while `fd` stays open: EWOULDBLOCK when
    // another process holds it.
    virtual int LockDir(const std::string& dir, int& fd);
    virtual void Unlock(int fd);
};

// The POSIX file operations used unless others are given.
FileOps& DefaultFileOps();

// Where a write failed: which step, on which file, with what error; `why` says it in words
// and names the fix. After `renamed` the target already holds the new bytes.
struct WriteFailure {
    int error = 0;
    bool renamed = false;
    std::string why;
};

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);
// What a person can do about `err` when writing into `dir`, as a clause ("free some space on
// the disk"); empty when there is nothing better to say than the error.
std::string FixForWriteError(int err, const std::string& dir);

// `<path>.tmp-XXXXXX` with six characters that no other writer picks.
std::string UniqueTempName(const std::string& path);

// Creates `<path>.tmp-XXXXXX` (a name no one else has) with O_CREAT|O_EXCL|O_NOFOLLOW, writes
// `bytes`, fsyncs and closes it; its name goes in `temp`. On failure nothing is left behind.
bool WriteTempBeside(FileOps& ops, const std::string& path, std::string_view bytes,
                     std::string& temp, WriteFailure& failure);
// False (with the fix in `failure`) when a device node, a FIFO, a socket or a folder is at
// `path`: such a thing is never written to or replaced. A link there is replaced by the new
// file, never followed.
bool TargetIsWritable(FileOps& ops, const std::string& path, WriteFailure& failure);
// Renames `temp` over `path` (after the same check) and fsyncs the folder. On a failure
// before the rename, `temp` is removed.
bool MoveIntoPlace(FileOps& ops, const std::string& temp, const std::string& path,
                   WriteFailure& failure);
// The two together: after a crash at any point, `path` holds the old bytes or the new ones.
bool WriteFileAtomically(FileOps& ops, const std::string& path, std::string_view bytes,
                         WriteFailure& failure);

} // namespace engine
