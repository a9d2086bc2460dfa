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

class FileIoTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "flinch-file-io-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string At(const char* name) const { return dir + "/" + name; }

    std::string dir;
};

TEST_F(FileIoTest, OnlyRegularFilesAreReadAndAFifoDoesNotBlock) {
    { std::ofstream(At("plain")) << "text"; }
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
    EXPECT_EQ(DefaultFileOps().ReadFile(At("long"), 4999, out), EFBIG);
    EXPECT_EQ(DefaultFileOps().ReadFile(At("long"), 5000, out), 0);
    EXPECT_EQ(out.size(), 5000u);
}

TEST_F(FileIoTest, ANewFileIsNeverCreatedThroughWhatIsAtItsName) {
    { std::ofstream(At("victim")) << "precious"; }
    ASSERT_EQ(::symlink(At("victim").c_str(), At("link").c_str()), 0);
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
    EXPECT_EQ(text, "precious");
}

TEST_F(FileIoTest, AnAtomicWriteReplacesAFileAndLeavesNoTempBehind) {
    { std::ofstream(At("target")) << "old"; }
    WriteFailure failure;
    ASSERT_TRUE(WriteFileAtomically(DefaultFileOps(), At("target"), "new", failure)) << failure.why;
    std::string out;
    EXPECT_EQ(DefaultFileOps().ReadFile(At("target"), 100, out), 0);
    EXPECT_EQ(out, "new");
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
    // Two writers never pick the same temp name.
    EXPECT_NE(UniqueTempName(At("target")), UniqueTempName(At("target")));
}

} // namespace
} // namespace engine
