// The desktop store: values survive a restart, a damaged file never takes the game down (and is
// kept), and a save cut off at any step leaves either the old file or the new one.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"

namespace {

using engine::FileSettingsStore;

// ---- helpers ----

class TempDir {
  public:
    // mkdtemp replaces the six X's in the buffer itself, so afterwards pattern holds the real
    // folder name. If it fails, path stays empty, which is what the fixture's SetUp checks. A
    // TMPDIR that is unset or empty falls back to /tmp.
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                              "/flinch-settings-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    // Some tests take write permission away from the folder, and entries cannot be deleted from a
    // folder without it, so the owner's rights are added back first. The error_code overloads keep
    // the destructor from throwing on a file system error, as it would when path is empty.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path;
};

// A file that is missing or cannot be opened reads as an empty string, so an empty result alone
// does not prove that the file exists; pair it with Exists() where that matters.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// symlink_status looks at the name itself and not at what a link points to, so a dangling link
// counts as existing. If the lookup fails for a reason other than a missing file, the answer is
// false.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A version 1 file with the given entry lines and a correct end line.
std::string Sealed(const std::string& body, size_t count) {
    // The checksum covers the header and the entries but not the end line. The count is the
    // caller's to give, so a test can make the end line lie: Sealed("i a 1\n", 2) has a correct
    // checksum over one entry and claims two. The buffer has room to spare: at most 4 + 20 + 1 + 8
    // + 1 characters and the terminator make 35 bytes.
    std::string text = "flinch-settings 1\n" + body;
    char end[48];
    std::snprintf(end, sizeof end, "end %zu %08x\n", count,
                  static_cast<unsigned>(engine::Crc32(text)));
    return text + end;
}

// Written by hand (checksum from zlib) so that files saved by earlier builds keep loading.
const std::string Version1File = "flinch-settings 1\n"
                                 "i coins 250\n"
                                 "s hand glove%20%F0%9F%A7%A4\n"
                                 "s note \n"
                                 "i wins -3\n"
                                 "end 4 d347857b\n";

// The steps failAt can name. Reading and removing are not among them: reads fail through
// readError, and Remove fails only after a simulated crash.
enum class Step { MakeDirs, Open, Write, Fsync, Close, Rename, FsyncDir };

// Real file operations that fail at one chosen step. With `crash`, that step and every call
// after it fail, the way nothing more happens once the process has died (so no clean-up).
struct FaultyOps : engine::FileOps {
    // Empty means no injected step failure. Tests reset it between saves to let the disk recover,
    // which works only without crash, since nothing here clears crashed.
    std::optional<Step> failAt;
    bool crash = false;
    // An errno value, returned as it is by the failing call. It must not be 0, which these
    // operations use for success.
    int error = EIO;
    // Refuses only renames whose target contains the aside prefix, with EACCES whatever error
    // holds, and works independently of failAt.
    bool failRenameToAside = false;
    // When not 0, every ReadFile call returns it without touching the disk, whichever path is
    // asked for.
    int readError = 0;
    // The most bytes one Write call passes on, which forces the caller to loop over short writes.
    size_t maxWrite = SIZE_MAX;
    // With 3, the calls numbered 3, 6, 9 and so on return EINTR and write nothing. 0 turns this
    // off and also guards the modulo in Write from dividing by zero.
    int interruptEvery = 0;
    // Renames that work before the one that fails (a save makes two when it keeps the
    // previous generation).
    int renamesBeforeFault = 0;

    // Set once the chosen step has failed with crash on; from then on Fails() is true for every
    // step.
    bool crashed = false;
    // Counts every call, the interrupted and failed ones too, because interruptEvery is measured
    // against it.
    int writeCalls = 0;

    // Without crash only the chosen step fails, again on each call, until failAt is reset. With
    // crash the first hit sets crashed, so later steps fail as well: a crash at Fsync also makes
    // the following Close report an error and Remove do nothing, which leaves the temp file on
    // disk.
    bool Fails(Step step) {
        if (!crashed && failAt == step) {
            crashed = crash;
            return true;
        }
        return crashed;
    }

    int ReadFile(const std::string& path, size_t limit, std::string& out) override {
        return readError != 0 ? readError : FileOps::ReadFile(path, limit, out);
    }
    int MakeDirs(const std::string& dir) override {
        return Fails(Step::MakeDirs) ? error : FileOps::MakeDirs(dir);
    }
    int OpenForWrite(const std::string& path, int& fd) override {
        return Fails(Step::Open) ? error : FileOps::OpenForWrite(path, fd);
    }
    // The checks run from the strongest to the weakest: a dead process writes nothing, a chosen
    // Write fault writes half, an interruption writes nothing but may be retried, and otherwise up
    // to maxWrite bytes go through.
    int Write(int fd, const char* data, size_t size, size_t& written) override {
        ++writeCalls;
        // Cleared first, so that no path that returns an error leaves the caller with a stale byte
        // count.
        written = 0;
        if (crashed) {
            return error;
        }
        // This step does not go through Fails(), because it has to write something before it
        // fails; it therefore sets crashed itself.
        if (failAt == Step::Write) {
            // A torn write: half of it reaches the file before the failure.
            size_t ignored = 0;
            // The real count is thrown away and written stays 0: a request for 100 bytes can leave
            // 50 in the file while the caller is told of none. The temp file is then torn, and
            // must not end up under the settings file's name.
            FileOps::Write(fd, data, size / 2, ignored);
            crashed = crash;
            return error;
        }
        if (interruptEvery != 0 && writeCalls % interruptEvery == 0) {
            return EINTR;
        }
        return FileOps::Write(fd, data, std::min(size, maxWrite), written);
    }
    int Fsync(int fd) override { return Fails(Step::Fsync) ? error : FileOps::Fsync(fd); }
    int Close(int fd) override {
        // The descriptor is released either way, as it would be when a process dies.
        int err = FileOps::Close(fd);
        // The injected error takes precedence; otherwise the result of the real close is passed
        // on.
        return Fails(Step::Close) ? error : err;
    }
    int Rename(const std::string& from, const std::string& to) override {
        // Checked before the countdown below, so a refused move aside does not use up one of the
        // renames that are meant to work.
        if (failRenameToAside && to.find(FileSettingsStore::AsidePrefix) != std::string::npos) {
            return EACCES;
        }
        // With renamesBeforeFault at 1, the first rename is carried out and brings the counter to
        // 0, and the second one falls through to Fails() and gets the error.
        if (failAt == Step::Rename && renamesBeforeFault > 0) {
            --renamesBeforeFault;
            return FileOps::Rename(from, to);
        }
        return Fails(Step::Rename) ? error : FileOps::Rename(from, to);
    }
    int FsyncDir(const std::string& dir) override {
        return Fails(Step::FsyncDir) ? error : FileOps::FsyncDir(dir);
    }
    // After a simulated crash nothing can be tidied up, so the temp file stays for the next start
    // to find. After a plain failure removal works, so the failing save can clean up behind
    // itself.
    int Remove(const std::string& path) override { return crashed ? error : FileOps::Remove(path); }
};

// GoogleTest builds a new fixture object for each test, so every test gets an empty folder of its
// own through tmp and leaves nothing for the next.
class FileSettingsStoreTest : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running. That matters here: with an empty
    // path, FilePath() would be "/settings.txt" in the root folder.
    void SetUp() override { ASSERT_FALSE(tmp.path.empty()) << "mkdtemp failed"; }

    const std::string& Dir() const { return tmp.path; }
    std::string FilePath() const { return Dir() + "/settings.txt"; }
    // The prefix of every temp file a save makes; each writer's own name follows it.
    std::string TempPath() const { return Dir() + "/settings.txt.tmp"; }
    std::string PreviousPath() const { return Dir() + "/settings.previous.txt"; }
    // Temp files in the folder (a save's own, or the previous generation's).
    std::vector<std::string> TempFiles() const {
        // Matches ".tmp" anywhere in the name, so "settings.txt.tmp-abc123" counts whatever its
        // suffix. Folders and links with such a name count too, and the order of the result is the
        // order in which the folder lists them.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
            std::string name = entry.path().filename().string();
            if (name.find(".tmp") != std::string::npos) {
                found.push_back(name);
            }
        }
        return found;
    }
    // Numbers start at 1, the name given to the first damaged file in a folder.
    std::string AsidePath(int n) const { return Dir() + "/settings.bad-" + std::to_string(n); }

    TempDir tmp;
};

// Joins the shared fixture with a parameter, so that the TEST_P suites below can use the same path
// helpers as the plain tests.
template <typename Param>
class FileSettingsStoreParamTest : public FileSettingsStoreTest,
                                   public testing::WithParamInterface<Param> {};

// The name becomes part of the test's name, so within one suite the case names must be unique and
// made of letters, digits and underscores.
template <typename Param> std::string CaseName(const testing::TestParamInfo<Param>& info) {
    return info.param.name;
}

// ---- persistence ----

// The tree's one CRC-32 (PNG chunks are checked with it too) against the standard check
// values, so the sealed files below cannot share a mistake with the store.
TEST(Crc32, MatchesTheStandardCheckValues) {
    EXPECT_EQ(engine::Crc32(""), 0u);
    EXPECT_EQ(engine::Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(engine::Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST_F(FileSettingsStoreTest, AMissingFileOrFolderIsAnEmptyStoreWithoutALogLine) {
    // The load happens in the constructor, so the capture has to exist before the stores for their
    // lines to be seen.
    engine::LogCapture log;
    FileSettingsStore inEmptyFolder(Dir());
    FileSettingsStore inMissingFolder(Dir() + "/no/such/folder");
    EXPECT_TRUE(inEmptyFolder.Entries().empty());
    EXPECT_TRUE(inMissingFolder.Entries().empty());
    EXPECT_FALSE(inMissingFolder.HasKey("coins"));
    EXPECT_EQ(inMissingFolder.GetInt("coins"), 0);
    EXPECT_EQ(inMissingFolder.GetString("hand"), "");
    EXPECT_TRUE(log.Lines().empty());
    // Looks for the topmost missing folder, so this also catches a load that creates only part of
    // the path.
    EXPECT_FALSE(Exists(Dir() + "/no"));
}

TEST_F(FileSettingsStoreTest, AnyBytesInKeysAndValuesSurviveARestart) {
    std::string allBytes;
    for (int i = 0; i < 256; ++i) {
        allBytes += static_cast<char>(i);
    }
    // Fills the longest allowed value with bytes counting down: index 0 holds 255, index 255 holds
    // 0, and index 256 starts again at 255. Every byte value occurs, in another order than in
    // allBytes.
    std::string longest(engine::MaxSettingsValueBytes, '\0');
    for (size_t i = 0; i < longest.size(); ++i) {
        longest[i] = static_cast<char>(255 - i % 256);
    }
    // Strings with a NUL inside are built with an explicit length, since a plain literal would end
    // at the first NUL. The "forged" value tries to smuggle in an entry and an end line of its
    // own, and "percent%41" would turn into "percentA" if the percent sign were not escaped
    // itself.
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"plain", "value"},
        {"with space", "two words"},
        {"line\nbreak", "a\nb\r\n"},
        {std::string("nul\0key", 7), std::string("\0\0", 2)},
        {"percent%41", "%20 is not a space"},
        {"emoji", "glove \xF0\x9F\xA7\xA4 hand \xE2\x9C\x8B\xF0\x9F\x8F\xBD"},
        {"", "the empty key"},
        {"empty value", ""},
        {"forged", "x\ni forged 1\nend 0 00000000"},
        {"looks like an int", "42"},
        {allBytes, allBytes},
        {std::string(engine::MaxSettingsKeyBytes, '\xFF'), longest},
    };
    // The two ends of the int range and a key that looks like the start of an entry line.
    const std::vector<std::pair<std::string, int>> ints = {
        {"zero", 0}, {"minus one", -1}, {"max", INT_MAX}, {"min", INT_MIN}, {"i 1\n", 7}};

    FileSettingsStore store(Dir());
    for (const auto& [key, value] : strings) {
        ASSERT_TRUE(store.SetString(key, value));
    }
    for (const auto& [key, value] : ints) {
        store.SetInt(key, value);
    }
    ASSERT_TRUE(store.Save());

    // Started only after the save, so that just the lines of the reload count.
    engine::LogCapture log;
    FileSettingsStore restarted(Dir());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(restarted.Entries(), store.Entries());
    // A key read as the wrong type gives the fallback. The string "42" is not converted to a
    // number, and the int under "max" is not turned into text below.
    EXPECT_EQ(restarted.GetInt("looks like an int", -1), -1);
    EXPECT_EQ(restarted.GetString("max", "not a string"), "not a string");

    // No value, however odd, starts a line of its own.
    std::string text = ReadBytes(FilePath());
    size_t lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    // One line for each entry plus the header and the end line: 12 strings and 5 ints make 19. An
    // unescaped newline would raise the count, and an entry that was refused would lower it.
    EXPECT_EQ(lines, strings.size() + ints.size() + 2);
}

TEST_F(FileSettingsStoreTest, OnlySaveWritesChangesDown) {
    FileSettingsStore store(Dir());
    store.SetInt("coins", 1);
    EXPECT_FALSE(Exists(FilePath()));
    // A second store on the folder sees what is on disk and not the unsaved values of the first,
    // even while both are alive.
    EXPECT_FALSE(FileSettingsStore(Dir()).HasKey("coins"));

    ASSERT_TRUE(store.Save());
    store.DeleteKey("coins");
    store.SetInt("wins", 2);
    {
        // Neither the deletion nor the new key has been saved, so a restart still finds the state
        // of the first save.
        FileSettingsStore restarted(Dir());
        EXPECT_EQ(restarted.GetInt("coins"), 1);
        EXPECT_FALSE(restarted.HasKey("wins"));
    }

    ASSERT_TRUE(store.Save());
    FileSettingsStore restarted(Dir());
    EXPECT_FALSE(restarted.HasKey("coins"));
    EXPECT_EQ(restarted.GetInt("wins"), 2);

    store.DeleteAll();
    ASSERT_TRUE(store.Save());
    EXPECT_TRUE(FileSettingsStore(Dir()).Entries().empty());
}

// Comparing bytes pins down more than the values: the order of the entries, the escaping of the
// space and the emoji, and the checksum must all come out as they went in.
TEST_F(FileSettingsStoreTest, AVersion1FileLoadsAndSavesByteForByte) {
    WriteBytes(FilePath(), Version1File);
    FileSettingsStore store(Dir());
    EXPECT_EQ(store.GetInt("coins"), 250);
    EXPECT_EQ(store.GetString("hand"), "glove \xF0\x9F\xA7\xA4");
    // An empty value is still a value: the key exists, and GetString returns "" instead of the
    // fallback.
    EXPECT_TRUE(store.HasKey("note"));
    EXPECT_EQ(store.GetString("note", "fallback"), "");
    EXPECT_EQ(store.GetInt("wins"), -3);

    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadBytes(FilePath()), Version1File);
}

TEST_F(FileSettingsStoreTest, SaveCreatesTheFolderAndItsParents) {
    // Three levels are missing here, so creating only the last folder would not be enough.
    const std::string dir = Dir() + "/share/flinch/profile";
    FileSettingsStore store(dir);
    store.SetInt("coins", 8);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(FileSettingsStore(dir).GetInt("coins"), 8);
}

TEST_F(FileSettingsStoreTest, ShortAndInterruptedWritesStillWriteTheWholeFile) {
    // The store uses this object by reference, and other tests change its fields between saves. It
    // must therefore be declared before the store, so that it outlives it.
    FaultyOps ops;
    // At 7 bytes a call, the 5000 bytes of the value alone need 715 successful writes, and every
    // third call is interrupted on top of that. More than 700 calls thus prove that the limit was
    // in force and the save did not get by with a few large writes.
    ops.maxWrite = 7;
    ops.interruptEvery = 3;
    FileSettingsStore store(Dir(), ops);
    store.SetString("long", std::string(5000, 'x'));
    store.SetInt("wins", 12345);
    ASSERT_TRUE(store.Save());
    EXPECT_GT(ops.writeCalls, 700);

    FileSettingsStore restarted(Dir());
    EXPECT_EQ(restarted.Entries(), store.Entries());
}

// ---- damaged files ----

struct DamagedCase {
    const char* name;
    // A function pointer, so the bytes are built when the test runs; the lambdas in the table
    // convert to it because they capture nothing.
    std::string (*bytes)();
    // A part of the log line that must appear in it; the rest of the line is checked separately.
    const char* reason;
    size_t salvaged; // the whole entries it still holds
};

// Failure messages name the case rather than dumping its bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedFile : public FileSettingsStoreParamTest<DamagedCase> {};

// With no previous generation to fall back on, every whole entry is kept.
TEST_P(DamagedFile, IsKeptAsideAndItsWholeEntriesAreKept) {
    const DamagedCase& c = GetParam();
    const std::string bytes = c.bytes();
    WriteBytes(FilePath(), bytes);

    engine::LogCapture log;
    FileSettingsStore store(Dir());
    EXPECT_EQ(store.Entries().size(), c.salvaged);
    // The damage, the place where the file was kept and what was salvaged all belong in a single
    // line.
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string& line = log.Lines()[0];
    // rfind with position 0 can match only at the very start, so this checks how the line begins.
    EXPECT_EQ(line.rfind("settings: " + FilePath() + " is damaged (", 0), 0u) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_NE(line.find("); kept it as " + AsidePath(1) + " and "), std::string::npos) << line;
    if (c.salvaged == 0) {
        EXPECT_NE(line.find("and started from defaults"), std::string::npos) << line;
    } else {
        // Stops at "entr" so that both "1 entry" and "4 entries" match.
        EXPECT_NE(line.find("and kept the " + std::to_string(c.salvaged) + " entr"),
                  std::string::npos)
            << line;
    }
    // The load itself has already moved the file, so the name is free until the next save.
    EXPECT_FALSE(Exists(FilePath()));
    EXPECT_EQ(ReadBytes(AsidePath(1)), bytes);
    // With the damaged bytes kept under another name a save can destroy nothing, so saving stays
    // on.
    EXPECT_TRUE(store.SavingOff().empty());

    // Saving starts a fresh file beside the kept one.
    const engine::SettingEntries kept = store.Entries();
    store.SetInt("coins", 5);
    ASSERT_TRUE(store.Save());
    FileSettingsStore restarted(Dir());
    EXPECT_EQ(restarted.GetInt("coins"), 5);
    // Setting "coins" adds an entry only if it was not salvaged. CutMidLine keeps four entries
    // with "coins" among them and stays at 4; RepeatedKey keeps only "a" and goes from 1 to 2.
    EXPECT_EQ(restarted.Entries().size(), kept.size() + (kept.count("coins") != 0 ? 0 : 1));
    EXPECT_EQ(ReadBytes(AsidePath(1)), bytes);
}

// Changes the first occurrence only. The text to replace must be present: otherwise find returns
// npos and replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    testing::Values(
        DamagedCase{"Empty", [] { return std::string(); }, "it is empty", 0},
        DamagedCase{"ZeroFilled", [] { return std::string(Version1File.size(), '\0'); },
                    "does not start with the 'flinch-settings 1' header", 0},
        DamagedCase{"Garbage", [] { return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16); },
                    "does not start with the 'flinch-settings 1' header", 0},
        DamagedCase{"CutMidLine", [] { return Version1File.substr(0, Version1File.size() - 4); },
                    "stops in the middle of a line", 4},
        DamagedCase{"CutAtALineEnd",
                    [] { return Version1File.substr(0, Version1File.find("s hand")); },
                    "has no end line", 1},
        DamagedCase{"ZeroFilledTail",
                    [] { return Version1File.substr(0, 30) + std::string(40, '\0'); },
                    "stops in the middle of a line", 1},
        DamagedCase{"ChangedValue", [] { return Replaced(Version1File, "250", "950"); },
                    "checksum does not match", 4},
        DamagedCase{"ChangedChecksum",
                    [] { return Replaced(Version1File, "d347857b", "d347857c"); },
                    "checksum does not match", 4},
        DamagedCase{"NewerVersion",
                    [] { return Replaced(Version1File, "settings 1", "settings 2"); },
                    "format version '2'", 0},
        DamagedCase{"MalformedEndLine", [] { return std::string("flinch-settings 1\nend 0\n"); },
                    "end line is malformed", 0},
        DamagedCase{"EntryCountWrong", [] { return Sealed("i a 1\n", 2); },
                    "holds 1 entries but its end line says 2", 1},
        DamagedCase{"IntNotANumber", [] { return Sealed("i a 1x\n", 1); },
                    "line 2 has no int value for 'a'", 0},
        DamagedCase{"IntOutOfRange", [] { return Sealed("i a 2147483648\n", 1); },
                    "line 2 has no int value for 'a'", 0},
        DamagedCase{"BadEscape", [] { return Sealed("s a %G1\n", 1); },
                    "line 2 has a badly escaped value", 0},
        DamagedCase{"RawSpace", [] { return Sealed("s a b c\n", 1); },
                    "line 2 is not an 'i' or 's' entry", 0},
        DamagedCase{"UnknownType", [] { return Sealed("f a 1.5\n", 1); },
                    "line 2 is not an 'i' or 's' entry", 0},
        DamagedCase{"RepeatedKey", [] { return Sealed("i a 1\ni a 2\n", 2); },
                    "line 3 repeats the key 'a'", 1},
        DamagedCase{"KeyTooLong", [] { return Sealed("i " + std::string(257, 'k') + " 1\n", 1); },
                    "line 2 has a key longer than 256 bytes", 0},
        DamagedCase{"OneBadLineAmongWholeOnes", [] { return Sealed("i a 1\ni b 2x\ns c ok\n", 3); },
                    "line 3 has no int value for 'b'", 2},
        DamagedCase{"TooLarge", [] { return Sealed("s a " + std::string(300000, 'x') + "\n", 1); },
                    "it is larger than 256 KiB, far more than settings take", 0}),
    CaseName<DamagedCase>);

TEST_F(FileSettingsStoreTest, EachDamagedFileIsKeptUnderItsOwnName) {
    engine::LogCapture log;
    WriteBytes(FilePath(), "first");
    // Building the store is what moves the file aside, so the name is free for the second damaged
    // file by the next line.
    FileSettingsStore first(Dir());
    WriteBytes(FilePath(), "second");
    FileSettingsStore second(Dir());
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_NE(log.Lines()[1].find("kept it as " + AsidePath(2)), std::string::npos);
    EXPECT_EQ(ReadBytes(AsidePath(1)), "first");
    EXPECT_EQ(ReadBytes(AsidePath(2)), "second");
}

// ---- two generations ----

TEST_F(FileSettingsStoreTest, EachSaveThatChangesTheFileKeepsTheOneItReplaces) {
    FileSettingsStore store(Dir());
    store.SetInt("wins", 1);
    ASSERT_TRUE(store.Save());
    EXPECT_FALSE(Exists(PreviousPath())); // nothing was replaced
    const std::string first = ReadBytes(FilePath());

    store.SetInt("wins", 2);
    ASSERT_TRUE(store.Save());
    const std::string second = ReadBytes(FilePath());
    EXPECT_EQ(ReadBytes(PreviousPath()), first);

    // A save that changes nothing keeps the generation before it.
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadBytes(PreviousPath()), first);

    // A restarted game goes on from what it found.
    FileSettingsStore restarted(Dir());
    // The new store did not write the current file itself, and still its first changing save must
    // keep that file as the previous generation.
    restarted.SetInt("wins", 3);
    ASSERT_TRUE(restarted.Save());
    EXPECT_EQ(ReadBytes(PreviousPath()), second);
    EXPECT_TRUE(TempFiles().empty());
}

// One changed byte, a hand edit, a cut-off file: the save before it comes back whole.
TEST_F(FileSettingsStoreTest, ADamagedFileFallsBackToTheWholePreviousGeneration) {
    {
        // Two saves are needed to get two generations: the one with 140 becomes the previous file
        // when the one with 160 replaces it.
        FileSettingsStore store(Dir());
        store.SetInt("MMP", 140);
        store.SetString("UnlockedHands", "3#5");
        ASSERT_TRUE(store.Save());
        store.SetInt("MMP", 160);
        ASSERT_TRUE(store.Save());
    }
    // The changed file is still well formed, with 190 a valid int, so only the checksum can tell
    // that something is wrong. The bytes are kept in a variable to compare with the file set
    // aside.
    const std::string damaged = Replaced(ReadBytes(FilePath()), "160", "190");
    WriteBytes(FilePath(), damaged);

    engine::LogCapture log;
    FileSettingsStore store(Dir());
    // 140 comes from the previous generation. 190 would mean the damaged file was believed,
    // although each of its entries looks whole.
    EXPECT_EQ(store.GetInt("MMP"), 140);
    EXPECT_EQ(store.GetString("UnlockedHands"), "3#5");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("is damaged (its checksum does not match its contents); kept it as " +
                             AsidePath(1) + " and loaded the save before it, from " +
                             PreviousPath()))
        << log.Lines()[0];
    EXPECT_EQ(ReadBytes(AsidePath(1)), damaged);

    // The generation it came from is not replaced by the next save: nothing on disk is
    // known good until that save is.
    const std::string previous = ReadBytes(PreviousPath());
    store.SetInt("MMP", 180);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadBytes(PreviousPath()), previous);
    EXPECT_EQ(FileSettingsStore(Dir()).GetInt("MMP"), 180);
}

TEST_F(FileSettingsStoreTest, WithBothGenerationsDamagedTheWholeEntriesAreKeptAndTheRestNamed) {
    WriteBytes(FilePath(),
               Sealed("i MMP 120\ni SoundOn x1\ns UnlockedHands 2#4\nq junk\n", 4) + "garbage");
    // Cut in the middle of a line. Its "i MMP 1" could be the beginning of a longer number, so it
    // must not be taken as the value 1; the test expects 120 from the newer file.
    WriteBytes(PreviousPath(), "flinch-settings 1\ni MMP 1");
    engine::LogCapture log;
    FileSettingsStore store(Dir());
    EXPECT_EQ(store.GetInt("MMP"), 120);
    EXPECT_EQ(store.GetString("UnlockedHands"), "2#4");
    EXPECT_FALSE(store.HasKey("SoundOn"));
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string& line = log.Lines()[0];
    EXPECT_NE(line.find("kept the 2 entries that are whole, dropping line 3 has no int value for "
                        "'SoundOn'; line 5 is not an 'i' or 's' entry; line 7 is cut short"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(PreviousPath() + " was no help: damaged, it stops in the middle of a line"),
              std::string::npos)
        << line;
    // The damaged previous generation is left as it is for whoever wants to look at it.
    EXPECT_EQ(ReadBytes(PreviousPath()), "flinch-settings 1\ni MMP 1");
}

// ---- files that cannot be read ----

struct UnreadableCase {
    const char* name;
    int error; // injected, or 0 for the real thing made by `make`
    // Null means that a good file is written and the read error is injected; otherwise the
    // function puts something at the path that cannot be read as a file.
    void (*make)(const std::string& path);
    const char* reason;
    // The advice the log line must give the player for this kind of failure.
    const char* fix;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreadableFile : public FileSettingsStoreParamTest<UnreadableCase> {};

// Nothing was read, so nothing is known to be wrong: the file stays, the game runs on its
// defaults, saves nothing over it, and says so once.
TEST_P(UnreadableFile, StaysWhereItIsAndIsNeverSavedOver) {
    const UnreadableCase& c = GetParam();
    FaultyOps ops;
    if (c.make != nullptr) {
        c.make(FilePath());
    } else {
        // The file itself is intact and only the read fails, so the test can show later that
        // nothing in it was lost.
        WriteBytes(FilePath(), Version1File);
        ops.readError = c.error;
    }
    engine::LogCapture log;
    FileSettingsStore store(Dir(), ops);
    EXPECT_TRUE(store.Entries().empty());
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string& line = log.Lines()[0];
    EXPECT_NE(line.find(FilePath() + " could not be read (" + c.reason +
                        "), so it is left as it is: the game runs on its defaults and saves "
                        "nothing this run; "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(c.fix), std::string::npos) << line;
    EXPECT_FALSE(store.SavingOff().empty());

    store.SetInt("coins", 1);
    EXPECT_FALSE(store.Save());
    // The second refusal adds no log line, as the load has already said that nothing will be
    // saved, but it still counts as a save that was tried.
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(store.SavesTried(), 2);
    EXPECT_EQ(store.SavesWorked(), 0);
    // Moving the file aside is for contents known to be damaged. Here nothing was read, so no
    // aside file and no previous generation may appear.
    EXPECT_FALSE(Exists(AsidePath(1)));
    EXPECT_FALSE(Exists(PreviousPath()));
    if (c.make == nullptr) {
        EXPECT_EQ(ReadBytes(FilePath()), Version1File);
        // Once it can be read again, everything is there.
        EXPECT_EQ(FileSettingsStore(Dir()).GetInt("coins"), 250);
    }
}

// The reasons for the injected errors are the system's messages for those errno values. The ASSERT
// inside a lambda ends only that lambda, so if mkfifo or mkdir fails, the test is marked as failed
// but carries on.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFile,
    testing::Values(
        UnreadableCase{"PermissionDenied", EACCES, nullptr, "Permission denied",
                       "give this user read access to it"},
        UnreadableCase{"IoError", EIO, nullptr, "Input/output error", "check the disk"},
        UnreadableCase{"TooManyOpenFiles", EMFILE, nullptr, "Too many open files",
                       "close other programs"},
        // A FIFO would block an ordinary open until someone writes to it.
        UnreadableCase{"Fifo", 0,
                       [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                       "it is not a regular file", "move away what is there"},
        UnreadableCase{"Folder", 0,
                       [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); },
                       "it is not a regular file", "move away what is there"}),
    CaseName<UnreadableCase>);

// ---- planted files ----

// The name a save writes to, or a temp name an older build used, holds something that is not
// a regular file: nothing is ever written through it or replaced.
TEST_F(FileSettingsStoreTest, ALinkAtTheFileOrAnOldTempNameIsNeverWrittenThrough) {
    const std::string victim = Dir() + "/victim";
    WriteBytes(victim, "precious");
    // The link sits at the bare temp name. Opening that name for writing would follow the link and
    // truncate the victim; the save uses a name with a suffix of its own instead.
    ASSERT_EQ(::symlink(victim.c_str(), TempPath().c_str()), 0);
    {
        FileSettingsStore store(Dir());
        store.SetInt("coins", 1);
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(FileSettingsStore(Dir()).GetInt("coins"), 1);
    }
    EXPECT_EQ(ReadBytes(victim), "precious");

    // Settings kept elsewhere behind a link are read, and the save replaces the link by the
    // file rather than writing through it.
    const std::string elsewhere = Dir() + "/elsewhere.txt";
    // Moves the real file away and puts a link in its place, so that the load has to go through
    // the link.
    ASSERT_EQ(::rename(FilePath().c_str(), elsewhere.c_str()), 0);
    const std::string saved = ReadBytes(elsewhere);
    ASSERT_EQ(::symlink(elsewhere.c_str(), FilePath().c_str()), 0);
    {
        FileSettingsStore store(Dir());
        EXPECT_EQ(store.GetInt("coins"), 1);
        store.SetInt("coins", 2);
        EXPECT_TRUE(store.Save());
    }
    // The target still holds the old bytes with coins at 1. The value 2 is only in the new regular
    // file that took the link's place.
    EXPECT_EQ(ReadBytes(elsewhere), saved);
    EXPECT_FALSE(std::filesystem::is_symlink(FilePath()));
    EXPECT_EQ(FileSettingsStore(Dir()).GetInt("coins"), 2);
    EXPECT_EQ(ReadBytes(victim), "precious");
}

// A FIFO or device node at the file's name is never written to or replaced.
TEST_F(FileSettingsStoreTest, AFifoAtThePreviousGenerationsNameStopsTheSave) {
    {
        // The first save has nothing to replace, so the previous generation's name is still free
        // for the FIFO.
        FileSettingsStore store(Dir());
        store.SetInt("coins", 1);
        ASSERT_TRUE(store.Save());
    }
    ASSERT_EQ(::mkfifo(PreviousPath().c_str(), 0644), 0);
    FileSettingsStore store(Dir());
    store.SetInt("coins", 2);
    engine::LogCapture log;
    // This save changes the file and so would have to put the old one under the previous
    // generation's name. As that name holds a FIFO, the save is refused before the current file is
    // touched, and coins stays at 1 on disk.
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(log.Contains(PreviousPath() + " is a device, FIFO or socket (or something this "
                                              "user cannot look at), not a regular file, and is "
                                              "never written to or replaced; remove it or move "
                                              "it away"))
        << (log.Lines().empty() ? "" : log.Lines()[0]);
    EXPECT_TRUE(std::filesystem::is_fifo(PreviousPath()));
    EXPECT_EQ(FileSettingsStore(Dir()).GetInt("coins"), 1);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(FileSettingsStoreTest, AFolderAtTheOldTempNameNoLongerStopsSaves) {
    ASSERT_EQ(::mkdir(TempPath().c_str(), 0755), 0);
    engine::LogCapture log;
    FileSettingsStore store(Dir());
    store.SetInt("coins", 4);
    EXPECT_TRUE(store.Save());
    // Lines()[0] is evaluated only when the expectation fails, which means that there is at least
    // one line; on success the message is not built.
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
    EXPECT_EQ(FileSettingsStore(Dir()).GetInt("coins"), 4);
}

// ---- two copies of the game ----

// What another process holding the folder looks like: a lock taken on its own descriptor.
class OtherCopy {
  public:
    // A flock lock belongs to the open file description and not to the process, so opening the
    // folder a second time conflicts with the store's lock just as another process would.
    explicit OtherCopy(const std::string& dir) : fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
        // LOCK_NB makes a lock that is already taken return at once instead of blocking the test
        // for good.
        held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the descriptor gives the lock back, so the scope of the object is the time the other
    // copy is running.
    ~OtherCopy() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // A copy would close the same descriptor twice, and by the second time the number may belong
    // to another file.
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;

    int fd;
    // Tests that depend on the lock must assert this first; without it they would run against a
    // free folder.
    bool held = false;
};

TEST_F(FileSettingsStoreTest, ASecondCopyOnTheFolderSaysSoAndSavesNothing) {
    {
        // The block ends the first store and so releases its lock; otherwise the OtherCopy below
        // could not take it.
        FileSettingsStore first(Dir());
        first.SetString("UnlockedHands", "3#5");
        ASSERT_TRUE(first.Save());
    }
    const std::string saved = ReadBytes(FilePath());
    // Has the form of a temp file in use by another writer: the common prefix and then a suffix of
    // its own.
    const std::string othersTemp = TempPath() + "-abc123";
    WriteBytes(othersTemp, "half a save");

    OtherCopy other(Dir());
    ASSERT_TRUE(other.held);
    engine::LogCapture log;
    FileSettingsStore second(Dir());
    // It plays with the player's progress, but never writes it.
    EXPECT_EQ(second.GetString("UnlockedHands"), "3#5");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("another copy of the game is running on " + Dir() +
                             " (it holds the folder's lock), so this copy saves nothing this run"))
        << log.Lines()[0];
    EXPECT_TRUE(log.Contains("close the other copy and start this one again to save"));
    second.SetString("UnlockedHands", "");
    EXPECT_FALSE(second.Save());
    // The reason was logged at load, so the refused save adds no second line.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(ReadBytes(FilePath()), saved);
    // The other copy's temp file may be a save in progress: it is not removed.
    EXPECT_EQ(ReadBytes(othersTemp), "half a save");
}

TEST_F(FileSettingsStoreTest, ASecondCopyLeavesADamagedFileToTheFirst) {
    // A properly sealed file with one stray byte after its end line: damaged as a whole, but its
    // entry can still be salvaged.
    WriteBytes(FilePath(), Sealed("i MMP 60\n", 1) + "x");
    OtherCopy other(Dir());
    ASSERT_TRUE(other.held);
    engine::LogCapture log;
    FileSettingsStore second(Dir());
    EXPECT_EQ(second.GetInt("MMP"), 60);
    EXPECT_TRUE(log.Contains("left it where it is and kept the 1 entry that is whole"));
    // Only the copy that holds the lock may move files around in the folder; this one reads the
    // entry and leaves the file in place.
    EXPECT_FALSE(Exists(AsidePath(1)));
    EXPECT_TRUE(Exists(FilePath()));
}

TEST_F(FileSettingsStoreTest, ASecondCopyThatFindsTheFolderMissingLearnsAtItsFirstSave) {
    const std::string dir = Dir() + "/flinch";
    FileSettingsStore second(dir); // no folder yet: nothing to lock
    // The folder appears after the store was built, so the other copy can take the lock first and
    // the store meets it only when it saves.
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    OtherCopy other(dir);
    ASSERT_TRUE(other.held);
    engine::LogCapture log;
    second.SetInt("coins", 1);
    EXPECT_FALSE(second.Save());
    EXPECT_FALSE(second.Save());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("another copy of the game is running on " + dir));
    EXPECT_FALSE(Exists(dir + "/settings.txt"));
}

TEST_F(FileSettingsStoreTest, StoresOfOneProcessShareTheLockAndReleaseIt) {
    {
        // Both stores live in one process. If each took its own lock on a descriptor of its own,
        // the second would be refused, for the reason OtherCopy works; b can save only because the
        // lock is shared.
        FileSettingsStore a(Dir());
        FileSettingsStore b(Dir());
        b.SetInt("coins", 2);
        EXPECT_TRUE(b.Save());
        EXPECT_TRUE(a.SavingOff().empty());
        // Any separate descriptor is still refused while the stores are alive.
        OtherCopy other(Dir());
        EXPECT_FALSE(other.held);
    }
    // Taken after both stores are gone, which shows that the shared lock was released and not left
    // open.
    OtherCopy other(Dir());
    EXPECT_TRUE(other.held);
}

// ---- size ----

TEST_F(FileSettingsStoreTest, TheTableNeverGrowsPastWhatAFileMayHold) {
    FileSettingsStore store(Dir());
    // Plain letters, so the length of the value in the table is not blurred by escaping.
    const std::string value(engine::MaxSettingsValueBytes, 'v');
    int stored = 0;
    engine::LogCapture log;
    for (int i = 0; i < 10; ++i) {
        stored += store.SetString("long" + std::to_string(i), value) ? 1 : 0;
    }
    // Three values of the greatest length fit and the other seven are refused by SetString. The
    // limit is thus met when a value is set, and a later save has no need to drop anything.
    EXPECT_EQ(stored, 3);
    EXPECT_LE(store.TableBytes(), engine::MaxSettingsFileBytes);
    EXPECT_TRUE(log.Contains("more than the 262144 a settings file may hold"));
    ASSERT_TRUE(store.Save());
    EXPECT_LE(ReadBytes(FilePath()).size(), engine::MaxSettingsFileBytes);
    EXPECT_EQ(FileSettingsStore(Dir()).Entries(), store.Entries());
}

TEST_F(FileSettingsStoreTest, ADamagedFileThatCannotBeMovedAsideIsNeverWrittenOver) {
    WriteBytes(FilePath(), "garbage");
    FaultyOps ops;
    // Lets the load see the damage but refuses the move, so the garbage stays at the settings
    // file's own name.
    ops.failRenameToAside = true;
    engine::LogCapture log;
    FileSettingsStore store(Dir(), ops);
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_TRUE(log.Contains("could not move it to " + AsidePath(1) + " (Permission denied)"));

    store.SetInt("coins", 3);
    // The save has to get the damaged file out of the way before it writes, and as that fails
    // again, it gives up and leaves the garbage as it is.
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(log.Contains("move it away by hand"));
    EXPECT_EQ(ReadBytes(FilePath()), "garbage");

    // The store sees this change through its reference, and its next save first moves the garbage
    // aside and then writes the new file.
    ops.failRenameToAside = false;
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadBytes(AsidePath(1)), "garbage");
    EXPECT_EQ(FileSettingsStore(Dir()).GetInt("coins"), 3);
}

// ---- failed and interrupted saves ----

struct StepCase {
    const char* name;
    Step step;
    bool renamed;    // the step comes after the new file took the old one's place
    bool leavesTemp; // a crash at this step leaves the temp file behind
};

// Failure messages name the case rather than dumping its bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

// At MakeDirs and Open no temp file has been made yet, so a crash leaves none. From Write to
// Rename the temp file exists under its own name. At FsyncDir the rename is done: the new file is
// in place and the temp name is gone.
const StepCase StepCases[] = {
    {"MakeDirs", Step::MakeDirs, false, false}, {"Open", Step::Open, false, false},
    {"Write", Step::Write, false, true},        {"Fsync", Step::Fsync, false, true},
    {"Close", Step::Close, false, true},        {"Rename", Step::Rename, false, true},
    {"FsyncDir", Step::FsyncDir, true, false},
};

class SaveCrash : public FileSettingsStoreParamTest<StepCase> {};

TEST_P(SaveCrash, LeavesTheOldSaveOrTheNewOneAndTheLeftoverIsCleanedUp) {
    const StepCase& c = GetParam();
    {
        FileSettingsStore before(Dir());
        before.SetInt("wins", 1);
        before.SetString("hand", "glove");
        ASSERT_TRUE(before.Save());
    }
    {
        FaultyOps ops;
        ops.failAt = c.step;
        // With crash on, the store cannot remove its temp file, so the folder is left as a killed
        // process would leave it.
        ops.crash = true;
        FileSettingsStore store(Dir(), ops);
        store.SetInt("wins", 2);
        store.SetString("hand", "paw");
        engine::LogCapture log;
        EXPECT_FALSE(store.Save());
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    // Has to be checked before the next store is built, because its load removes the leftovers.
    EXPECT_EQ(!TempFiles().empty(), c.leavesTemp);

    engine::LogCapture log;
    // Uses the real file operations, as a restarted game would, and cleans up while it loads.
    FileSettingsStore restarted(Dir());
    // The two values are written by the same save, so they must both be new or both be old.
    EXPECT_EQ(restarted.GetInt("wins"), c.renamed ? 2 : 1);
    EXPECT_EQ(restarted.GetString("hand"), c.renamed ? "paw" : "glove");
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_FALSE(Exists(AsidePath(1)));
    EXPECT_EQ(log.Contains("left behind by a save that did not finish"), c.leavesTemp);
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveCrash, testing::ValuesIn(StepCases), CaseName<StepCase>);

class SaveFailure : public FileSettingsStoreParamTest<StepCase> {};

TEST_P(SaveFailure, IsLoggedLeavesNoTempFileAndALaterSaveSucceeds) {
    const StepCase& c = GetParam();
    {
        FileSettingsStore before(Dir());
        before.SetInt("wins", 1);
        ASSERT_TRUE(before.Save());
    }
    FaultyOps ops;
    ops.failAt = c.step;
    ops.error = ENOSPC;
    FileSettingsStore store(Dir(), ops);
    store.SetInt("wins", 2);
    {
        engine::LogCapture log;
        EXPECT_FALSE(store.Save());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains(FilePath()));
        EXPECT_TRUE(log.Contains("(No space left on device)"));
    }
    // Here the process lives on and can remove its temp file, so none may remain at any step; the
    // table's leavesTemp applies only to crashes.
    EXPECT_TRUE(TempFiles().empty());
    // For FsyncDir the save reports failure although the new file already has the name: it could
    // not confirm that the rename will last, but a reader finds 2 there.
    EXPECT_EQ(FileSettingsStore(Dir()).GetInt("wins"), c.renamed ? 2 : 1);
    // The failed save leaves the value in memory, so the save below needs no second SetInt.
    EXPECT_EQ(store.GetInt("wins"), 2);

    ops.failAt.reset();
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(FileSettingsStore(Dir()).GetInt("wins"), 2);
}

INSTANTIATE_TEST_SUITE_P(Steps, SaveFailure, testing::ValuesIn(StepCases), CaseName<StepCase>);

TEST_F(FileSettingsStoreTest, SavingBelowAFileFailsWithALogLine) {
    // A regular file in the middle of the path makes it impossible to create the folder, for root
    // as well, so this test needs no permissions to be changed.
    WriteBytes(Dir() + "/not-a-folder", "x");
    const std::string dir = Dir() + "/not-a-folder/flinch";
    engine::LogCapture log;
    FileSettingsStore store(dir);
    // At load such a path counts as a missing folder and is silent; the problem is reported once a
    // save needs the folder.
    EXPECT_TRUE(log.Lines().empty());

    store.SetInt("coins", 1);
    EXPECT_FALSE(store.Save());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("creating the folder " + dir + " failed (Not a directory)"));
    EXPECT_EQ(store.GetInt("coins"), 1);
}

// Runs `body` as a user without root's right to write anywhere: as it is when not root,
// else in a child that has given up root (to nobody). Returns what `body` returned: empty
// when all was well, else what went wrong.
std::string WithoutRoot(const std::function<std::string()>& body) {
    // Root passes the permission checks that these tests rely on, so a read-only folder would stop
    // nothing.
    if (::geteuid() != 0) {
        return body();
    }
    // The child has its own copy of memory, so its result has to come back through a pipe. A
    // failed GoogleTest expectation in the child would not reach the parent either, which is why
    // the body reports in a string.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "no pipe to the child";
    }
    pid_t child = ::fork();
    if (child < 0) {
        return "could not start a child";
    }
    // The child leaves through _exit, which runs no destructors. A normal return would carry on
    // with the test in two processes and let the child's copy of TempDir try to delete the folder
    // the parent still uses.
    if (child == 0) {
        ::close(pipeFds[0]);
        constexpr uid_t Nobody = 65534;
        // The group goes first: once the user id has been given up, the process no longer has the
        // right to change its group.
        std::string result =
            ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0 ? body() : "could not give up root";
        ssize_t ignored = ::write(pipeFds[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[512];
    ssize_t n = 0;
    // read returns 0 only when every write end is closed. The parent closed its own just above;
    // without that, this loop would wait forever after the child is gone.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // A child that dies before it writes gives an empty result, which would look like success. The
    // text added here makes it a failure.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return result + " (the child did not finish cleanly)";
    }
    return result;
}

TEST_F(FileSettingsStoreTest, SavingIntoAReadOnlyFolderFailsWithALogLine) {
    {
        FileSettingsStore before(Dir());
        before.SetInt("coins", 1);
        ASSERT_TRUE(before.Save());
    }
    // Mode 0555 keeps reading and searching but takes away writing: the old save can still be
    // loaded, while no file can be created or renamed in the folder.
    ASSERT_EQ(::chmod(Dir().c_str(), 0555), 0);
    const std::string dir = Dir();
    EXPECT_EQ(WithoutRoot([&dir]() -> std::string {
                  FileSettingsStore store(dir);
                  store.SetInt("coins", 2);
                  engine::LogCapture log;
                  if (store.Save()) {
                      return "the save into a read-only folder worked";
                  }
                  if (!log.Contains("(Permission denied)")) {
                      return "the log does not say why";
                  }
                  // A fresh store checks what is on disk; the first one holds 2 in memory.
                  return FileSettingsStore(dir).GetInt("coins") == 1 ? "" : "the old value is gone";
              }),
              "");
    ::chmod(Dir().c_str(), 0755);
    // Checked once more from the parent, since the body may have run in a child.
    EXPECT_EQ(FileSettingsStore(Dir()).GetInt("coins"), 1);
}

// A fault at any step of a save, with the errors disks really give: the save fails with one
// log line, every value stays in memory, and on disk is the old file or the new one, byte for
// byte, never a mix of the two.
struct FaultCase {
    // Unlike StepCase, this pairs each step with a particular error and the message that must be
    // logged for it.
    const char* name;
    Step step;
    int error;
    const char* errorText;
    bool renamed; // the fault comes after the new file took the old one's place
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveFault : public FileSettingsStoreParamTest<FaultCase> {
  protected:
    // The 9000-byte value makes the file larger than two writes of the 4096 bytes the test allows
    // for each.
    static void FillOld(engine::SettingsStore& store) {
        store.SetInt("wins", 1);
        store.SetString("hand", "glove");
        store.SetString("long", std::string(9000, 'o'));
    }
    // Sets every key that FillOld sets and one more. A store that loaded the old save therefore
    // ends up with the same entries as an empty one, and both can be compared byte for byte.
    static void FillNew(engine::SettingsStore& store) {
        store.SetInt("wins", 2);
        store.SetString("hand", "paw");
        store.SetString("long", std::string(9000, 'n'));
        store.SetInt("added", 3);
    }
};

TEST_P(SaveFault, FailsOnceLoggedKeepsTheValuesAndLeavesAWholeFile) {
    const FaultCase& c = GetParam();
    std::string oldBytes;
    std::string newBytes;
    {
        // The new bytes are produced by a real save in another folder, so the test knows the exact
        // file to expect without touching its own folder.
        TempDir other;
        FileSettingsStore fresh(other.path);
        FillNew(fresh);
        ASSERT_TRUE(fresh.Save());
        newBytes = ReadBytes(other.path + "/settings.txt");
        FileSettingsStore before(Dir());
        FillOld(before);
        ASSERT_TRUE(before.Save());
        oldBytes = ReadBytes(FilePath());
    }
    // If the two were equal, the check for old or new further down would prove nothing.
    ASSERT_NE(oldBytes, newBytes);

    FaultyOps ops;
    ops.failAt = c.step;
    ops.error = c.error;
    ops.maxWrite = 4096; // several writes, so a fault can land after some of the file
    FileSettingsStore store(Dir(), ops);
    FillNew(store);
    // Taken before the save, so that any change a failed save makes to the table shows up.
    const engine::SettingEntries wanted = store.Entries();
    {
        engine::LogCapture log;
        EXPECT_FALSE(store.Save());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains(std::string("(") + c.errorText + ")")) << log.Lines()[0];
        EXPECT_TRUE(log.Contains("goes on with the values it has")) << log.Lines()[0];
    }
    EXPECT_EQ(store.Entries(), wanted);
    EXPECT_EQ(store.FailedSavesInARow(), 1);
    // Comparing all the bytes rules out a mix as well as a file that only loads by luck.
    EXPECT_EQ(ReadBytes(FilePath()), c.renamed ? newBytes : oldBytes);
    EXPECT_TRUE(TempFiles().empty());

    // The disk comes back: the same store saves what it kept.
    ops.failAt.reset();
    engine::LogCapture log;
    EXPECT_TRUE(store.Save());
    EXPECT_TRUE(log.Contains("settings: saved again, after 1 failed save"));
    EXPECT_EQ(store.FailedSavesInARow(), 0);
    EXPECT_EQ(ReadBytes(FilePath()), newBytes);
}

// FolderFlushFails is the one case that comes after the rename, so it alone expects the new bytes
// on disk after a save that reports failure.
INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFault,
    testing::Values(
        FaultCase{"DiskFullOnWrite", Step::Write, ENOSPC, "No space left on device", false},
        FaultCase{"QuotaOnWrite", Step::Write, EDQUOT, "Disk quota exceeded", false},
        FaultCase{"WriteIoError", Step::Write, EIO, "Input/output error", false},
        FaultCase{"DiskFullOnFsync", Step::Fsync, ENOSPC, "No space left on device", false},
        FaultCase{"FsyncIoError", Step::Fsync, EIO, "Input/output error", false},
        FaultCase{"CloseReportsQuota", Step::Close, EDQUOT, "Disk quota exceeded", false},
        FaultCase{"ReadOnlyFileSystem", Step::Open, EROFS, "Read-only file system", false},
        FaultCase{"ReadOnlyFolder", Step::Open, EACCES, "Permission denied", false},
        FaultCase{"TooManyOpenFiles", Step::Open, EMFILE, "Too many open files", false},
        FaultCase{"RenameRefused", Step::Rename, EACCES, "Permission denied", false},
        FaultCase{"RenameIoError", Step::Rename, EIO, "Input/output error", false},
        FaultCase{"FolderFlushFails", Step::FsyncDir, EIO, "Input/output error", true}),
    CaseName<FaultCase>);

// The previous generation is in place and the new file's own rename fails, or the process
// dies right there: both names hold the old save, and nothing else is left.
TEST_F(FileSettingsStoreTest, AFaultBetweenTheTwoRenamesLeavesTheOldSaveUnderBothNames) {
    // The same fault twice: first as an error the store survives, then as the death of the
    // process.
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "failed");
        std::error_code ec;
        // The first round leaves a previous generation behind; it is removed so that finding one
        // in the second round means that round made it.
        std::filesystem::remove(PreviousPath(), ec);
        {
            FileSettingsStore before(Dir());
            before.SetInt("wins", 1);
            ASSERT_TRUE(before.Save());
        }
        const std::string oldBytes = ReadBytes(FilePath());
        {
            FaultyOps ops;
            ops.failAt = Step::Rename;
            // The first rename puts the old save under the previous generation's name and works.
            // The second, which would bring in the new file, is the one that fails.
            ops.renamesBeforeFault = 1;
            ops.crash = crash;
            FileSettingsStore store(Dir(), ops);
            store.SetInt("wins", 2);
            engine::LogCapture log;
            EXPECT_FALSE(store.Save());
            // The name in the message is the settings file's own temp file, which shows that the
            // fault hit the second rename and not the first.
            EXPECT_TRUE(log.Contains("renaming " + TempPath() + "-"));
            EXPECT_EQ(store.GetInt("wins"), 2);
        }
        EXPECT_EQ(ReadBytes(FilePath()), oldBytes);
        EXPECT_EQ(ReadBytes(PreviousPath()), oldBytes);
        engine::LogCapture log;
        EXPECT_EQ(FileSettingsStore(Dir()).GetInt("wins"), 1);
        // Only the killed save leaves its temp file for the next start to clean up and log; the
        // failed one removed it itself.
        EXPECT_EQ(log.Contains("left behind by a save that did not finish"), crash);
        EXPECT_TRUE(TempFiles().empty());
    }
}

TEST_F(FileSettingsStoreTest, AFullDiskIsLoggedOnceNotOnEverySave) {
    FaultyOps ops;
    ops.failAt = Step::Write;
    ops.error = ENOSPC;
    FileSettingsStore store(Dir(), ops);
    engine::LogCapture log;
    // A new value each time, so every save has something to write; after the loop, the last value
    // in memory is 4.
    for (int i = 0; i < 5; ++i) {
        store.SetInt("wins", i);
        EXPECT_FALSE(store.Save());
    }
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(store.FailedSavesInARow(), 5);
    EXPECT_EQ(store.GetInt("wins"), 4);

    ops.failAt.reset();
    EXPECT_TRUE(store.Save());
    ASSERT_EQ(log.Lines().size(), 2u);
    // The count covers the whole run of failures, though only the first of them was logged.
    EXPECT_EQ(log.Lines()[1], "settings: saved again, after 5 failed saves in a row");

    // A new run of failures is news again.
    ops.failAt = Step::Fsync;
    // No value has changed since the last save, yet the save still gets as far as flushing a temp
    // file and fails there. The error is still ENOSPC, since only the step was changed.
    EXPECT_FALSE(store.Save());
    EXPECT_FALSE(store.Save());
    // The three lines are the first failure, the recovery and the first failure of the new run;
    // its second failure is silent again.
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_TRUE(log.Contains("flushing " + TempPath() + "-"));
    EXPECT_TRUE(log.Contains("failed (No space left on device); free some space on the disk"));
    EXPECT_EQ(FileSettingsStore(Dir()).GetInt("wins"), 4);
}

// The real thing, not an injected error: a folder this user may not write to. Root writes
// anywhere, so as root the save runs in a child that has given up root.
std::string SaveIntoReadOnlyFolder(const std::string& dir) {
    // Reports through its return value and uses no GoogleTest checks, because it may run in a
    // child process. An empty string means that all went well.
    FileSettingsStore store(dir);
    // Makes sure that the folder can be read by this user; otherwise the failed save below could
    // have another cause.
    if (store.GetInt("coins") != 1) {
        return "the old save did not load";
    }
    store.SetInt("coins", 2);
    engine::LogCapture log;
    if (store.Save()) {
        return "the save into a read-only folder worked";
    }
    if (!log.Contains("(Permission denied)")) {
        return "the log does not say why: " + (log.Lines().empty() ? "" : log.Lines()[0]);
    }
    if (store.GetInt("coins") != 2) {
        return "the new value did not stay in memory";
    }
    return {};
}

TEST_F(FileSettingsStoreTest, AReadOnlyFolderKeepsTheOldFileAndTheNewValuesInMemory) {
    {
        FileSettingsStore before(Dir());
        before.SetInt("coins", 1);
        ASSERT_TRUE(before.Save());
    }
    const std::string oldBytes = ReadBytes(FilePath());
    // Set only after the first save and after reading its bytes; from here until the mode is
    // restored, nothing can be created in the folder.
    ASSERT_EQ(::chmod(Dir().c_str(), 0555), 0);
    const std::string dir = Dir();
    EXPECT_EQ(WithoutRoot([&dir] { return SaveIntoReadOnlyFolder(dir); }), "");
    ::chmod(Dir().c_str(), 0755);
    EXPECT_EQ(ReadBytes(FilePath()), oldBytes);
    EXPECT_TRUE(TempFiles().empty());
}

// ---- where the file lives ----

struct DirCase {
    const char* name;
    // Null stands for a variable that is not set, as opposed to one that is set but empty.
    const char* xdgDataHome;
    const char* home;
    const char* dir;
    // Whether the choice is worth a log line: it is when a value is ignored for being relative or
    // when no home is known, but not for an unset or empty XDG value.
    bool logs;
};

// Failure messages name the case rather than dumping its bytes.
void PrintTo(const DirCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsDir : public testing::TestWithParam<DirCase> {};

TEST_P(SettingsDir, FollowsXdgThenHome) {
    const DirCase& c = GetParam();
    engine::LogCapture log;
    EXPECT_EQ(engine::SettingsDirFor(c.xdgDataHome, c.home, "flinch"), c.dir);
    EXPECT_EQ(!log.Lines().empty(), c.logs);
}

// A trailing slash must not end up doubled in the result. A relative XDG path is ignored in favour
// of the home folder, and without a home the folder is relative to the current directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDir,
    testing::Values(DirCase{"XdgDataHome", "/data", "/home/ann", "/data/flinch", false},
                    DirCase{"XdgWithTrailingSlash", "/data/", "/home/ann", "/data/flinch", false},
                    DirCase{"RelativeXdgIsIgnored", "data", "/home/ann",
                            "/home/ann/.local/share/flinch", true},
                    DirCase{"EmptyXdg", "", "/home/ann", "/home/ann/.local/share/flinch", false},
                    DirCase{"NoXdg", nullptr, "/home/ann/", "/home/ann/.local/share/flinch", false},
                    DirCase{"NoHome", nullptr, nullptr, "./flinch-data", true},
                    DirCase{"EmptyHome", nullptr, "", "./flinch-data", true}),
    CaseName<DirCase>);

class ScopedEnv {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object; string literals
    // do.
    ScopedEnv(const char* name, const char* value) : name(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid after the variable is changed.
        if (const char* old = std::getenv(name)) {
            previous = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // A variable that was not set before is removed again and not left empty, since programs
        // can tell the two apart.
        if (previous) {
            ::setenv(name, previous->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A copy would put the old value back a second time, possibly after another object had changed
    // the variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name;
    std::optional<std::string> previous;
};

TEST(DefaultSettingsDir, ReadsXdgDataHomeAndHomeFromTheEnvironment) {
    ScopedEnv home("HOME", "/home/bo");
    {
        // The inner scope restores the variable before the second case sets it, so the two cases
        // do not overlap.
        ScopedEnv xdg("XDG_DATA_HOME", "/var/data");
        EXPECT_EQ(engine::DefaultSettingsDir("flinch"), "/var/data/flinch");
    }
    // Set to empty instead of being left alone, so that a value from the environment of the test
    // run cannot decide the result.
    ScopedEnv xdg("XDG_DATA_HOME", "");
    EXPECT_EQ(engine::DefaultSettingsDir("flinch"), "/home/bo/.local/share/flinch");
}

} // namespace
