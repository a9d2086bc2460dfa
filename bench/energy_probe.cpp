// What a running program costs the machine: starts it, lets it settle, optionally does
// something to it (minimise its window), then reads the CPU time of all its threads (user +
// system, /proc/PID/stat) and the frames it presented over a stretch of wall time, and ends
// it with SIGTERM (a window takes that as a quit).
//   energy_probe [--warmup S] [--seconds S] [--then COMMAND] [--frames LIB] -- PROGRAM [ARGS...]
// --then runs COMMAND with /bin/sh after the warm-up, with FLINCH_PID set to the program's
// process id; a second more passes before measuring. --frames preloads LIB (the
// present_counter library) into the program to count its SDL_RenderPresent calls.
// Prints one line on stdout: "cores=C fps=F seconds=S" (fps=-1 without --frames), where C is
// CPU seconds per wall second; details and the program's output on failure on stderr. Exit
// status 1 when the program ended early or could not be measured.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// User + system time of every thread of the process, in clock ticks, or -1 once it is gone.
long long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return -1;
    }
    // The command name (field 2) is in parentheses and may hold spaces: count from after it.
    size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = -1, stime = -1;
    // Fields 3 on: state is the first here; utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 3 && (field == "Z" || field == "X")) {
            return -1;
        }
        if (n == 14) {
            utime = std::atoll(field.c_str());
        } else if (n == 15) {
            stime = std::atoll(field.c_str());
        }
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

bool Running(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

void ShowLog(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char line[512];
        int lines = 0;
        while (std::fgets(line, sizeof line, f) && lines++ < 40) {
            std::fputs(line, stderr);
        }
        std::fclose(f);
    }
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

int Usage() {
    std::fprintf(stderr, "usage: energy_probe [--warmup S] [--seconds S] [--then COMMAND] "
                         "[--frames LIB] -- PROGRAM [ARGS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    double warmup = 5, seconds = 10;
    std::string then, frames;
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            return Usage();
        }
        if (arg == "--warmup") {
            warmup = std::atof(argv[++i]);
        } else if (arg == "--seconds") {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--then") {
            then = argv[++i];
        } else if (arg == "--frames") {
            frames = argv[++i];
        } else {
            return Usage();
        }
    }
    if (i >= argc || warmup < 0 || warmup > 600 || seconds <= 0 || seconds > 600) {
        return Usage();
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string base =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/energy_probe." + std::to_string(getpid());
    const std::string logPath = base + ".log", counterPath = base + ".frames";

    std::atomic<uint64_t>* counter = nullptr;
    if (!frames.empty()) {
        int fd = open(counterPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ftruncate(fd, sizeof(uint64_t)) != 0) {
            std::perror("energy_probe: frame counter");
            return 1;
        }
        void* p = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED) {
            std::perror("energy_probe: frame counter");
            return 1;
        }
        counter = static_cast<std::atomic<uint64_t>*>(p);
    }

    pid_t child = fork();
    if (child < 0) {
        std::perror("energy_probe: fork");
        return 1;
    }
    if (child == 0) {
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int devNull = open("/dev/null", O_RDONLY);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
        }
        if (!frames.empty()) {
            setenv("LD_PRELOAD", frames.c_str(), 1);
            setenv("FLINCH_PRESENT_COUNTER", counterPath.c_str(), 1);
        }
        execv(argv[i], argv + i);
        std::fprintf(stderr, "cannot run %s: %s\n", argv[i], std::strerror(errno));
        _exit(127);
    }
    auto cleanup = [&] {
        unlink(logPath.c_str());
        unlink(counterPath.c_str());
    };
    auto failed = [&](const char* what) {
        std::fprintf(stderr, "energy_probe: %s %s; its output:\n", argv[i], what);
        ShowLog(logPath);
        Stop(child);
        cleanup();
        return 1;
    };

    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    if (!Running(child)) {
        return failed("ended during the warm-up");
    }
    if (!then.empty()) {
        setenv("FLINCH_PID", std::to_string(child).c_str(), 1);
        int status = std::system(then.c_str());
        if (status != 0) {
            std::fprintf(stderr, "energy_probe: '%s' failed (status %d)\n", then.c_str(), status);
            return failed("was left running");
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const long long ticks0 = CpuTicks(child);
    const uint64_t frames0 = counter ? counter->load() : 0;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long ticks1 = CpuTicks(child);
    const uint64_t frames1 = counter ? counter->load() : 0;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (ticks0 < 0 || ticks1 < 0 || !Running(child)) {
        return failed("ended while it was measured");
    }
    Stop(child);
    cleanup();
    const double cores =
        static_cast<double>(ticks1 - ticks0) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    const double fps = counter ? static_cast<double>(frames1 - frames0) / wall : -1;
    std::printf("cores=%.4f fps=%.1f seconds=%.2f\n", cores, fps, wall);
    return 0;
}
