// Start-up of the desktop game against a bare SDL2 window: both programs are started in turn,
// RUNS times each after one untimed run of each (to warm the file cache), and every run is
// timed from the fork that executes it to its exit, with its peak resident memory taken from
// wait4. Prints the medians on stderr and two ROW lines on stdout:
//   start_probe RUNS -- BARE_WINDOW [ARGS...] -- FLINCH [ARGS...]
// The game is expected to stop by itself after its first presented frame
// (--exit-after-first-frame). A run that fails ends the probe with exit status 1.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct RunResult {
    double ms = 0;
    long maxRssKb = 0;
    bool ok = false;
};

RunResult RunOnce(const std::vector<char*>& argv, const char* logPath) {
    RunResult r;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("start_probe: fork");
        return r;
    }
    if (child == 0) {
        int log = open(logPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int devNull = open("/dev/null", O_RDONLY);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
        }
        execv(argv[0], argv.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("start_probe: wait4");
            return r;
        }
    }
    auto end = std::chrono::steady_clock::now();
    r.ms = std::chrono::duration<double, std::milli>(end - start).count();
    r.maxRssKb = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!r.ok) {
        std::fprintf(stderr, "start_probe: %s ended with status %d; its output:\n", argv[0],
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        if (FILE* f = std::fopen(logPath, "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, f)) {
                std::fputs(line, stderr);
            }
            std::fclose(f);
        }
    }
    return r;
}

template <class T> T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr,
                     "usage: start_probe RUNS -- BARE_WINDOW [ARGS...] -- FLINCH [ARGS...]\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    if (runs < 1 || runs > 1000) {
        std::fprintf(stderr, "start_probe: RUNS must be 1 to 1000\n");
        return 2;
    }
    std::vector<char*> commands[2];
    int which = 0;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0 && which == 0) {
            which = 1;
            continue;
        }
        commands[which].push_back(argv[i]);
    }
    if (commands[0].empty() || commands[1].empty()) {
        std::fprintf(stderr, "start_probe: two commands are needed, separated by --\n");
        return 2;
    }
    commands[0].push_back(nullptr);
    commands[1].push_back(nullptr);
    const char* tmp = std::getenv("TMPDIR");
    std::string log = std::string(tmp && *tmp ? tmp : "/tmp") + "/start_probe." +
                      std::to_string(getpid()) + ".log";

    std::vector<double> ms[2];
    std::vector<long> rss[2];
    for (int round = -1; round < runs; ++round) {
        for (int c = 0; c < 2; ++c) {
            // Alternate which one goes first, so that neither always follows the other.
            int k = (round % 2 == 0) ? c : 1 - c;
            RunResult r = RunOnce(commands[k], log.c_str());
            if (!r.ok) {
                unlink(log.c_str());
                return 1;
            }
            if (round >= 0) {
                ms[k].push_back(r.ms);
                rss[k].push_back(r.maxRssKb);
            }
        }
    }
    unlink(log.c_str());

    double bareMs = Median(ms[0]), gameMs = Median(ms[1]);
    long bareKb = Median(rss[0]), gameKb = Median(rss[1]);
    for (int k = 0; k < 2; ++k) {
        std::fprintf(stderr,
                     "%-14s exec to exit: median %.1f ms (min %.1f, max %.1f) over %d runs; "
                     "peak memory median %.1f MB\n",
                     k == 0 ? "bare window" : "flinch", Median(ms[k]),
                     *std::min_element(ms[k].begin(), ms[k].end()),
                     *std::max_element(ms[k].begin(), ms[k].end()), runs,
                     static_cast<double>(Median(rss[k])) / 1024.0);
    }
    double ratio = gameMs / bareMs;
    double extraMb = static_cast<double>(gameKb - bareKb) / 1024.0;
    std::printf("ROW|Desktop start to first drawn frame (Xvfb), exec to exit, median of %d|"
                "%.0f ms = %.2fx the bare window|<= 1.5x|bare SDL2 window %.0f ms|%s\n",
                runs, gameMs, ratio, bareMs, ratio <= 1.5 ? "yes" : "no");
    std::printf("ROW|Desktop peak memory at first frame (ru_maxrss)|%.1f MB (+%.1f MB)|"
                "<= bare window + 32 MB|bare SDL2 window %.1f MB|%s\n",
                static_cast<double>(gameKb) / 1024.0, extraMb, static_cast<double>(bareKb) / 1024.0,
                extraMb <= 32.0 ? "yes" : "no");
    return 0;
}
