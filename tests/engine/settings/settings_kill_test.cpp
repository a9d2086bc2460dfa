// A game killed in the middle of a save (SIGKILL: no clean-up, no destructors) still finds a
// whole settings file at its next start: the values of one finished save, never a torn one.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/log.hpp"
#include "engine/settings/settings_store.hpp"

namespace {

using engine::FileSettingsStore;

// Derived from the counter, so a file holding one save's counter and another's check shows.
std::string CheckOf(int counter) {
    uint32_t h = static_cast<uint32_t>(counter) * 2654435761u;
    return std::to_string(h) + std::string(static_cast<size_t>(counter % 4096), '#');
}

// The child: saves as fast as it can, each save one step on from the last, and reports the
// counter of every save that finished, until it is killed.
[[noreturn]] void SaveForever(const std::string& dir, int report) {
    engine::SetLogSink({});
    FileSettingsStore store(dir);
    int counter = store.GetInt("counter");
    for (;;) {
        ++counter;
        store.SetInt("counter", counter);
        store.SetString("check", CheckOf(counter));
        // Enough bytes that a kill often lands inside a write.
        store.SetString("padding", std::string(20000 + counter % 7919, 'p'));
        if (!store.Save() || ::write(report, &counter, sizeof counter) != sizeof counter) {
            ::_exit(1);
        }
    }
}

// Reads one reported counter; false at the end of the pipe.
bool ReadCounter(int fd, int& counter) {
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&counter);
    while (got < sizeof counter) {
        ssize_t n = ::read(fd, bytes + got, sizeof counter - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

TEST(FileSettingsStoreKill, AKilledSaveLeavesTheLastFinishedSave) {
    const char* base = std::getenv("TMPDIR");
    std::string dir = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") +
                      "/flinch-settings-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);

    std::mt19937 random(20240611); // the same kill times on every run
    std::uniform_int_distribution<long> delay(0, 6000);
    const std::string scratch = dir + "-previous";
    int last = 0;
    constexpr int Rounds = 50;
    for (int round = 0; round < Rounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            SaveForever(dir, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        // One save finishes first, so every kill lands on a store with a file to lose.
        int finished = 0;
        ASSERT_TRUE(ReadCounter(pipeFds[0], finished)) << "round " << round;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;
        for (int reported = 0; ReadCounter(pipeFds[0], reported);) {
            finished = reported;
        }
        ::close(pipeFds[0]);

        engine::LogCapture log;
        FileSettingsStore store(dir);
        // The only thing a killed save may leave is its temp file, which loading removes.
        for (const std::string& line : log.Lines()) {
            EXPECT_NE(line.find("left behind by a save that did not finish"), std::string::npos)
                << "round " << round << ": " << line;
        }
        ASSERT_FALSE(std::filesystem::exists(dir + "/settings.bad-1")) << "round " << round;
        int counter = store.GetInt("counter");
        EXPECT_EQ(store.GetString("check"), CheckOf(counter)) << "round " << round;
        EXPECT_EQ(store.GetString("padding").size(), 20000u + counter % 7919) << "round " << round;
        // Every save that finished stays: the last one reported, or the one after it when the
        // kill came between its rename and its report.
        EXPECT_GE(counter, finished) << "round " << round;
        EXPECT_LE(counter, finished + 1) << "round " << round;
        EXPECT_GT(counter, last) << "round " << round;
        last = counter;
        // The generation kept beside it is whole too, and no newer (the first save of all
        // replaced nothing).
        ASSERT_EQ(std::filesystem::exists(dir + "/settings.previous.txt"), counter > 1)
            << "round " << round;
        if (counter == 1) {
            continue;
        }
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
        std::filesystem::create_directory(scratch);
        std::filesystem::copy_file(dir + "/settings.previous.txt", scratch + "/settings.txt");
        engine::LogCapture previousLog;
        FileSettingsStore previous(scratch);
        EXPECT_TRUE(previousLog.Lines().empty())
            << "round " << round << ": " << previousLog.Lines()[0];
        int previousCounter = previous.GetInt("counter");
        EXPECT_EQ(previous.GetString("check"), CheckOf(previousCounter)) << "round " << round;
        // Equal when the kill came between keeping the old file and renaming the new one.
        EXPECT_LE(previousCounter, counter) << "round " << round;
    }

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::remove_all(scratch, ec);
}

} // namespace
