// The reference for the desktop start-up: SDL is started, a window of the game's size opens,
// a renderer clears it once, the frame is presented and the program ends at once (like
// flinch --exit-after-first-frame). Nothing else.
//   bare_window                     the start-up reference
//   bare_window --present-for S     the reference for what the game's window costs while it
//                                   runs: it clears and presents a frame at the rate the game
//                                   draws at (the display's refresh, 60 a second where the
//                                   display does not say, paced the same way) for S seconds
//                                   of wall time or until it is closed
//   bare_window --present-for S --through-texture
//                                   the same, each frame cleared in a render target and
//                                   copied to the window: what keeping the picture in a
//                                   texture costs a frame (the game keeps it in the back
//                                   buffer where a present leaves it there)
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
void PresentFor(SDL_Window* window, SDL_Renderer* renderer, double seconds, SDL_Texture* through) {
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
        if (through != nullptr) {
            SDL_SetRenderTarget(renderer, through);
        }
        SDL_SetRenderDrawColor(renderer, 20, 23, 31, 255);
        SDL_RenderClear(renderer);
        if (through != nullptr) {
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_RenderCopy(renderer, through, nullptr, nullptr);
        }
        SDL_RenderPresent(renderer);
        std::this_thread::sleep_until(start + frame);
    }
}

} // namespace

int main(int argc, char** argv) {
    double presentFor = -1;
    bool throughTexture = false;
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--present-for") == 0) {
        presentFor = std::atof(argv[2]);
        throughTexture = argc == 4 && std::strcmp(argv[3], "--through-texture") == 0;
        if (argc == 4 && !throughTexture) {
            presentFor = -1;
        }
    }
    if ((argc != 1 && presentFor <= 0) || presentFor > 86400) {
        std::fprintf(stderr, "usage: bare_window [--present-for SECONDS [--through-texture]]\n");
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
        SDL_Texture* through = nullptr;
        if (throughTexture) {
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(renderer, &w, &h);
            through = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, w, h);
            if (through == nullptr) {
                std::fprintf(stderr, "bare_window: no render target: %s\n", SDL_GetError());
                return 1;
            }
            SDL_SetTextureBlendMode(through, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(through, SDL_ScaleModeNearest);
        }
        PresentFor(window, renderer, presentFor, through);
        if (through != nullptr) {
            SDL_DestroyTexture(through);
        }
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
