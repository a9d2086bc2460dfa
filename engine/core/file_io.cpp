/*
 * Reads whole files and replaces files on disk so that a crash leaves either the old content or
 * the new. A read looks in an in-memory table of mounted pack files first and goes to disk only
 * when the exact path is absent there. A write runs through a FileOps object: check what is at the
 * target, fill and flush a temp file in the same folder, rename it over the target, then flush the
 * folder. Errors travel as 0, an errno value or NotARegularFile, and the write steps turn them
 * into a sentence with a remedy. The mount table is shared by the whole process and has no lock.
 */
#include "engine/core/file_io.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// Opens a file for reading only when it is a regular file: O_NONBLOCK so that opening a FIFO
// returns at once instead of waiting for a writer, then fstat decides.
int OpenRegularForRead(const std::string& path, size_t limit, int& fd) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    // fstat looks at the descriptor already open, so the check and the later reads concern the
    // same file even if the path is replaced in between.
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        err = NotARegularFile;
    } else if (static_cast<uintmax_t>(st.st_size) > limit) {
        err = EFBIG;
    }
    // The caller owns the descriptor only when 0 is returned; on an error it is closed here and
    // reset to -1.
    if (err != 0) {
        ::close(fd);
        fd = -1;
    }
    return err;
}

// Six characters no other writer picks: a per-process random start and a counter.
std::string UniqueSuffix() {
    // The initializer runs once per process, and the atomic step lets threads draw numbers at the
    // same time without sharing one.
    static std::atomic<uint32_t> counter{[] {
        std::random_device device;
        // The process id is mixed in so that two processes still start apart if the random device
        // hands both the same number.
        return static_cast<uint32_t>(device()) ^ static_cast<uint32_t>(::getpid()) * 2654435761u;
    }()};
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Both constants are odd, so adding and multiplying modulo 2^32 merely reorder the 32-bit
    // numbers: n does not repeat before 2^32 calls.
    uint32_t n = counter.fetch_add(0x9E3779B9u) * 2246822519u;
    std::string suffix;
    // Writes n in base 36, lowest digit first: 37 gives 'b' (37 % 36 = 1), then 'b' (1), then four
    // times 'a', so "bbaaaa". Six digits hold 36^6, about 2.18 billion values, fewer than n can
    // take; a name already on disk is caught by the exclusive create in WriteTempBeside.
    for (int i = 0; i < 6; ++i) {
        suffix += Alphabet[n % 36];
        n /= 36;
    }
    return suffix;
}

std::string KindText(FileKind kind) {
    switch (kind) {
    case FileKind::Directory:
        return "a folder";
    default:
        return "a device, FIFO or socket (or something this user cannot look at)";
    }
}

} // namespace

std::string FileErrorText(int err) {
    // NotARegularFile is outside the errno range, so it must be caught before the system's message
    // table is asked.
    if (err == NotARegularFile) {
        return "it is not a regular file";
    }
    return std::generic_category().message(err);
}

namespace {

// Built on first use. Mounting or unmounting must not overlap with a read on another thread, since
// nothing here guards the map.
std::unordered_map<std::string, std::string>& Mounted() {
    static std::unordered_map<std::string, std::string> files;
    return files;
}

// A name inside the mount point: not empty, not absolute, no "." or ".." part, no empty part,
// no NUL or backslash.
bool PackNameIsSafe(std::string_view name) {
    // The explicit length 2 matters: built from the bare literal, the view would end at the
    // leading NUL and search for nothing.
    if (name.empty() || name.front() == '/' || name.back() == '/' ||
        name.find_first_of(std::string_view("\0\\", 2)) != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        // "a//b" gives the parts "a" and "" and is refused at the second; "..x" passes, because
        // only a part that is exactly "." or ".." counts.
        std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

// An empty `error` is the sign of a complete mount; the count alone cannot tell, because files
// mounted before the damage stay and are counted.
size_t MountPack(std::string_view pack, const std::string& root, std::string& error) {
    error.clear();
    constexpr std::string_view Magic = "FLINCH-PACK 1\n";
    if (pack.substr(0, Magic.size()) != Magic) {
        error = "it does not start with \"FLINCH-PACK 1\" (not a scene pack, or cut short)";
        return 0;
    }
    // "/scenes" and "/scenes/" both give "/scenes/", while an empty root adds nothing. Look-ups
    // compare whole strings, so a reader must spell the path as this prefix plus the name.
    std::string prefix = root.empty() || root.back() == '/' ? root : root + "/";
    size_t at = Magic.size();
    size_t count = 0;
    while (at < pack.size()) {
        const size_t entry = at;
        size_t nameEnd = pack.find('\n', at);
        // The second search is skipped when the first found nothing: npos + 1 wraps to 0 and would
        // search again from the start of the pack.
        size_t sizeEnd = nameEnd == std::string_view::npos ? nameEnd : pack.find('\n', nameEnd + 1);
        if (sizeEnd == std::string_view::npos) {
            error = "file " + std::to_string(count + 1) + " (at byte " + std::to_string(entry) +
                    ") has no name and size lines";
            return count;
        }
        std::string_view name = pack.substr(at, nameEnd - at);
        std::string_view digits = pack.substr(nameEnd + 1, sizeEnd - nameEnd - 1);
        size_t size = 0;
        // An empty size line is refused, but "0" is valid and mounts an empty file.
        bool sizeOk = !digits.empty() && digits.size() <= 12;
        for (char c : digits) {
            sizeOk = sizeOk && c >= '0' && c <= '9';
            // The sum also runs over characters that are not digits; unsigned arithmetic keeps
            // that well defined, and the result is dropped because sizeOk is then false.
            size = size * 10 + static_cast<size_t>(c - '0');
        }
        // From here `at` is the first content byte. For a first entry "a.json\n3\nabc", the name
        // starts at 14, the newlines sit at 20 and 22, the content is 23 to 25, and the next name
        // starts at 26 with no separator.
        at = sizeEnd + 1;
        if (!PackNameIsSafe(name)) {
            error = "file " + std::to_string(count + 1) + " (at byte " + std::to_string(entry) +
                    ") has a name that is not a plain path inside the pack";
            return count;
        }
        // Compares with the bytes left rather than testing at + size, which could overflow for a
        // huge claim.
        if (!sizeOk || size > pack.size() - at) {
            error = "file '" + std::string(name) + "' (at byte " + std::to_string(entry) +
                    ") claims more bytes than the pack holds";
            return count;
        }
        // The bytes are copied, so `pack` may be freed after the call. A path mounted before takes
        // the later content.
        Mounted()[prefix + std::string(name)] = std::string(pack.substr(at, size));
        at += size;
        ++count;
    }
    return count;
}

void UnmountPacks() {
    Mounted().clear();
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    const auto& mounted = Mounted();
    if (!mounted.empty()) {
        auto it = mounted.find(path);
        if (it != mounted.end()) {
            // A mounted file over the limit fails here and does not fall back to a file on disk at
            // the same path.
            if (it->second.size() > limit) {
                return false;
            }
            out = it->second;
            return true;
        }
    }
    return DefaultFileOps().ReadFile(path, limit, out) == 0;
}

// ---- FileOps (POSIX) ----

int FileOps::ReadFile(const std::string& path, size_t limit, std::string& out) {
    out.clear();
    int fd = -1;
    int err = OpenRegularForRead(path, limit, fd);
    if (err != 0) {
        return err;
    }
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // The descriptor was opened non-blocking, so EAGAIN is treated like an interrupted
            // call and the read is tried again.
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            err = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        // The file may have grown since fstat.
        if (out.size() + static_cast<size_t>(n) > limit) {
            err = EFBIG;
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // A failure midway leaves no partial content for the caller to mistake for a file.
    if (err != 0) {
        out.clear();
    }
    return err;
}

bool FileOps::Exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as something
    // there.
    if (::lstat(path.c_str(), &st) == 0) {
        return true;
    }
    return errno != ENOENT && errno != ENOTDIR;
}

FileKind FileOps::KindOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // Only these two errors prove that nothing is there; after another one, such as a denied
        // folder, the answer is Other, which TargetIsWritable refuses.
        return errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Other;
    }
    if (S_ISREG(st.st_mode)) {
        return FileKind::Regular;
    }
    if (S_ISDIR(st.st_mode)) {
        return FileKind::Directory;
    }
    return S_ISLNK(st.st_mode) ? FileKind::Link : FileKind::Other;
}

int FileOps::MakeDirs(const std::string& dir) {
    struct stat st {};
    // Creates each prefix in turn: "/a/b" makes "/a" at pos 2 and "/a/b" at pos 4. Starting at 1
    // keeps a leading slash from yielding an empty name.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') {
            continue;
        }
        std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            // Some systems report EACCES for a folder that exists but may not be written to.
            int err = errno;
            // The mkdir error was saved first because this stat may overwrite errno.
            if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                return err;
            }
        }
    }
    // EEXIST was accepted above without asking what exists, so this decides: a plain file at `dir`
    // gives ENOTDIR, a link to a folder passes.
    if (::stat(dir.c_str(), &st) != 0) {
        return errno;
    }
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int FileOps::OpenForWrite(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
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

int FileOps::Link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// A rename changes the folder's entries, not the file's data, so the file's own fsync does not
// cover it.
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

int FileOps::ListDir(const std::string& dir, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return errno;
    }
    while (const dirent* entry = ::readdir(d)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    ::closedir(d);
    return 0;
}

// On success the descriptor stays open on purpose, since it carries the lock; hand it to Unlock.
// On failure it is negative, which Unlock ignores.
int FileOps::LockDir(const std::string& dir, int& fd) {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // POSIX lets the two codes differ, so both are reported as one value for callers to
        // compare.
        int err = errno == EAGAIN ? EWOULDBLOCK : errno;
        ::close(fd);
        fd = -1;
        return err;
    }
    return 0;
}

void FileOps::Unlock(int fd) {
    if (fd >= 0) {
        ::close(fd); // closing the last descriptor releases the lock
    }
}

FileOps& DefaultFileOps() {
    static FileOps ops;
    return ops;
}

// ---- writing through a temp file ----

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For "/a" the text before the slash is empty, hence the special case giving "/"; "x/y" gives
    // "x".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FixForWriteError(int err, const std::string& dir) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return "free some space on the disk";
    case EACCES:
    case EPERM:
        return "make the folder " + dir + " writable for this user";
    case EROFS:
        return "the disk holding " + dir + " is mounted read-only; choose a writable folder";
    case EMFILE:
    case ENFILE:
        return "too many files are open; close other programs";
    case EIO:
        return "the disk reports errors; check it";
    case ENOTDIR:
    case ENOENT:
        return "make " + dir + " a folder";
    default:
        return {};
    }
}

// The suffix is added to the full path, so the temp file lands in the target's folder: rename
// cannot cross file systems, and one folder flush then covers the change.
std::string UniqueTempName(const std::string& path) {
    return path + ".tmp-" + UniqueSuffix();
}

namespace {

std::string WithFix(std::string why, int err, const std::string& dir) {
    std::string fix = FixForWriteError(err, dir);
    return fix.empty() ? why : why + "; " + fix;
}

} // namespace

bool WriteTempBeside(FileOps& ops, const std::string& path, std::string_view bytes,
                     std::string& temp, WriteFailure& failure) {
    const std::string dir = FolderOf(path);
    int fd = -1;
    // Starting at EEXIST lets the loop in. If 64 names in a row are taken, the same value remains
    // and is reported as a failure of "creating".
    int err = EEXIST;
    // EEXIST: the name was taken (by a leftover, or by something planted there): next name.
    for (int attempt = 0; attempt < 64 && err == EEXIST; ++attempt) {
        temp = UniqueTempName(path);
        err = ops.OpenForWrite(temp, fd);
    }
    const char* step = "creating";
    if (err == 0) {
        step = "writing";
        size_t done = 0;
        // A write may be short: of 10 bytes, 4 may go first and 6 on the next turn. Empty `bytes`
        // skips the loop and still yields a flushed, empty file.
        while (err == 0 && done < bytes.size()) {
            size_t written = 0;
            err = ops.Write(fd, bytes.data() + done, bytes.size() - done, written);
            // An interrupted call counts as zero bytes written, so the same remainder is offered
            // again.
            if (err == EINTR) {
                err = 0;
            } else if (err == 0 && (written == 0 || written > bytes.size() - done)) {
                // A write that makes no progress would spin here forever.
                err = EIO;
            }
            if (err == 0) {
                done += written;
            }
        }
        if (err == 0) {
            step = "flushing";
            // The data must reach the disk before the rename; otherwise a crash could leave the
            // target's name on a file whose content was never stored.
            err = ops.Fsync(fd);
        }
        // Closes after a failed write too, so the descriptor does not leak, but a close error
        // never hides an earlier one.
        int closeErr = ops.Close(fd);
        if (err == 0 && closeErr != 0) {
            step = "closing";
            err = closeErr;
        }
        if (err != 0) {
            ops.Remove(temp);
        }
    }
    if (err == 0) {
        return true;
    }
    failure.error = err;
    failure.renamed = false;
    failure.why =
        WithFix(std::string(step) + " " + temp + " failed (" + FileErrorText(err) + ")", err, dir);
    return false;
}

// Judges only the kind of thing at `path`, not permissions: a missing file passes here, and a
// folder that denies writing shows up later as an error from creating the temp file.
bool TargetIsWritable(FileOps& ops, const std::string& path, WriteFailure& failure) {
    // A link is replaced by the file (rename never follows it), so nothing is written
    // through it; a device, FIFO or folder is left alone.
    FileKind kind = ops.KindOf(path);
    if (kind == FileKind::Missing || kind == FileKind::Regular || kind == FileKind::Link) {
        return true;
    }
    failure.error = NotARegularFile;
    failure.renamed = false;
    failure.why = path + " is " + KindText(kind) +
                  ", not a regular file, and is never written to or replaced; remove it or "
                  "move it away";
    return false;
}

bool MoveIntoPlace(FileOps& ops, const std::string& temp, const std::string& path,
                   WriteFailure& failure) {
    const std::string dir = FolderOf(path);
    // Checked again because something else may have appeared at `path` while the temp file was
    // being written.
    if (!TargetIsWritable(ops, path, failure)) {
        ops.Remove(temp);
        return false;
    }
    int err = ops.Rename(temp, path);
    if (err != 0) {
        ops.Remove(temp);
        failure.error = err;
        failure.renamed = false;
        failure.why =
            WithFix("renaming " + temp + " over it failed (" + FileErrorText(err) + ")", err, dir);
        return false;
    }
    err = ops.FsyncDir(dir);
    if (err != 0) {
        failure.error = err;
        // The temp name no longer exists at this point, so there is nothing to remove. False with
        // `renamed` set means the new bytes are in place but may not be durable.
        failure.renamed = true;
        failure.why = WithFix("flushing the folder " + dir + " failed (" + FileErrorText(err) +
                                  "), so the new file may not survive a power cut",
                              err, dir);
        return false;
    }
    return true;
}

bool WriteFileAtomically(FileOps& ops, const std::string& path, std::string_view bytes,
                         WriteFailure& failure) {
    // Refusing before the temp file is made means a target of the wrong kind costs no disk writes.
    // After that each step removes the temp file itself if it fails before the rename.
    if (!TargetIsWritable(ops, path, failure)) {
        return false;
    }
    std::string temp;
    return WriteTempBeside(ops, path, bytes, temp, failure) &&
           MoveIntoPlace(ops, temp, path, failure);
}

} // namespace engine
