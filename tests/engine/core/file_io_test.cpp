// The file primitives everything else stands on: only regular files are read (a FIFO never
// blocks), and a new file is never created through something already at its name.
#include "engine/core/file_io.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

// Gives each test a fresh directory of its own, so leftovers or parallel runs cannot clash over
// names.
class FileIoTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable string,
        // and the result is read back from the same one.
        std::string pattern = testing::TempDir() + "flinch-file-io-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // With an error code the removal does not throw on a file system error, so cleanup cannot
        // hide the outcome of the test.
        std::filesystem::remove_all(dir, ec);
    }
    std::string At(const char* name) const { return dir + "/" + name; }

    std::string dir;
};

TEST_F(FileIoTest, OnlyRegularFilesAreReadAndAFifoDoesNotBlock) {
    { std::ofstream(At("plain")) << "text"; }
    // Nobody opens this FIFO for writing. A plain blocking open for reading would wait forever and
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(At("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(At("plain").c_str(), At("link").c_str()), 0);
    struct Case {
        const char* name;
        int error;
    } cases[] = {{"plain", 0},
                 {"link", 0}, // a link to a file is read: settings may live behind one
                 {"fifo", NotARegularFile},
                 {"folder", NotARegularFile},
                 {"missing", ENOENT}};
    for (const Case& c : cases) {
        // Filled beforehand to show that a failed read clears the output rather than leaving old
        // content to be taken for the file's.
        std::string out = "stale";
        EXPECT_EQ(DefaultFileOps().ReadFile(At(c.name), 100, out), c.error) << c.name;
        EXPECT_EQ(out, c.error == 0 ? "text" : "") << c.name;
        EXPECT_EQ(ReadWholeFile(At(c.name), out), c.error == 0) << c.name;
    }
    EXPECT_EQ(FileErrorText(NotARegularFile), "it is not a regular file");
}

TEST_F(FileIoTest, ALongFileIsRefusedBeforeItIsRead) {
    { std::ofstream(At("long")) << std::string(5000, 'x'); }
    std::string out;
    // The limit is inclusive: 5000 bytes pass a limit of 5000 and are refused at 4999.
    EXPECT_EQ(DefaultFileOps().ReadFile(At("long"), 4999, out), EFBIG);
    EXPECT_EQ(DefaultFileOps().ReadFile(At("long"), 5000, out), 0);
    EXPECT_EQ(out.size(), 5000u);
}

TEST_F(FileIoTest, ANewFileIsNeverCreatedThroughWhatIsAtItsName) {
    { std::ofstream(At("victim")) << "precious"; }
    ASSERT_EQ(::symlink(At("victim").c_str(), At("link").c_str()), 0);
    // The dangling link is the subtle case: following it would create "nowhere", which is checked
    // after the loop. Exclusive creation refuses any symbolic link at the name, whether or not its
    // target exists.
    ASSERT_EQ(::symlink(At("nowhere").c_str(), At("dangling").c_str()), 0);
    for (const char* name : {"victim", "link", "dangling"}) {
        int fd = -1;
        EXPECT_EQ(DefaultFileOps().OpenForWrite(At(name), fd), EEXIST) << name;
        EXPECT_LT(fd, 0) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(At("nowhere")));
    std::ifstream in(At("victim"));
    std::string text;
    in >> text;
    // Shows that the refused opens did not truncate the file on the way.
    EXPECT_EQ(text, "precious");
}

TEST_F(FileIoTest, AnAtomicWriteReplacesAFileAndLeavesNoTempBehind) {
    { std::ofstream(At("target")) << "old"; }
    WriteFailure failure;
    ASSERT_TRUE(WriteFileAtomically(DefaultFileOps(), At("target"), "new", failure)) << failure.why;
    std::string out;
    EXPECT_EQ(DefaultFileOps().ReadFile(At("target"), 100, out), 0);
    EXPECT_EQ(out, "new");
    // A count of one means the temporary file took the target's place and no second entry remains.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
    // Two writers never pick the same temp name.
    EXPECT_NE(UniqueTempName(At("target")), UniqueTempName(At("target")));
}

// The page's scene files come as one pack (no file system there): a mounted file reads as the
// same file on disk would, in front of the disk, and a damaged pack keeps what came before the
// damage, says where it broke, and never places a file outside its mount point.
TEST(ScenePack, MountedFilesReadInFrontOfTheDiskWithinTheReadLimit) {
    std::string error;
    // After the header each entry is a name line, a size line and exactly that many bytes, with
    // the next name following at once. The 4 bytes of the first file include its newline. The last
    // content is built with an explicit length because it holds a zero byte.
    const std::string pack = std::string("FLINCH-PACK 1\n") + "Intro.json\n4\n{ }\n" +
                             "templates/Hand.json\n0\n" + "bin\n3\n" + std::string("a\0b", 3);
    ASSERT_EQ(MountPack(pack, "/pack/scenes", error), 3u);
    EXPECT_EQ(error, "");
    std::string out;
    EXPECT_TRUE(ReadWholeFile("/pack/scenes/Intro.json", out));
    EXPECT_EQ(out, "{ }\n");
    EXPECT_TRUE(ReadWholeFile("/pack/scenes/templates/Hand.json", out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ReadWholeFile("/pack/scenes/bin", out));
    EXPECT_EQ(out, std::string("a\0b", 3));
    // The limit applies to packed files as well: 4 bytes against 3 fails and empties the output.
    EXPECT_FALSE(ReadWholeFile("/pack/scenes/Intro.json", out, 3)); // over the limit
    EXPECT_EQ(out, "");
    EXPECT_FALSE(ReadWholeFile("/pack/scenes/Level.json", out)); // not packed, not on disk
    // Mounts outlast the call that made them, so they are dropped here to stop later tests from
    // seeing these files.
    UnmountPacks();
    EXPECT_FALSE(ReadWholeFile("/pack/scenes/Intro.json", out));
}

TEST(ScenePack, ADamagedPackKeepsTheFilesBeforeTheDamageAndSaysWhere) {
    // One whole entry in 29 bytes: 14 for the header, 11 for the name line, 2 for the size line
    // and 2 of content. Whatever a case appends starts at byte 29, the position its error names.
    const std::string good = "FLINCH-PACK 1\nIntro.json\n2\n{}";
    // `kept` is the number of files mounted before the break, and `says` is a piece of text the
    // error must contain.
    struct Case {
        const char* what;
        std::string pack;
        size_t kept;
        const char* says;
    } cases[] = {
        {"empty", "", 0, "does not start with"},
        {"another file", "PK\x03\x04 a zip", 0, "does not start with"},
        {"a newer shape", "FLINCH-PACK 2\nIntro.json\n2\n{}", 0, "does not start with"},
        {"cut inside a file", good + "Level.json\n10\n{\"sc", 1,
         "'Level.json' (at byte 29) claims more bytes"},
        {"cut after a name", good + "Level.json", 1,
         "file 2 (at byte 29) has no name and size lines"},
        {"a size that is not a number", good + "Level.json\n1O\n", 1, "claims more bytes"},
        {"no size", good + "Level.json\n\n", 1, "claims more bytes"},
        {"a size past any file", good + "Level.json\n99999999999999999999\n", 1,
         "claims more bytes"},
        {"a name climbing out", good + "../../etc/passwd\n1\nx", 1, "not a plain path"},
        {"a name climbing out inside", good + "templates/../../x\n1\nx", 1, "not a plain path"},
        {"an absolute name", good + "/etc/passwd\n1\nx", 1, "not a plain path"},
        {"an empty name", good + "\n1\nx", 1, "not a plain path"},
        {"an empty part", good + "templates//Hand.json\n1\nx", 1, "not a plain path"},
        {"a backslash", good + "templates\\..\\x\n1\nx", 1, "not a plain path"},
    };
    for (const Case& c : cases) {
        // Otherwise Intro.json from the case before would still be readable where nothing should
        // be kept.
        UnmountPacks();
        std::string error;
        EXPECT_EQ(MountPack(c.pack, "/pack", error), c.kept) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        std::string out;
        EXPECT_EQ(ReadWholeFile("/pack/Intro.json", out), c.kept == 1) << c.what;
        EXPECT_FALSE(ReadWholeFile("/pack/Level.json", out)) << c.what;
        // "templates/../../x" under /pack would resolve to /x, so this is where a climbing name
        // would show up.
        EXPECT_FALSE(ReadWholeFile("/x", out)) << c.what;
    }
    UnmountPacks();
}

} // namespace
} // namespace engine
