#pragma once
// Draws engine DrawLists with SDL2's renderer API and SDL2_ttf: the desktop window and the
// off-screen screenshots both go through here, so a screenshot shows exactly what the window
// would. One drawer belongs to one SDL_Renderer (its textures live there) and must be
// destroyed before that renderer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/draw.hpp"

struct SDL_Renderer;

namespace engine {

// The fonts the drawer uses. Text falls back to the emoji font for codepoints the text
// faces lack; a face that cannot be opened is reported once and drawn as nothing.
struct FontFiles {
    std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    std::string italic = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
    std::string boldItalic = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
    // A colour bitmap font (CBDT) with a single strike: opened at that strike's size and
    // scaled, never asked for other sizes.
    std::string emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
};

// What one frame asked of the renderer: the work a software rasteriser pays for in every
// pixel, so the cheaper picture can be checked without timing anything.
struct FrameCost {
    int drawCalls = 0;          // geometry batches, texture copies, fills and clears
    int triangles = 0;          // triangles handed over in geometry batches
    double shapePixels = 0;     // their area in output pixels (overlaps counted each time)
    double fillPixels = 0;      // rectangles filled with the clear colour, in output pixels
    int clears = 0;             // whole-output clears (the cheapest way to cover every pixel)
    int textureUploads = 0;     // text and glyph textures made for this frame
    double repaintedPixels = 0; // output pixels painted again (a kept picture: its damage)
    int repaintedParts = 0;     // the rectangles they make up
};

class SdlDrawer {
  public:
    explicit SdlDrawer(SDL_Renderer* renderer, FontFiles fonts = {});
    ~SdlDrawer();
    SdlDrawer(const SdlDrawer&) = delete;
    SdlDrawer& operator=(const SdlDrawer&) = delete;

    // A whole frame on an output of the given pixel size: black everywhere, the letterboxed
    // reference screen in the list's clear colour, then the commands. Does not present.
    // Shapes, texts and glyphs wholly outside the output or their clip are not handed over.
    void DrawFrame(const DrawList& list, int outputWidth, int outputHeight);
    // The commands only, mapped through `box` and clipped to the reference screen.
    void Draw(const DrawList& list, const Letterbox& box);

    // The same frame, drawn into a picture the drawer keeps from one frame to the next: the
    // output's back buffer where a present leaves it as it was (checked on every frame), else
    // a render target of the output's size, copied to the output. Only where the list
    // differs from the one drawn before is it painted again, by the same commands in the same
    // order as a whole frame would paint it there. The caller presents after each call. A command
    // counts as the same when its Fingerprint and its clip are those of the command at its place
    // last time. False (and nothing drawn) when the renderer cannot keep a picture: draw with
    // DrawFrame instead.
    bool DrawKept(const DrawList& list, int outputWidth, int outputHeight);
    // The kept picture is gone or not to be trusted (the renderer lost its targets): the next
    // DrawKept paints the whole frame.
    void ForgetKept();
    // The kept picture's pixels, as tightly packed RGBA rows. False when there is none.
    bool ReadKept(std::vector<uint8_t>& rgba, int& width, int& height);
    // Keeps the picture in a render target even where the back buffer would keep it (as on
    // a renderer whose back buffer is new after each present).
    void KeepInTexture();
    // Where the picture is kept: "the back buffer", "a texture", "nowhere" (every frame is
    // drawn whole) or "nothing yet" (before the second frame).
    const char* KeptIn() const;

    // A feathered one-pixel edge on convex shapes. On by default.
    void SetAntiAliasing(bool on);

    // Rendered text and glyph textures currently kept (bounded; least recently used go first).
    size_t CachedTextureCount() const;
    void ClearCaches();

    // What the last DrawFrame (or Draw, since the last DrawFrame) asked of the renderer.
    const FrameCost& LastFrameCost() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace engine
