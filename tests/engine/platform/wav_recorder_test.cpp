// --record-audio's file: a 16-bit PCM WAV whose samples are the mixer's, written beside the
// target and put in place whole, never through a planted link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/platform/wav_recorder.hpp"

using namespace engine;

namespace {

// Records to real files in a temporary folder and checks the bytes and directory entries that
// result. A recording goes through Open, Append and Finish in that order; the finished file is
// read back whole and decoded at fixed offsets by the two integer helpers. The fixture makes a new
// folder before each test and clears it afterwards, so no recording carries over.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Little-endian, whatever the host's order. The casts through unsigned char keep a byte of 0x80 or
// more from sign-extending over the higher bits. The caller makes sure that at + 3 lies inside the
// string.
uint32_t U32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

int16_t S16(const std::string& s, size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                                                      static_cast<unsigned char>(s[at + 1]) << 8));
}

class WavRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/flinch_wav_XXXXXX";
        // mkdtemp fills in the X's in place, so the template is a writable array and dir is copied
        // from it afterwards.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // rmdir takes only an empty folder, so a test that leaves a file under a new name needs
        // that name here. Names that were not made just fail to unlink.
        for (const char* name : {"/a.wav", "/elsewhere.txt", "/link.wav"}) {
            ::unlink((dir + name).c_str());
        }
        ::rmdir(dir.c_str());
    }
    std::string dir;
};

TEST_F(WavRecorderTest, WritesTheHeaderAndTheSamplesAsGiven) {
    WavRecorder r;
    std::string error;
    ASSERT_TRUE(r.Open(dir + "/a.wav", 48000, 2, error)) << error;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Full scale either way, clipped beyond it, a half, and nothing for a sample that is not one.
    const std::vector<float> first = {0.0f, 1.0f, -1.0f, 2.0f, -3.0f, 0.5f};
    const std::vector<float> second = {nan, -0.5f};
    // Append counts frames: six floats on two channels are three frames.
    r.Append(first.data(), 3);
    r.Append(second.data(), 1);
    EXPECT_EQ(r.Frames(), 4u);
    // Nothing at the target until the recording is whole.
    EXPECT_NE(::access((dir + "/a.wav").c_str(), F_OK), 0);
    ASSERT_TRUE(r.Finish(error)) << error;
    const std::string wav = ReadAll(dir + "/a.wav");
    ASSERT_EQ(wav.size(), 44u + 16u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 60 - 8 = 52.
    EXPECT_EQ(U32(wav, 4), 36u + 16u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U32(wav, 16), 16u);
    // Two 16-bit fields read at once: the format in the low half, the channels in the high half.
    EXPECT_EQ(U32(wav, 20), 1u | 2u << 16); // PCM, two channels
    EXPECT_EQ(U32(wav, 24), 48000u);
    EXPECT_EQ(U32(wav, 28), 48000u * 4);
    EXPECT_EQ(U32(wav, 32), 4u | 16u << 16); // four bytes a frame, 16 bits a sample
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(U32(wav, 40), 16u);
    // The scale is 32767 both ways, so -1 gives -32767, and 0.5 gives 16383.5, rounded to 16384.
    const int16_t want[] = {0, 32767, -32767, 32767, -32767, 16384, 0, -16384};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(S16(wav, 44 + 2 * i), want[i]) << "sample " << i;
    }
}

TEST_F(WavRecorderTest, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
    const std::string elsewhere = dir + "/elsewhere.txt";
    std::ofstream(elsewhere) << "keep me";
    ASSERT_EQ(::symlink(elsewhere.c_str(), (dir + "/link.wav").c_str()), 0);
    WavRecorder r;
    std::string error;
    ASSERT_TRUE(r.Open(dir + "/link.wav", 48000, 2, error)) << error;
    const float silence[4] = {};
    r.Append(silence, 2);
    ASSERT_TRUE(r.Finish(error)) << error;
    EXPECT_EQ(ReadAll(elsewhere), "keep me");
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a surviving link and report a regular
    // file.
    ASSERT_EQ(::lstat((dir + "/link.wav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 44 + 8);
}

TEST_F(WavRecorderTest, AFolderThatCannotTakeTheFileIsSaidAtOnce) {
    WavRecorder r;
    std::string error;
    EXPECT_FALSE(r.Open(dir + "/missing/a.wav", 48000, 2, error));
    EXPECT_NE(error.find("cannot create a file in '" + dir + "/missing'"), std::string::npos)
        << error;
    EXPECT_FALSE(r.Open(dir + "/", 48000, 2, error));
    // A recording abandoned part way leaves nothing behind.
    {
        WavRecorder unfinished;
        ASSERT_TRUE(unfinished.Open(dir + "/a.wav", 48000, 2, error)) << error;
    }
    struct stat st {};
    EXPECT_NE(::stat((dir + "/a.wav").c_str(), &st), 0);
    // rmdir refuses a folder that holds anything, so this finds a leftover under whatever name it
    // has.
    EXPECT_EQ(::rmdir(dir.c_str()), 0) << "a temp file was left in the folder";
    ::mkdir(dir.c_str(), 0700);
}

} // namespace
