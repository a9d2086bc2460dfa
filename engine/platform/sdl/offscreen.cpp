#include "engine/platform/sdl/offscreen.hpp"

#include <SDL.h>

#include "engine/core/log.hpp"
#include "engine/platform/png_writer.hpp"
#include "engine/platform/sdl/sdl_draw.hpp"

namespace engine {

namespace {
// The software renderer refuses nothing up to this, but a mistyped size should not try to
// allocate gigabytes.
constexpr int MaxOffscreenSide = 8192;
} // namespace

bool RenderDrawListToPixels(const DrawList& list, int width, int height,
                            std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || width > MaxOffscreenSide || height > MaxOffscreenSide) {
        Log("screenshot: size " + std::to_string(width) + " x " + std::to_string(height) +
            " is out of range (1.." + std::to_string(MaxOffscreenSide) + " a side)");
        return false;
    }
    // ARGB8888 is the software renderer's native format; converting once at the end is
    // cheaper than blending into a byte-order surface.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        Log(std::string("screenshot: cannot make a surface: ") + SDL_GetError());
        return false;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        Log(std::string("screenshot: cannot make a software renderer: ") + SDL_GetError());
        SDL_FreeSurface(surface);
        return false;
    }
    {
        SdlDrawer drawer(renderer);
        drawer.DrawFrame(list, width, height);
        SDL_RenderPresent(renderer);
    } // the drawer's textures go before their renderer
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    bool ok =
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4) == 0;
    if (!ok) {
        Log(std::string("screenshot: cannot convert the pixels: ") + SDL_GetError());
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return ok;
}

bool RenderDrawListToPng(const DrawList& list, const std::string& path, int width, int height) {
    std::vector<uint8_t> rgba;
    if (!RenderDrawListToPixels(list, width, height, rgba)) {
        return false;
    }
    return WritePng(path, width, height, rgba.data(), width * 4);
}

} // namespace engine
