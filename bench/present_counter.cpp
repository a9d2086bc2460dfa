// Counts the frames a program shows, for energy_probe: preloaded (LD_PRELOAD) into the game or
// bare_window, it wraps SDL_RenderPresent and adds one to a 64-bit counter in the file named
// by FLINCH_PRESENT_COUNTER (made 8 bytes long and mapped shared), which the probe reads while
// the program runs. Without that variable it only passes the call on.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

struct SDL_Renderer;

namespace {

using PresentFn = void (*)(SDL_Renderer*);

std::atomic<uint64_t>* Counter() {
    static std::atomic<uint64_t>* counter = []() -> std::atomic<uint64_t>* {
        const char* path = std::getenv("FLINCH_PRESENT_COUNTER");
        if (path == nullptr || *path == '\0') {
            return nullptr;
        }
        int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return nullptr;
        }
        void* p = MAP_FAILED;
        if (ftruncate(fd, sizeof(uint64_t)) == 0) {
            p = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        close(fd);
        return p == MAP_FAILED ? nullptr : static_cast<std::atomic<uint64_t>*>(p);
    }();
    return counter;
}

} // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static PresentFn next = reinterpret_cast<PresentFn>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    if (std::atomic<uint64_t>* counter = Counter()) {
        counter->fetch_add(1, std::memory_order_relaxed);
    }
    if (next != nullptr) {
        next(renderer);
    }
}
