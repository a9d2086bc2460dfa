// The reference for the desktop start-up: SDL is started, a window of the game's size opens,
// a renderer clears it once, the frame is presented and the program ends at once (like
// flinch --exit-after-first-frame). Nothing else.
//   bare_window                     the start-up reference
//   bare_window --present-for S     the reference for what the game's window costs while it
//                                   runs: it clears and presents a frame at the rate the game
//                                   draws at (the display's refresh, 60 a second where the
//                                   display does not say, paced the same way) for S seconds
//                                   of wall time or until it is closed
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// The game's own rule for the frame rate of a window (SdlBackend::MinFrameSeconds).
double FrameSeconds(SDL_Window* window) {
    int refresh = 0;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) {
        refresh = mode.refresh_rate;
    }
    if (refresh <= 0) {
        refresh = 60;
    }
    return 1.0 / std::clamp(refresh, 24, 360);
}

// Presents cleared frames, each no sooner than a refresh after the one before, as the game's
// loop paces itself; returns when the time is up or the window is closed (SIGTERM too).
void PresentFor(SDL_Window* window, SDL_Renderer* renderer, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(FrameSeconds(window)));
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    for (;;) {
        const auto start = Clock::now();
        if (start >= end) {
            return;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
            if (e.type == SDL_QUIT) {
                return;
            }
        }
        SDL_SetRenderDrawColor(renderer, 20, 23, 31, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        std::this_thread::sleep_until(start + frame);
    }
}

} // namespace

int main(int argc, char** argv) {
    double presentFor = -1;
    if (argc == 3 && std::strcmp(argv[1], "--present-for") == 0) {
        presentFor = std::atof(argv[2]);
    }
    if ((argc != 1 && presentFor <= 0) || presentFor > 86400) {
        std::fprintf(stderr, "usage: bare_window [--present-for SECONDS]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    if (presentFor > 0) {
        PresentFor(window, renderer, presentFor);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
    }
    SDL_SetRenderDrawColor(renderer, 20, 23, 31, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    // Ends the moment the frame is presented, as flinch --exit-after-first-frame does.
    std::fflush(nullptr);
    std::_Exit(0);
}
