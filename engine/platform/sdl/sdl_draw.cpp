#include "engine/platform/sdl/sdl_draw.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/render/rich_text.hpp"
#include "engine/render/shapes.hpp"
#include "engine/render/text_clusters.hpp"
#include "engine/render/text_layout.hpp"

namespace engine {

namespace {

// Noto Color Emoji carries one bitmap strike; asking SDL_ttf for any other size only makes
// FreeType pick it anyway, so the drawer scales the strike itself.
constexpr int EmojiStrikeSize = 109;
constexpr size_t MaxCachedTextures = 512;
constexpr size_t MaxCachedTextureBytes = size_t{64} << 20;
constexpr size_t MaxCachedMeasures = 2048;

void LogOnce(const std::string& key, const std::string& line) {
    static std::mutex mutex;
    static std::set<std::string> seen;
    std::lock_guard<std::mutex> lock(mutex);
    if (seen.insert(key).second) {
        Log(line);
    }
}

uint8_t ToByte(float v) {
    return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f);
}

SDL_Color ToSdl(Color c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

// The list's screen area in output pixels: the letterboxed reference screen, or the whole
// window when the list was built for its margins too.
SDL_Rect AreaRect(const ScreenArea& a, const Letterbox& box) {
    int x0 = static_cast<int>(std::lround(box.offsetX + a.left * box.scale));
    int y0 = static_cast<int>(std::lround(box.offsetY + a.top * box.scale));
    int x1 = static_cast<int>(std::lround(box.offsetX + a.right * box.scale));
    int y1 = static_cast<int>(std::lround(box.offsetY + a.bottom * box.scale));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Shapes, fill cuts and triangulation (engine/render/shapes.hpp) and UTF-8 clusters
// (engine/render/text_clusters.hpp) are shared with every backend that needs them.

// Rich text, wrapping and alignment (engine/render/text_layout.hpp) are every backend's; the
// drawer measures for them with SDL_ttf and draws the runs they hand back.
using Face = FontFace;

// ---------------------------------------------------------------------------------------
// Surfaces.

// Area-averaging downscale in premultiplied space: the emoji strike is 136 x 128 and most
// emoji are drawn far smaller, where a bilinear tap would alias and leave dark fringes.
SDL_Surface* DownscaleArgb(SDL_Surface* source, int outW, int outH) {
    SDL_Surface* src = SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0);
    if (src == nullptr) {
        return nullptr;
    }
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, outW, outH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (dst == nullptr) {
        SDL_FreeSurface(src);
        return nullptr;
    }
    const int w = src->w, h = src->h;
    struct Tap {
        int index;
        float weight;
    };
    auto taps = [](int in, int out) {
        std::vector<std::vector<Tap>> result(static_cast<size_t>(out));
        float scale = static_cast<float>(in) / static_cast<float>(out);
        for (int o = 0; o < out; ++o) {
            float x0 = o * scale, x1 = (o + 1) * scale;
            for (int k = static_cast<int>(x0); k < in && k < x1; ++k) {
                float cover = std::min(x1, k + 1.0f) - std::max(x0, static_cast<float>(k));
                if (cover > 0) {
                    result[static_cast<size_t>(o)].push_back({k, cover / scale});
                }
            }
        }
        return result;
    };
    auto tx = taps(w, outW), ty = taps(h, outH);
    SDL_LockSurface(src);
    SDL_LockSurface(dst);
    std::vector<float> rows(static_cast<size_t>(outW) * h * 4, 0.0f);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                       static_cast<size_t>(y) * src->pitch);
        for (int ox = 0; ox < outW; ++ox) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& t : tx[static_cast<size_t>(ox)]) {
                uint32_t p = line[t.index];
                float a = static_cast<float>(p >> 24) / 255.0f;
                acc[0] += static_cast<float>((p >> 16) & 0xFF) * a * t.weight;
                acc[1] += static_cast<float>((p >> 8) & 0xFF) * a * t.weight;
                acc[2] += static_cast<float>(p & 0xFF) * a * t.weight;
                acc[3] += a * t.weight;
            }
            float* o = &rows[(static_cast<size_t>(y) * outW + ox) * 4];
            std::copy(acc, acc + 4, o);
        }
    }
    for (int oy = 0; oy < outH; ++oy) {
        auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) +
                                                 static_cast<size_t>(oy) * dst->pitch);
        for (int ox = 0; ox < outW; ++ox) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& t : ty[static_cast<size_t>(oy)]) {
                const float* in = &rows[(static_cast<size_t>(t.index) * outW + ox) * 4];
                for (int c = 0; c < 4; ++c) {
                    acc[c] += in[c] * t.weight;
                }
            }
            float a = std::min(acc[3], 1.0f);
            auto channel = [&](float premultiplied) {
                float v = a > 0 ? premultiplied / a : 0.0f;
                return static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
            };
            uint32_t alpha = static_cast<uint32_t>(a * 255.0f + 0.5f);
            line[ox] =
                (alpha << 24) | (channel(acc[0]) << 16) | (channel(acc[1]) << 8) | channel(acc[2]);
        }
    }
    SDL_UnlockSurface(dst);
    SDL_UnlockSurface(src);
    SDL_FreeSurface(src);
    return dst;
}

// The box of the texels of a 32-bit surface whose alpha is not 0 (0 wide when there are none).
SDL_Rect InkBox(SDL_Surface* surface) {
    SDL_Rect none{0, 0, 0, 0};
    if (surface == nullptr || surface->format->BytesPerPixel != 4 || surface->format->Amask == 0) {
        return {0, 0, surface != nullptr ? surface->w : 0, surface != nullptr ? surface->h : 0};
    }
    const uint32_t mask = surface->format->Amask;
    if (SDL_LockSurface(surface) != 0) {
        return {0, 0, surface->w, surface->h};
    }
    int x0 = surface->w, y0 = surface->h, x1 = -1, y1 = -1;
    for (int y = 0; y < surface->h; ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if ((line[x] & mask) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = y;
            }
        }
    }
    SDL_UnlockSurface(surface);
    if (x1 < 0) {
        return none;
    }
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// A font file's bytes. Mapped rather than read where the system allows: the emoji font alone
// is 10 MB, of which a game touches a few pages (its tables and the glyphs it draws), so the
// start does not wait for the whole file and memory holds only what is used.
class FontFile {
  public:
    explicit FontFile(const std::string& path) {
        // Only a regular file: O_NONBLOCK so that a FIFO in its place cannot hang the start.
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info {};
        const bool regular = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        if (regular && info.st_size > 0) {
            void* at =
                mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                bytes = static_cast<const uint8_t*>(at);
                length = static_cast<size_t>(info.st_size);
                mapped = true;
            }
        }
        if (fd >= 0) {
            close(fd);
        }
        if (!mapped && regular) {
            void* data = SDL_LoadFile(path.c_str(), &length);
            bytes = static_cast<const uint8_t*>(data);
            length = data != nullptr ? length : 0;
        }
    }
    ~FontFile() {
        if (mapped) {
            munmap(const_cast<uint8_t*>(bytes), length);
        } else {
            SDL_free(const_cast<uint8_t*>(bytes));
        }
    }
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;
    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }
    bool empty() const { return bytes == nullptr || length == 0; }

  private:
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    bool mapped = false;
};

// Font files are opened once per process and shared by every drawer (an off-screen
// screenshot makes a fresh drawer).
std::shared_ptr<const FontFile> FontBytes(const std::string& path) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const FontFile>> files;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = files.find(path);
    if (it != files.end()) {
        return it->second;
    }
    std::shared_ptr<const FontFile> bytes;
    if (!path.empty()) {
        auto file = std::make_shared<const FontFile>(path);
        if (!file->empty()) {
            bytes = std::move(file);
        }
    }
    files[path] = bytes;
    return bytes;
}

} // namespace

// -------------------------------------------------------------------------------------------

struct SdlDrawer::Impl : TextMeasurer {
    SDL_Renderer* renderer;
    FontFiles files;
    bool ttfReady = false;
    bool antiAliasing = true;

    struct FontSlot {
        std::shared_ptr<const FontFile> bytes;
        TTF_Font* font = nullptr;
        int size = 0;
        bool tried = false;
    };
    std::array<FontSlot, FontFaceCount> fonts;

    struct TextureEntry {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        float emPixels = 1; // the em size the texture was rendered at
        // The texels that are not wholly transparent: a glyph's bitmap is padded to its
        // advance and the line's height, and the padding paints nothing.
        SDL_Rect ink{0, 0, 0, 0};
        size_t bytes = 0;
        std::list<std::string>::iterator lru;
    };
    std::unordered_map<std::string, TextureEntry> textures;
    std::list<std::string> textureLru;
    size_t textureBytes = 0;

    std::unordered_map<std::string, SDL_Point> measures;

    TextLayoutCache layouts;

    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<int> reaching; // the indices of the triangles a flush hands over

    struct Clip {
        SDL_Rect rect;
        bool empty;
    };
    std::vector<Clip> clips;
    // The top clip within the output: what a draw must touch to be worth handing over.
    SDL_Rect visible{0, 0, 0, 0};
    // The output's pixel size for the frame being drawn.
    int outputW = 0, outputH = 0;
    // The part of the output being repainted (a kept picture's damage), or the whole output.
    SDL_Rect within{0, 0, 0, 0};

    // Measuring: the commands are laid out and triangulated as for drawing, but nothing goes
    // to the renderer; what would have been handed over is gathered as a box instead.
    bool measuring = false;
    float boundX0 = 0, boundY0 = 0, boundX1 = 0, boundY1 = 0;

    // The kept picture (the last frame, see Keep below) and what stood where in it: per
    // command its fingerprint mixed with its clip, and the output pixels it painted, so the
    // next frame repaints only where commands changed.
    struct Record {
        std::vector<uint64_t> keys;
        std::vector<SDL_Rect> boxes; // 0 wide: paints nothing
        // The pixels each command covers in its own colour (OpaqueRects; 0 wide: none), and
        // that colour.
        std::vector<std::array<SDL_Rect, 2>> solids;
        std::vector<uint32_t> solidColours;
        SDL_Color clear{0, 0, 0, 0};
        SDL_Rect area{0, 0, 0, 0};
        int w = 0, h = 0;
    };
    SDL_Texture* kept = nullptr;
    int keptW = 0, keptH = 0;
    bool keptValid = false;   // the kept picture is the one `shown` describes
    bool keptRefused = false; // the renderer makes no render target
    // Where the picture is kept. Many renderers leave the last frame in the window's back
    // buffer after a present (software OpenGL does): there a frame repaints its damage in
    // place and no copy is needed, which under a software rasteriser costs more than a
    // repainted frame saves. Whether it does is tried on the first frames and watched on
    // every frame after: rows of pixels read before the present must still be there when
    // the next frame starts (reading them costs a software rasteriser nothing: it finishes
    // the frame before the present anyway). A renderer that loses them twice in a row keeps
    // the picture in a render target from then on; one without those draws every frame whole.
    enum class Keep { Trying, BackBuffer, Target, Nowhere };
    Keep keep = Keep::Trying;
    // Rows read before the last present, through what changed in it (a buffer that is not
    // the one presented differs there), and what was in them.
    std::vector<int> watchedRows;
    std::vector<uint8_t> watched, found;
    int lostInARow = 0; // frames in a row that found the back buffer changed
    Record shown, next;
    std::vector<SDL_Rect> damage;
    // A box and the place in the list of the command it belongs to.
    struct Placed {
        size_t index;
        SDL_Rect box;
    };
    // This frame's opaque commands and the pixels each is sure to cover (OpaqueRects).
    std::vector<Placed> opaque;
    // The damage, each part with the command it is painted from (FindFirsts).
    std::vector<Placed> parts;

    FrameCost cost;

    // Faulty draw data repeats every frame: each distinct complaint is logged once per drawer.
    std::set<std::string> warned;
    void Warn(const std::string& line) {
        if (warned.size() < 256 && warned.insert(line).second) {
            Log(line);
        }
    }

    Impl(SDL_Renderer* r, FontFiles f) : renderer(r), files(std::move(f)) {
        if (TTF_Init() != 0) {
            LogOnce("ttf-init", std::string("text: SDL_ttf failed to start (") + TTF_GetError() +
                                    "); text and emoji will not be drawn");
        } else {
            ttfReady = true;
        }
    }

    ~Impl() {
        ForgetKept();
        ClearCaches();
        for (auto& slot : fonts) {
            if (slot.font != nullptr) {
                TTF_CloseFont(slot.font);
            }
        }
        if (ttfReady) {
            TTF_Quit();
        }
    }

    void ClearCaches() {
        for (auto& [key, entry] : textures) {
            SDL_DestroyTexture(entry.texture);
        }
        textures.clear();
        textureLru.clear();
        textureBytes = 0;
        layouts.Clear();
        measures.clear();
    }

    // ----- fonts -----------------------------------------------------------------------

    const std::string& PathOf(Face face) const {
        switch (face) {
        case Face::Bold:
            return files.bold;
        case Face::Italic:
            return files.italic;
        case Face::BoldItalic:
            return files.boldItalic;
        case Face::Emoji:
            return files.emoji;
        case Face::Regular:
            break;
        }
        return files.regular;
    }

    TTF_Font* OpenFrom(const std::shared_ptr<const FontFile>& bytes, int px) {
        if (!bytes || bytes->empty()) {
            return nullptr;
        }
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        return rw != nullptr ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    }

    // The face's font at `px` pixels per em (the emoji font only ever at its strike size),
    // or nullptr when it cannot be had. A missing styled face falls back to the regular file
    // with SDL_ttf's synthetic bold or slant.
    TTF_Font* Font(Face face, int px) {
        if (!ttfReady) {
            return nullptr;
        }
        FontSlot& slot = fonts[static_cast<size_t>(face)];
        int openSize = face == Face::Emoji ? EmojiStrikeSize : px;
        if (!slot.tried) {
            slot.tried = true;
            const std::string& path = PathOf(face);
            slot.bytes = FontBytes(path);
            slot.font = OpenFrom(slot.bytes, openSize);
            if (slot.font == nullptr) {
                if (face == Face::Emoji) {
                    LogOnce("font:" + path, "text: cannot open the emoji font '" + path +
                                                "'; emoji will be drawn with the text font "
                                                "(install fonts-noto-color-emoji)");
                } else if (face == Face::Regular) {
                    LogOnce("font:" + path, "text: cannot open the font '" + path +
                                                "'; text will not be drawn (install "
                                                "fonts-dejavu-core)");
                } else {
                    LogOnce("font:" + path, "text: cannot open the font '" + path +
                                                "'; using a slanted or emboldened regular face");
                    slot.bytes = FontBytes(files.regular);
                    slot.font = OpenFrom(slot.bytes, openSize);
                    if (slot.font != nullptr) {
                        int style = TTF_STYLE_NORMAL;
                        style |=
                            face == Face::Bold || face == Face::BoldItalic ? TTF_STYLE_BOLD : 0;
                        style |=
                            face == Face::Italic || face == Face::BoldItalic ? TTF_STYLE_ITALIC : 0;
                        TTF_SetFontStyle(slot.font, style);
                    }
                }
            }
            slot.size = openSize;
        }
        if (slot.font == nullptr) {
            return nullptr;
        }
        if (slot.size != openSize) {
            if (TTF_SetFontSize(slot.font, openSize) != 0) {
                return nullptr;
            }
            slot.size = openSize;
        }
        return slot.font;
    }

    // For coverage questions, which do not depend on size: resizing would flush the glyph
    // cache for nothing.
    TTF_Font* FontAnySize(Face face) {
        const FontSlot& slot = fonts[static_cast<size_t>(face)];
        if (slot.tried) {
            return slot.font;
        }
        return Font(face, 32);
    }

    float EmOf(Face face, int px) const {
        return face == Face::Emoji ? static_cast<float>(EmojiStrikeSize) : static_cast<float>(px);
    }

    // Whether a cluster is drawn with the colour emoji font rather than the text face.
    bool UsesEmojiFont(const Cluster& c) {
        if (c.textSelector || c.base < 0x80) {
            return c.emojiSelector && c.base < 0x80 && EmojiFontHas(c.base);
        }
        if (!EmojiFontHas(c.base)) {
            return false;
        }
        if (c.emojiSelector || c.joined || HasEmojiPresentation(c.base)) {
            return true;
        }
        TTF_Font* text = FontAnySize(Face::Regular);
        return text == nullptr || TTF_GlyphIsProvided32(text, c.base) == 0;
    }

    bool EmojiFontHas(uint32_t cp) {
        TTF_Font* emoji = FontAnySize(Face::Emoji);
        return emoji != nullptr && TTF_GlyphIsProvided32(emoji, cp) != 0;
    }

    // Pixel size of `text` in the face at `px` (the strike size for emoji), cached.
    bool Measure(const std::string& text, Face face, int px, SDL_Point& out) {
        std::string key;
        key.reserve(text.size() + 8);
        key += static_cast<char>('0' + static_cast<int>(face));
        key += std::to_string(px);
        key += '\x1f';
        key += text;
        auto it = measures.find(key);
        if (it != measures.end()) {
            out = it->second;
            return true;
        }
        TTF_Font* font = Font(face, px);
        if (font == nullptr) {
            return false;
        }
        int w = 0, h = 0;
        if (text.empty()) {
            h = TTF_FontHeight(font);
        } else if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) {
            return false;
        }
        if (measures.size() >= MaxCachedMeasures) {
            measures.clear();
        }
        out = {w, h};
        measures.emplace(std::move(key), out);
        return true;
    }

    // ----- textures --------------------------------------------------------------------

    // White text (tinted when drawn) or colour emoji; emoji are rendered from the strike and
    // shrunk to `px` per em when that is smaller (drawn larger, every size is the strike).
    const TextureEntry* TextTexture(const std::string& text, Face face, int px) {
        if (text.empty()) {
            return nullptr;
        }
        if (face == Face::Emoji) {
            px = std::min(px, EmojiStrikeSize);
        }
        std::string key;
        key.reserve(text.size() + 8);
        key += static_cast<char>('0' + static_cast<int>(face));
        key += std::to_string(px);
        key += '\x1f';
        key += text;
        auto it = textures.find(key);
        if (it != textures.end()) {
            textureLru.splice(textureLru.begin(), textureLru, it->second.lru);
            return &it->second;
        }
        TTF_Font* font = Font(face, px);
        if (font == nullptr) {
            return nullptr;
        }
        SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), {255, 255, 255, 255});
        if (surface == nullptr) {
            LogOnce(std::string("render:") + TTF_GetError(),
                    std::string("text: SDL_ttf could not render a string (") + TTF_GetError() +
                        ")");
            return nullptr;
        }
        float em = EmOf(face, px);
        if (face == Face::Emoji && px < EmojiStrikeSize) {
            float f = static_cast<float>(px) / EmojiStrikeSize;
            int w = std::max(1, static_cast<int>(std::lround(surface->w * f)));
            int h = std::max(1, static_cast<int>(std::lround(surface->h * f)));
            SDL_Surface* small = DownscaleArgb(surface, w, h);
            if (small != nullptr) {
                em = EmojiStrikeSize * static_cast<float>(h) / static_cast<float>(surface->h);
                SDL_FreeSurface(surface);
                surface = small;
            }
        }
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
        ++cost.textureUploads;
        TextureEntry entry;
        entry.w = surface->w;
        entry.h = surface->h;
        entry.ink = InkBox(surface);
        SDL_FreeSurface(surface);
        if (texture == nullptr) {
            LogOnce(std::string("texture:") + SDL_GetError(),
                    std::string("text: cannot make a texture (") + SDL_GetError() + ")");
            return nullptr;
        }
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        entry.texture = texture;
        entry.emPixels = em;
        entry.bytes = static_cast<size_t>(entry.w) * entry.h * 4;
        textureLru.push_front(key);
        entry.lru = textureLru.begin();
        textureBytes += entry.bytes;
        auto inserted = textures.emplace(std::move(key), entry).first;
        while (textures.size() > 1 &&
               (textures.size() > MaxCachedTextures || textureBytes > MaxCachedTextureBytes)) {
            auto victim = textures.find(textureLru.back());
            textureBytes -= victim->second.bytes;
            SDL_DestroyTexture(victim->second.texture);
            textures.erase(victim);
            textureLru.pop_back();
        }
        return &inserted->second;
    }

    // ----- batching --------------------------------------------------------------------

    void Bound(float x0, float y0, float x1, float y1) {
        boundX0 = std::min(boundX0, x0);
        boundY0 = std::min(boundY0, y0);
        boundX1 = std::max(boundX1, x1);
        boundY1 = std::max(boundY1, y1);
    }

    void Flush() {
        if (measuring) {
            for (int i : indices) {
                const SDL_FPoint& p = vertices[static_cast<size_t>(i)].position;
                Bound(p.x, p.y, p.x, p.y);
            }
            vertices.clear();
            indices.clear();
            return;
        }
        // Only the triangles that reach the top clip (a part being repainted is a clip too):
        // a triangle wholly outside it paints nothing, but a software rasteriser still sets
        // it up, and a part of the window takes a few of a large circle's hundreds.
        const float vx0 = static_cast<float>(visible.x) - 1.0f;
        const float vy0 = static_cast<float>(visible.y) - 1.0f;
        const float vx1 = static_cast<float>(visible.x + visible.w) + 1.0f;
        const float vy1 = static_cast<float>(visible.y + visible.h) + 1.0f;
        reaching.clear();
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            const SDL_FPoint& a = vertices[static_cast<size_t>(indices[i])].position;
            const SDL_FPoint& b = vertices[static_cast<size_t>(indices[i + 1])].position;
            const SDL_FPoint& c = vertices[static_cast<size_t>(indices[i + 2])].position;
            if (std::max({a.x, b.x, c.x}) < vx0 || std::min({a.x, b.x, c.x}) > vx1 ||
                std::max({a.y, b.y, c.y}) < vy0 || std::min({a.y, b.y, c.y}) > vy1) {
                continue;
            }
            reaching.insert(reaching.end(), {indices[i], indices[i + 1], indices[i + 2]});
            cost.shapePixels +=
                std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5;
        }
        if (!reaching.empty()) {
            SDL_RenderGeometry(renderer, nullptr, vertices.data(),
                               static_cast<int>(vertices.size()), reaching.data(),
                               static_cast<int>(reaching.size()));
            ++cost.drawCalls;
            cost.triangles += static_cast<int>(reaching.size() / 3);
        }
        vertices.clear();
        indices.clear();
    }

    int AddVertex(Vec2 p, SDL_Color c) {
        vertices.push_back({{p.x, p.y}, c, {0, 0}});
        return static_cast<int>(vertices.size()) - 1;
    }

    void EmitFan(const std::vector<Vec2>& pts, SDL_Color c) {
        int first = AddVertex(pts[0], c);
        for (size_t i = 1; i < pts.size(); ++i) {
            AddVertex(pts[i], c);
        }
        for (size_t i = 1; i + 1 < pts.size(); ++i) {
            indices.push_back(first);
            indices.push_back(first + static_cast<int>(i));
            indices.push_back(first + static_cast<int>(i) + 1);
        }
    }

    // Simple (possibly concave) polygons, ear-clipped (engine/render/shapes.hpp).
    void EmitEarClipped(const std::vector<Vec2>& pts, SDL_Color c) {
        int first = static_cast<int>(vertices.size());
        for (Vec2 p : pts) {
            AddVertex(p, c);
        }
        for (int i : TriangulateEarClipping(pts)) {
            indices.push_back(first + i);
        }
    }

    // A convex polygon with a ring one pixel wide straddling each outer edge, fading from the
    // fill colour inside to transparent outside: cheap coverage anti-aliasing.
    void EmitFeathered(std::vector<Vec2> pts, std::vector<uint8_t> feather, SDL_Color c) {
        size_t n = pts.size();
        float area = SignedArea(pts);
        float minX = pts[0].x, maxX = minX, minY = pts[0].y, maxY = minY;
        for (Vec2 p : pts) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        if (std::fabs(area) < 1.0f || maxX - minX < 2.0f || maxY - minY < 2.0f) {
            EmitFan(pts, c);
            return;
        }
        if (area < 0) {
            std::vector<Vec2> rp(n);
            std::vector<uint8_t> rf(n);
            for (size_t k = 0; k < n; ++k) {
                rp[k] = pts[n - 1 - k];
                rf[k] = feather[(2 * n - 2 - k) % n];
            }
            pts.swap(rp);
            feather.swap(rf);
        }
        std::vector<Vec2> normals(n);
        for (size_t i = 0; i < n; ++i) {
            Vec2 d = pts[(i + 1) % n] - pts[i];
            float len = d.Length();
            normals[i] = len > 0 ? Vec2{d.y / len, -d.x / len} : Vec2{0, 0};
        }
        constexpr float Half = 0.5f;
        constexpr float MiterLimit = 2.0f;
        auto offset = [&](Vec2 n1, Vec2 n2, float o1, float o2) {
            float det = n1.x * n2.y - n1.y * n2.x;
            Vec2 u;
            if (std::fabs(det) < 1e-3f) {
                Vec2 m = n1 + n2;
                float len = m.Length();
                u = len > 0 ? m * ((o1 + o2) * 0.5f / len) : Vec2{0, 0};
            } else {
                u = {(o1 * n2.y - n1.y * o2) / det, (n1.x * o2 - o1 * n2.x) / det};
            }
            float len = u.Length();
            if (len > MiterLimit) {
                u = u * (MiterLimit / len);
            }
            return u;
        };
        std::vector<Vec2> inner(n), outer(n);
        for (size_t i = 0; i < n; ++i) {
            size_t prev = (i + n - 1) % n;
            float op = feather[prev] ? Half : 0.0f, on = feather[i] ? Half : 0.0f;
            outer[i] = pts[i] + offset(normals[prev], normals[i], op, on);
            inner[i] = pts[i] + offset(normals[prev], normals[i], -op, -on);
        }
        EmitFan(inner, c);
        SDL_Color clear{c.r, c.g, c.b, 0};
        for (size_t i = 0; i < n; ++i) {
            size_t j = (i + 1) % n;
            SDL_Color edge = feather[i] ? clear : c;
            int a = AddVertex(inner[i], c);
            int b = AddVertex(inner[j], c);
            int d = AddVertex(outer[j], edge);
            int e = AddVertex(outer[i], edge);
            indices.insert(indices.end(), {a, b, d, a, d, e});
        }
    }

    // ----- commands --------------------------------------------------------------------

    // Whether a screen box (with the one-pixel feather ring around it) reaches a pixel of
    // the top clip inside the output. Panels parked off-screen until they slide in are not
    // worth a triangle.
    // The ring reaches past a sharp corner by up to the mitre limit (EmitFeathered).
    bool Reaches(float minX, float minY, float maxX, float maxY) const {
        constexpr float Ring = 2.0f;
        return maxX + Ring > static_cast<float>(visible.x) &&
               minX - Ring < static_cast<float>(visible.x + visible.w) &&
               maxY + Ring > static_cast<float>(visible.y) &&
               minY - Ring < static_cast<float>(visible.y + visible.h);
    }

    void UpdateVisible() {
        const Clip& top = clips.back();
        visible = {0, 0, 0, 0};
        if (!top.empty && SDL_IntersectRect(&top.rect, &within, &visible) == SDL_FALSE) {
            visible = {0, 0, 0, 0};
        }
    }

    Path Outline(const DrawCmd& cmd, const DrawList& list, float pixelScale, bool& convex) {
        std::string problem;
        Path path = ShapeOutline(cmd, list.points, pixelScale, convex, problem);
        if (!problem.empty()) {
            Warn(problem);
        }
        return path;
    }

    void DrawShape(const DrawCmd& cmd, const DrawList& list, const Affine& toScreen) {
        if (cmd.color.a <= 0.0f) {
            return;
        }
        float pixelScale = std::sqrt(std::fabs(toScreen.a * toScreen.d - toScreen.b * toScreen.c));
        bool convex = true;
        Path outline = Outline(cmd, list, pixelScale, convex);
        if (outline.Size() < 3) {
            return;
        }
        SDL_Color color = ToSdl(cmd.color);
        for (const Path& piece : ApplyFill(outline, cmd)) {
            std::vector<Vec2> pts;
            std::vector<uint8_t> feather;
            pts.reserve(piece.Size());
            for (size_t i = 0; i < piece.Size(); ++i) {
                Vec2 p = toScreen.Apply(piece.points[i]);
                if (!pts.empty() && std::fabs(p.x - pts.back().x) < 1e-3f &&
                    std::fabs(p.y - pts.back().y) < 1e-3f) {
                    feather.back() = piece.feather[i]; // the longer edge carries on from here
                    continue;
                }
                pts.push_back(p);
                feather.push_back(piece.feather[i]);
            }
            while (pts.size() > 1 && std::fabs(pts.front().x - pts.back().x) < 1e-3f &&
                   std::fabs(pts.front().y - pts.back().y) < 1e-3f) {
                pts.pop_back();
                feather.pop_back();
            }
            if (pts.size() < 3) {
                continue;
            }
            float minX = pts[0].x, maxX = minX, minY = pts[0].y, maxY = minY;
            for (Vec2 p : pts) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
            if (!Reaches(minX, minY, maxX, maxY)) {
                continue;
            }
            if (!convex) {
                EmitEarClipped(pts, color);
            } else if (antiAliasing) {
                EmitFeathered(std::move(pts), std::move(feather), color);
            } else {
                EmitFan(pts, color);
            }
        }
    }

    // Draws a texture into a local rectangle under a rotation-and-scale transform (skew is
    // not representable with SDL_RenderCopyEx and is dropped).
    void DrawTexture(const TextureEntry& tex, float x, float y, float w, float h,
                     const Affine& toScreen, SDL_Color tint) {
        Vec2 centre = toScreen.Apply({x + w * 0.5f, y + h * 0.5f});
        float sx = toScreen.ScaleX(), sy = toScreen.ScaleY();
        float dw = w * sx, dh = h * sy;
        if (dw < 0.25f || dh < 0.25f) {
            return;
        }
        // Turned any way, the copy stays within half its diagonal of its centre.
        float reach = 0.5f * std::sqrt(dw * dw + dh * dh);
        if (!Reaches(centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach)) {
            return;
        }
        Flush();
        SDL_FRect dst{centre.x - dw * 0.5f, centre.y - dh * 0.5f, dw, dh};
        float angle = toScreen.RotationDegrees();
        bool mirrored = toScreen.a * toScreen.d - toScreen.b * toScreen.c < 0;
        bool upright = std::fabs(angle) < 0.01f && !mirrored;
        // Text rendered at its drawn size stays crisp only on whole pixels.
        if (upright && std::fabs(dw - tex.w) < 0.5f && std::fabs(dh - tex.h) < 0.5f) {
            dst = {std::round(dst.x), std::round(dst.y), static_cast<float>(tex.w),
                   static_cast<float>(tex.h)};
        }
        if (measuring) {
            if (tex.ink.w <= 0 || tex.ink.h <= 0 || tex.w <= 0 || tex.h <= 0) {
                return; // paints nothing
            }
            // The texels with ink, and the one beside them that a linear filter still blends
            // in, where the copy puts them (flipped, then turned about the copy's centre as
            // SDL turns it: clockwise on the screen).
            const float u0 = static_cast<float>(std::max(tex.ink.x - 1, 0));
            const float u1 = static_cast<float>(std::min(tex.ink.x + tex.ink.w + 1, tex.w));
            float v0 = static_cast<float>(std::max(tex.ink.y - 1, 0));
            float v1 = static_cast<float>(std::min(tex.ink.y + tex.ink.h + 1, tex.h));
            if (mirrored) {
                const float flipped0 = static_cast<float>(tex.h) - v1;
                v1 = static_cast<float>(tex.h) - v0;
                v0 = flipped0;
            }
            const float kx = dst.w / static_cast<float>(tex.w);
            const float ky = dst.h / static_cast<float>(tex.h);
            const float lx0 = dst.x + u0 * kx, lx1 = dst.x + u1 * kx;
            const float ly0 = dst.y + v0 * ky, ly1 = dst.y + v1 * ky;
            if (upright) {
                Bound(lx0, ly0, lx1, ly1);
            } else {
                const float turn = angle * static_cast<float>(M_PI / 180.0);
                const float cs = std::cos(turn), sn = std::sin(turn);
                const float cx = dst.x + dst.w * 0.5f, cy = dst.y + dst.h * 0.5f;
                for (float lx : {lx0, lx1}) {
                    for (float ly : {ly0, ly1}) {
                        const float dx = lx - cx, dy = ly - cy;
                        const float px = cx + dx * cs - dy * sn, py = cy + dx * sn + dy * cs;
                        Bound(px, py, px, py);
                    }
                }
            }
            return;
        }
        ++cost.drawCalls;
        SDL_SetTextureColorMod(tex.texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(tex.texture, tint.a);
        if (upright) {
            SDL_RenderCopyF(renderer, tex.texture, nullptr, &dst);
        } else {
            SDL_RenderCopyExF(renderer, tex.texture, nullptr, &dst, angle, nullptr,
                              mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        }
    }

    // ----- measuring for the shared layout (engine/render/text_layout.hpp) --------------

    bool Width(std::string_view text, Face face, float size, float pixelsPerUnit,
               float& width) override {
        int px = FontPixelBucket(size * pixelsPerUnit);
        SDL_Point extent{0, 0};
        if (!Measure(std::string(text), face, px, extent)) {
            return false;
        }
        width = static_cast<float>(extent.x) * size / EmOf(face, px);
        return true;
    }

    bool Metrics(Face face, float size, float pixelsPerUnit, FontMetrics& out) override {
        int px = FontPixelBucket(size * pixelsPerUnit);
        TTF_Font* font = Font(face, px);
        if (font == nullptr) {
            return false;
        }
        float k = size / EmOf(face, px);
        out.ascent = static_cast<float>(TTF_FontAscent(font)) * k;
        out.descent = static_cast<float>(-TTF_FontDescent(font)) * k;
        out.lineHeight = static_cast<float>(TTF_FontLineSkip(font)) * k;
        return true;
    }

    bool UsesEmojiFace(const Cluster& c) override { return UsesEmojiFont(c); }

    void DrawText(const DrawCmd& cmd, const Affine& toScreen) {
        if (cmd.text == nullptr || cmd.text->empty() || cmd.color.a <= 0.0f) {
            return;
        }
        float pixelsPerLocal = toScreen.ScaleY();
        if (!(pixelsPerLocal > 0) || !(cmd.fontSize > 0)) {
            return;
        }
        std::vector<std::string> warnings;
        const TextLayout& layout = layouts.Get(TextBox::Of(cmd, pixelsPerLocal), *this, warnings);
        for (const std::string& w : warnings) {
            Warn(w);
        }
        for (const TextRun& run : layout.runs) {
            const TextureEntry* tex = TextTexture(run.text, run.face, run.pixels);
            if (tex == nullptr) {
                continue;
            }
            Color c = cmd.color;
            if (run.style.hasColor) {
                const Color& own = run.style.color;
                c = {own.r, own.g, own.b, cmd.color.a * own.a};
            }
            SDL_Color tint = ToSdl(c);
            if (run.face == Face::Emoji) {
                tint.r = tint.g = tint.b = 255; // emoji keep their own colours
            }
            float k = run.style.size / tex->emPixels;
            DrawTexture(*tex, run.x, run.top, static_cast<float>(tex->w) * k,
                        static_cast<float>(tex->h) * k, toScreen, tint);
        }
    }

    void DrawGlyph(const DrawCmd& cmd, const Affine& toScreen) {
        if (cmd.text == nullptr || cmd.text->empty() || cmd.color.a <= 0.0f) {
            return;
        }
        float boxW = cmd.size.x * toScreen.ScaleX(), boxH = cmd.size.y * toScreen.ScaleY();
        if (!(boxW >= 0.5f) || !(boxH >= 0.5f)) {
            return;
        }
        std::vector<Cluster> clusters = SplitClusters(*cmd.text);
        Face face = !clusters.empty() && UsesEmojiFont(clusters[0])
                        ? Face::Emoji
                        : TextFace(cmd.bold, cmd.italic);
        int px = face == Face::Emoji ? EmojiStrikeSize : FontPixelBucket(boxH / 1.17f);
        SDL_Point natural{0, 0};
        if (!Measure(*cmd.text, face, px, natural) || natural.x <= 0 || natural.y <= 0) {
            return;
        }
        float fit = std::min(boxW / natural.x, boxH / natural.y);
        int target = FontPixelBucket(EmOf(face, px) * fit);
        const TextureEntry* tex = TextTexture(*cmd.text, face, target);
        if (tex == nullptr || tex->w <= 0 || tex->h <= 0) {
            return;
        }
        float k = std::min(cmd.size.x / tex->w, cmd.size.y / tex->h);
        float w = tex->w * k, h = tex->h * k;
        DrawTexture(*tex, (cmd.size.x - w) * 0.5f, (cmd.size.y - h) * 0.5f, w, h, toScreen,
                    ToSdl(cmd.color));
    }

    // ----- clipping --------------------------------------------------------------------

    void ApplyClip() {
        const Clip& top = clips.back();
        if (!top.empty && !measuring) {
            SDL_RenderSetClipRect(renderer, &top.rect);
        }
        UpdateVisible();
    }

    void PushClip(const DrawCmd& cmd, const Affine& toScreen) {
        Flush();
        const Vec2 corners[4] = {
            {0, 0}, {cmd.size.x, 0}, {cmd.size.x, cmd.size.y}, {0, cmd.size.y}};
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (Vec2 c : corners) {
            Vec2 p = toScreen.Apply(c);
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        const Clip& outer = clips.back();
        int x0 = std::max(static_cast<int>(std::floor(minX)), outer.rect.x);
        int y0 = std::max(static_cast<int>(std::floor(minY)), outer.rect.y);
        int x1 = std::min(static_cast<int>(std::ceil(maxX)), outer.rect.x + outer.rect.w);
        int y1 = std::min(static_cast<int>(std::ceil(maxY)), outer.rect.y + outer.rect.h);
        Clip clip{{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)}, false};
        // Older SDL 2 releases read an empty clip rectangle as "no clipping", so emptiness is
        // tracked here and the commands under it are skipped.
        clip.empty = outer.empty || clip.rect.w <= 0 || clip.rect.h <= 0;
        clips.push_back(clip);
        ApplyClip();
    }

    void PopClip() {
        Flush();
        if (clips.size() <= 1) {
            Warn("draw: PopClip without a matching PushClip; ignored");
            return;
        }
        clips.pop_back();
        ApplyClip();
    }

    // One command, drawn (or measured) under the top clip.
    void Command(const DrawCmd& cmd, const DrawList& list, const Affine& toScreen) {
        switch (cmd.kind) {
        case DrawCmd::Kind::Shape:
            DrawShape(cmd, list, toScreen);
            break;
        case DrawCmd::Kind::Text:
            DrawText(cmd, toScreen);
            break;
        case DrawCmd::Kind::Glyph:
            DrawGlyph(cmd, toScreen);
            break;
        default:
            break;
        }
    }

    void BeginClips(const DrawList& list, const Letterbox& box) {
        SDL_Rect all = AreaRect(list.area, box);
        SDL_Rect clip{0, 0, 0, 0};
        bool empty = SDL_IntersectRect(&all, &within, &clip) == SDL_FALSE;
        clips.clear();
        clips.push_back({empty ? SDL_Rect{0, 0, 0, 0} : clip, empty});
        ApplyClip();
    }

    // The commands mapped through `box`, clipped to the list's area and to `part` of the
    // output. With `boxes` (where each command paints, from Survey) a command that paints
    // nothing in `part` is not even laid out.
    void Draw(const DrawList& list, const Letterbox& box, const SDL_Rect& part,
              const std::vector<SDL_Rect>* boxes, size_t first = 0) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        Affine screen{box.scale, 0, 0, box.scale, box.offsetX, box.offsetY};
        within = part;
        BeginClips(list, box);
        for (size_t i = 0; i < list.cmds.size(); ++i) {
            const DrawCmd& cmd = list.cmds[i];
            Affine toScreen = screen * cmd.transform;
            switch (cmd.kind) {
            case DrawCmd::Kind::PushClip:
                PushClip(cmd, toScreen);
                continue;
            case DrawCmd::Kind::PopClip:
                PopClip();
                continue;
            default:
                break;
            }
            if (clips.back().empty) {
                continue;
            }
            if (i < first ||
                (boxes != nullptr && (i >= boxes->size() || !Overlap((*boxes)[i], part)))) {
                continue;
            }
            Command(cmd, list, toScreen);
        }
        Flush();
        clips.clear();
        SDL_RenderSetClipRect(renderer, nullptr);
    }

    void Draw(const DrawList& list, const Letterbox& box) {
        if (SDL_GetRendererOutputSize(renderer, &outputW, &outputH) != 0) {
            outputW = outputH = 0;
        }
        Draw(list, box, {0, 0, outputW, outputH}, nullptr);
    }

    static bool Overlap(const SDL_Rect& a, const SDL_Rect& b) {
        return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w &&
               a.y < b.y + b.h && b.y < a.y + a.h;
    }

    // Black, the list's area in its clear colour, then the commands: the whole output.
    void PaintWhole(const DrawList& list, int w, int h) {
        SDL_Renderer* r = renderer;
        outputW = w;
        outputH = h;
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        Letterbox box =
            Letterbox::Fit(static_cast<float>(std::max(w, 1)), static_cast<float>(std::max(h, 1)));
        SDL_Color clear = ToSdl(list.clearColor);
        SDL_Rect area = AreaRect(list.area, box);
        SDL_Rect output{0, 0, w, h};
        if (SDL_IntersectRect(&area, &output, &area) == SDL_FALSE) {
            area = {0, 0, 0, 0};
        }
        ++cost.drawCalls;
        ++cost.clears;
        cost.repaintedPixels += static_cast<double>(std::max(w, 0)) * std::max(h, 0);
        ++cost.repaintedParts;
        if (w > 0 && h > 0 && area.x == 0 && area.y == 0 && area.w == w && area.h == h) {
            // The list covers the whole output (its margins included): one clear in its colour
            // instead of black under a fill of every pixel.
            SDL_SetRenderDrawColor(r, clear.r, clear.g, clear.b, clear.a);
            SDL_RenderClear(r);
        } else {
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderClear(r);
            if (w <= 0 || h <= 0) {
                return;
            }
            SDL_SetRenderDrawColor(r, clear.r, clear.g, clear.b, clear.a);
            SDL_RenderFillRect(r, &area);
            ++cost.drawCalls;
            cost.fillPixels += static_cast<double>(area.w) * area.h;
        }
        Draw(list, box, output, nullptr);
    }

    // ----- the kept picture ------------------------------------------------------------

    void ForgetKept() {
        if (kept != nullptr) {
            SDL_DestroyTexture(kept);
            kept = nullptr;
        }
        keptW = keptH = 0;
        keptValid = false;
        shown = {};
    }

    // A render target of w x h, made when there is none of that size. False when the renderer
    // will not make one (then it is not asked again).
    bool KeepTarget(int w, int h) {
        if (keptRefused) {
            return false;
        }
        if (kept != nullptr && keptW == w && keptH == h) {
            return true;
        }
        ForgetKept();
        if (SDL_RenderTargetSupported(renderer) == SDL_FALSE) {
            keptRefused = true;
            LogOnce("kept-target", "window: this renderer cannot draw into a texture; every "
                                   "frame is drawn whole");
            return false;
        }
        kept =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (kept == nullptr) {
            keptRefused = true;
            LogOnce("kept-target", std::string("window: cannot keep the picture in a texture (") +
                                       SDL_GetError() + "); every frame is drawn whole");
            return false;
        }
        // Copied one to one with no blending: the cheapest way a rasteriser can move pixels.
        SDL_SetTextureBlendMode(kept, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(kept, SDL_ScaleModeNearest);
        keptW = w;
        keptH = h;
        return true;
    }

    static double AreaOf(const SDL_Rect& r) {
        return r.w > 0 && r.h > 0 ? static_cast<double>(r.w) * r.h : 0.0;
    }

    // The pixels the box around two boxes takes that neither holds.
    static double Waste(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& both) {
        SDL_Rect common{0, 0, 0, 0};
        SDL_UnionRect(&a, &b, &both);
        double shared = SDL_IntersectRect(&a, &b, &common) == SDL_TRUE ? AreaOf(common) : 0;
        return AreaOf(both) - AreaOf(a) - AreaOf(b) + shared;
    }

    // Adds a box to the damage, joined with the parts it takes few pixels to join it to.
    void Absorb(SDL_Rect d) {
        constexpr double Slack = 32.0 * 32.0;
        for (size_t k = 0; k < damage.size();) {
            SDL_Rect both{0, 0, 0, 0};
            const double waste = Waste(d, damage[k], both);
            if (waste <= std::max(Slack, 0.125 * AreaOf(both))) {
                d = both;
                damage.erase(damage.begin() + static_cast<std::ptrdiff_t>(k));
                k = 0;
            } else {
                ++k;
            }
        }
        damage.push_back(d);
    }

    // Adds a box to the damage. Two parts are joined when the box around both takes few pixels
    // that neither holds (one part repainted costs less than two that meet), but not around
    // a hole: the pieces of a box left beside a panel that hides the rest stay apart. Past a
    // dozen parts, the two that waste the fewest pixels together are joined, until there
    // are a dozen again.
    void Damaged(const SDL_Rect& box) {
        if (box.w <= 0 || box.h <= 0) {
            return;
        }
        constexpr size_t MostParts = 12;
        Absorb(box);
        while (damage.size() > MostParts) {
            size_t a = 0, b = 1;
            double least = -1;
            for (size_t i = 0; i < damage.size(); ++i) {
                for (size_t j = i + 1; j < damage.size(); ++j) {
                    SDL_Rect both{0, 0, 0, 0};
                    const double waste = Waste(damage[i], damage[j], both);
                    if (least < 0 || waste < least) {
                        least = waste;
                        a = i;
                        b = j;
                    }
                }
            }
            SDL_Rect both{0, 0, 0, 0};
            Waste(damage[a], damage[b], both);
            damage.erase(damage.begin() + static_cast<std::ptrdiff_t>(b));
            damage.erase(damage.begin() + static_cast<std::ptrdiff_t>(a));
            Absorb(both);
        }
    }

    // The output pixels a shape is sure to cover with its own colour, whatever was under it,
    // as up to two boxes: an opaque, uncut rectangle upright on the screen (or turned half way
    // round), less its feathered edge; of a rounded one, the cross its corners leave (the
    // band between its straight left and right edges and the one between its top and
    // bottom); the square inside an opaque circle; always inside its clip. Empty (0 wide)
    // for everything else.
    using Solid = std::array<SDL_Rect, 2>;
    Solid OpaqueRects(const DrawCmd& cmd, const Affine& toScreen) const {
        Solid none{SDL_Rect{0, 0, 0, 0}, SDL_Rect{0, 0, 0, 0}};
        if (cmd.kind != DrawCmd::Kind::Shape || ToByte(cmd.color.a) != 255 ||
            cmd.fill != FillMethod::None || cmd.shape == Shape::Polygon) {
            return none;
        }
        const float sx = std::fabs(toScreen.a), sy = std::fabs(toScreen.d);
        // Turned by a multiple of a half turn, which leaves a sine of a few 1e-8.
        if (!(sx > 0) || !(sy > 0) || std::fabs(toScreen.b) > 1e-5f * sx ||
            std::fabs(toScreen.c) > 1e-5f * sy) {
            return none;
        }
        Vec2 p0 = toScreen.Apply({0, 0}), p1 = toScreen.Apply({cmd.size.x, cmd.size.y});
        const float x0 = std::min(p0.x, p1.x), x1 = std::max(p0.x, p1.x);
        const float y0 = std::min(p0.y, p1.y), y1 = std::max(p0.y, p1.y);
        // The feathered edge is not opaque, nor what a skew of 1e-5 moves (a tenth of a pixel
        // across any screen).
        auto inset = [&](float insetX, float insetY) {
            const float ax = x0 + insetX, bx = x1 - insetX, ay = y0 + insetY, by = y1 - insetY;
            SDL_Rect out{0, 0, 0, 0};
            if (!(bx > ax) || !(by > ay) || !(std::fabs(ax) < 1e6f) || !(std::fabs(bx) < 1e6f) ||
                !(std::fabs(ay) < 1e6f) || !(std::fabs(by) < 1e6f)) {
                return out;
            }
            int ix0 = static_cast<int>(std::ceil(ax)), iy0 = static_cast<int>(std::ceil(ay));
            int ix1 = static_cast<int>(std::floor(bx)), iy1 = static_cast<int>(std::floor(by));
            SDL_Rect r{ix0, iy0, ix1 - ix0, iy1 - iy0};
            if (r.w <= 0 || r.h <= 0 || SDL_IntersectRect(&r, &visible, &out) == SDL_FALSE) {
                return SDL_Rect{0, 0, 0, 0};
            }
            return out;
        };
        if (cmd.shape == Shape::RoundedRect) {
            // The corners' arcs, as the outline clamps them, scaled the more of the two ways.
            const float r = std::clamp(std::min({cmd.radius, cmd.size.x * 0.5f, cmd.size.y * 0.5f}),
                                       0.0f, 1e6f) *
                            std::max(sx, sy);
            Solid both{inset(1.0f, 1.0f + r), inset(1.0f + r, 1.0f)};
            if (both[0].w <= 0) {
                std::swap(both[0], both[1]);
            }
            return both;
        }
        if (cmd.shape == Shape::Circle) {
            // The polygon on the ellipse runs inside it by a little more than its chords' sag.
            float rx = (x1 - x0) * 0.5f, ry = (y1 - y0) * 0.5f;
            return {
                inset(1.0f + rx * (1.0f - 0.7071f + 0.02f), 1.0f + ry * (1.0f - 0.7071f + 0.02f)),
                SDL_Rect{0, 0, 0, 0}};
        }
        return {inset(1.0f, 1.0f), SDL_Rect{0, 0, 0, 0}};
    }

    // `box` less `hole`, as up to four boxes, into `out`.
    static void Subtract(const SDL_Rect& box, const SDL_Rect& hole, std::vector<SDL_Rect>& out) {
        SDL_Rect common{0, 0, 0, 0};
        if (SDL_IntersectRect(&box, &hole, &common) == SDL_FALSE) {
            out.push_back(box);
            return;
        }
        const int bx1 = box.x + box.w, by1 = box.y + box.h;
        const int cx1 = common.x + common.w, cy1 = common.y + common.h;
        if (common.y > box.y) {
            out.push_back({box.x, box.y, box.w, common.y - box.y});
        }
        if (cy1 < by1) {
            out.push_back({box.x, cy1, box.w, by1 - cy1});
        }
        if (common.x > box.x) {
            out.push_back({box.x, common.y, common.x - box.x, common.h});
        }
        if (cx1 < bx1) {
            out.push_back({cx1, common.y, bx1 - cx1, common.h});
        }
    }

    static uint64_t ClipKey(const Clip& c) {
        uint64_t k = 0x9E3779B97F4A7C15ULL;
        for (int v : {c.rect.x, c.rect.y, c.rect.w, c.rect.h, c.empty ? 1 : 0}) {
            k ^= static_cast<uint64_t>(static_cast<uint32_t>(v)) + 0x7F4A7C159E3779B9ULL +
                 (k << 6) + (k >> 2);
        }
        return k | 1;
    }

    static uint32_t PackedColour(const DrawCmd& cmd) {
        const SDL_Color c = ToSdl(cmd.color);
        return (uint32_t{c.r} << 24) | (uint32_t{c.g} << 16) | (uint32_t{c.b} << 8) | c.a;
    }

    // Where each command of the list paints and what it is, into `next`; against `shown`
    // (unless the whole output is repainted anyway), the damage: where a command differs
    // from the one at its place last time, both where it paints now and where it painted.
    // Not where a command that changed (moved, say) covers the same pixels in the same
    // colour in both frames: there only what lies over it can have changed.
    void Survey(const DrawList& list, const Letterbox& box, bool whole) {
        const size_t n = list.cmds.size();
        next.keys.assign(n, 0);
        next.boxes.assign(n, SDL_Rect{0, 0, 0, 0});
        next.solids.assign(n, Solid{SDL_Rect{0, 0, 0, 0}, SDL_Rect{0, 0, 0, 0}});
        next.solidColours.assign(n, 0);
        damage.clear();
        Affine screen{box.scale, 0, 0, box.scale, box.offsetX, box.offsetY};
        measuring = true;
        within = {0, 0, outputW, outputH};
        BeginClips(list, box);
        uint64_t clipKey = 0;
        const size_t before = whole ? 0 : shown.keys.size();
        // What changed, by the place in the list of the command that changed it, and the
        // commands that stood still and hide what is under them.
        std::vector<Placed> changed, covers;
        opaque.clear();
        for (size_t i = 0; i < n; ++i) {
            const DrawCmd& cmd = list.cmds[i];
            Affine toScreen = screen * cmd.transform;
            if (cmd.kind == DrawCmd::Kind::PushClip || cmd.kind == DrawCmd::Kind::PopClip) {
                if (cmd.kind == DrawCmd::Kind::PushClip) {
                    PushClip(cmd, toScreen);
                } else {
                    PopClip();
                }
                clipKey = clips.size() > 1 ? ClipKey(clips.back()) : 0;
                next.keys[i] = clipKey | 1;
                continue;
            }
            // The same command in the same clip paints the same pixels.
            const uint64_t key = Fingerprint(cmd, list.points) ^ (clipKey * 0xBF58476D1CE4E5B9ULL);
            next.keys[i] = key;
            const Solid solid = clips.back().empty
                                    ? Solid{SDL_Rect{0, 0, 0, 0}, SDL_Rect{0, 0, 0, 0}}
                                    : OpaqueRects(cmd, toScreen);
            next.solids[i] = solid;
            next.solidColours[i] = PackedColour(cmd);
            for (const SDL_Rect& cover : solid) {
                if (cover.w > 0) {
                    opaque.push_back({i, cover});
                }
            }
            if (i < before && shown.keys[i] == key) {
                next.boxes[i] = shown.boxes[i];
                for (const SDL_Rect& cover : solid) {
                    if (cover.w > 0) {
                        covers.push_back({i, cover});
                    }
                }
                continue;
            }
            if (i < before && i < shown.solids.size() &&
                shown.solidColours[i] == next.solidColours[i]) {
                // Moved, but in its colour over what it covered in both frames.
                for (const SDL_Rect& now : solid) {
                    for (const SDL_Rect& then : shown.solids[i]) {
                        SDL_Rect both{0, 0, 0, 0};
                        if (now.w > 0 && then.w > 0 &&
                            SDL_IntersectRect(&now, &then, &both) == SDL_TRUE) {
                            covers.push_back({i, both});
                        }
                    }
                }
            }
            if (!clips.back().empty) {
                boundX0 = boundY0 = 1e30f;
                boundX1 = boundY1 = -1e30f;
                Command(cmd, list, toScreen);
                Flush();
                if (boundX0 <= boundX1 && boundY0 <= boundY1) {
                    // A pixel a rasteriser touches lies within a pixel of the geometry.
                    int x0 = static_cast<int>(std::floor(boundX0)) - 1;
                    int y0 = static_cast<int>(std::floor(boundY0)) - 1;
                    int x1 = static_cast<int>(std::ceil(boundX1)) + 1;
                    int y1 = static_cast<int>(std::ceil(boundY1)) + 1;
                    SDL_Rect painted{x0, y0, x1 - x0, y1 - y0};
                    if (SDL_IntersectRect(&painted, &visible, &next.boxes[i]) == SDL_FALSE) {
                        next.boxes[i] = {0, 0, 0, 0};
                    }
                }
            }
            if (!whole && next.boxes[i].w > 0) {
                changed.push_back({i, next.boxes[i]});
            }
        }
        for (size_t j = 0; j < before; ++j) {
            if ((j >= n || next.keys[j] != shown.keys[j]) && shown.boxes[j].w > 0) {
                changed.push_back({j, shown.boxes[j]});
            }
        }
        measuring = false;
        clips.clear();
        // A change under a command that covers it in the same colour, in this frame as in the
        // last, does not show, nor does that command's own change there: only what lies
        // beside such covers is damaged.
        std::vector<SDL_Rect> pieces, rest;
        for (const Placed& c : changed) {
            pieces.assign(1, c.box);
            for (const Placed& cover : covers) {
                if (cover.index < c.index) {
                    continue;
                }
                rest.clear();
                for (const SDL_Rect& piece : pieces) {
                    Subtract(piece, cover.box, rest);
                }
                pieces.swap(rest);
                if (pieces.empty()) {
                    break;
                }
            }
            for (const SDL_Rect& piece : pieces) {
                Damaged(piece);
            }
        }
    }

    // Repaints one part of the kept picture as a whole frame would paint it there.
    // The parts of the damage, each with the last command that paints all of it opaquely
    // (what lies under it cannot show there and is not painted; NoCover: none, painted from
    // the clear colour up). Parts are not cut further along the edges of such commands: under a
    // software rasteriser every part costs a pass over the list, more than it saves.
    static constexpr size_t NoCover = static_cast<size_t>(-1);
    void FindFirsts() {
        parts.clear();
        for (const SDL_Rect& d : damage) {
            size_t first = NoCover;
            for (size_t k = opaque.size(); k-- > 0;) {
                SDL_Rect common{0, 0, 0, 0};
                if (SDL_IntersectRect(&d, &opaque[k].box, &common) == SDL_TRUE &&
                    SDL_RectEquals(&common, &d)) {
                    first = opaque[k].index;
                    break;
                }
            }
            parts.push_back({first, d});
        }
    }

    void PaintPart(const DrawList& list, const Letterbox& box, const SDL_Rect& part, size_t first,
                   const SDL_Rect& area, SDL_Color clear) {
        SDL_Renderer* r = renderer;
        SDL_RenderSetClipRect(r, &part);
        cost.repaintedPixels += static_cast<double>(part.w) * part.h;
        ++cost.repaintedParts;
        if (first != NoCover) {
            Draw(list, box, part, &next.boxes, first);
            return;
        }
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_Rect inArea{0, 0, 0, 0};
        bool touchesArea = SDL_IntersectRect(&part, &area, &inArea) == SDL_TRUE;
        if (!touchesArea || !SDL_RectEquals(&inArea, &part)) {
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderFillRect(r, &part);
            ++cost.drawCalls;
            cost.fillPixels += static_cast<double>(part.w) * part.h;
        }
        if (touchesArea) {
            SDL_SetRenderDrawColor(r, clear.r, clear.g, clear.b, clear.a);
            SDL_RenderFillRect(r, &inArea);
            ++cost.drawCalls;
            cost.fillPixels += static_cast<double>(inArea.w) * inArea.h;
        }
        Draw(list, box, part, &next.boxes);
    }

    bool ReadRow(int y, std::vector<uint8_t>& into) {
        into.assign(static_cast<size_t>(outputW) * 4, 0);
        SDL_Rect row{0, y, outputW, 1};
        return SDL_RenderReadPixels(renderer, &row, SDL_PIXELFORMAT_ARGB8888, into.data(),
                                    outputW * 4) == 0;
    }

    // Whether the back buffer still holds the rows read before the last present.
    bool BackBufferKept() {
        if (watchedRows.empty()) {
            return false;
        }
        found.clear();
        std::vector<uint8_t> row;
        for (int y : watchedRows) {
            if (y < 0 || y >= outputH || !ReadRow(y, row)) {
                return false;
            }
            found.insert(found.end(), row.begin(), row.end());
        }
        return found == watched;
    }

    void Watch(bool whole) {
        watchedRows.clear();
        if (whole || damage.empty()) {
            // A new buffer holds nothing like a drawn frame anywhere: any row tells.
            watchedRows.push_back(outputH / 2);
        } else {
            for (size_t k = 0; k < damage.size() && k < 4; ++k) {
                watchedRows.push_back(std::clamp(damage[k].y + damage[k].h / 2, 0, outputH - 1));
            }
        }
        watched.clear();
        std::vector<uint8_t> row;
        for (int y : watchedRows) {
            if (!ReadRow(y, row)) {
                watchedRows.clear();
                return;
            }
            watched.insert(watched.end(), row.begin(), row.end());
        }
    }

    void TakeTarget() {
        keep = KeepTarget(outputW, outputH) ? Keep::Target : Keep::Nowhere;
        if (keep == Keep::Nowhere) {
            LogOnce("kept-nowhere", "window: the picture cannot be kept between frames; every "
                                    "frame is drawn whole");
        }
    }

    bool DrawKept(const DrawList& list, int w, int h) {
        cost = {};
        if (w <= 0 || h <= 0 || keep == Keep::Nowhere) {
            return false;
        }
        const bool sameSize = keptValid && shown.w == w && shown.h == h;
        outputW = w;
        outputH = h;
        SDL_RenderSetClipRect(renderer, nullptr);
        if (keep == Keep::Trying || keep == Keep::BackBuffer) {
            if (sameSize && !BackBufferKept()) {
                // Once (a window just resized takes a new buffer) the frame is painted whole;
                // twice in a row, the back buffer is not one to keep a picture in.
                keptValid = false;
                if (++lostInARow >= 2) {
                    if (keep == Keep::BackBuffer) {
                        Log("window: the back buffer does not keep the last frame; the picture "
                            "is kept in a texture from now on");
                    }
                    TakeTarget();
                    if (keep == Keep::Nowhere) {
                        return false;
                    }
                }
            } else if (sameSize) {
                lostInARow = 0;
                keep = Keep::BackBuffer;
            }
        } else if (!KeepTarget(w, h)) {
            keep = Keep::Nowhere;
            return false;
        }
        Letterbox box = Letterbox::Fit(static_cast<float>(w), static_cast<float>(h));
        SDL_Color clear = ToSdl(list.clearColor);
        SDL_Rect area = AreaRect(list.area, box);
        SDL_Rect output{0, 0, w, h};
        if (SDL_IntersectRect(&area, &output, &area) == SDL_FALSE) {
            area = {0, 0, 0, 0};
        }
        const bool whole = !keptValid || shown.w != w || shown.h != h || shown.clear.r != clear.r ||
                           shown.clear.g != clear.g || shown.clear.b != clear.b ||
                           shown.clear.a != clear.a || !SDL_RectEquals(&shown.area, &area);
        Survey(list, box, whole);
        const bool inTarget = keep == Keep::Target;
        if (inTarget && SDL_SetRenderTarget(renderer, kept) != 0) {
            LogOnce("kept-target-set", std::string("window: cannot draw into the kept picture (") +
                                           SDL_GetError() + "); every frame is drawn whole");
            ForgetKept();
            keep = Keep::Nowhere;
            return false;
        }
        keptValid = false; // until it is drawn
        if (whole) {
            PaintWhole(list, w, h);
        } else {
            FindFirsts();
            for (const Placed& part : parts) {
                PaintPart(list, box, part.box, part.index, area, clear);
            }
        }
        next.clear = clear;
        next.area = area;
        next.w = w;
        next.h = h;
        std::swap(shown, next);
        keptValid = true;
        SDL_RenderSetClipRect(renderer, nullptr);
        if (inTarget) {
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_RenderCopy(renderer, kept, nullptr, nullptr);
            ++cost.drawCalls;
            return true;
        }
        Watch(whole);
        return true;
    }

    bool ReadKept(std::vector<uint8_t>& rgba, int& w, int& h) {
        const bool inTarget = keep == Keep::Target;
        if (!keptValid || (inTarget && kept == nullptr) || keep == Keep::Nowhere) {
            return false;
        }
        w = shown.w;
        h = shown.h;
        rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        bool ok = (!inTarget || SDL_SetRenderTarget(renderer, kept) == 0) &&
                  SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(),
                                       w * 4) == 0;
        if (inTarget) {
            SDL_SetRenderTarget(renderer, nullptr);
        }
        return ok;
    }
};

SdlDrawer::SdlDrawer(SDL_Renderer* renderer, FontFiles fonts)
    : impl(std::make_unique<Impl>(renderer, std::move(fonts))) {}

SdlDrawer::~SdlDrawer() = default;

void SdlDrawer::DrawFrame(const DrawList& list, int outputWidth, int outputHeight) {
    impl->cost = {};
    impl->PaintWhole(list, outputWidth, outputHeight);
}

void SdlDrawer::Draw(const DrawList& list, const Letterbox& box) {
    impl->Draw(list, box);
}

bool SdlDrawer::DrawKept(const DrawList& list, int outputWidth, int outputHeight) {
    return impl->DrawKept(list, outputWidth, outputHeight);
}

void SdlDrawer::ForgetKept() {
    impl->ForgetKept();
}

void SdlDrawer::KeepInTexture() {
    impl->ForgetKept();
    impl->keep = Impl::Keep::Target;
}

const char* SdlDrawer::KeptIn() const {
    switch (impl->keep) {
    case Impl::Keep::Trying:
        return "nothing yet";
    case Impl::Keep::BackBuffer:
        return "the back buffer";
    case Impl::Keep::Target:
        return "a texture";
    case Impl::Keep::Nowhere:
        break;
    }
    return "nowhere";
}

bool SdlDrawer::ReadKept(std::vector<uint8_t>& rgba, int& width, int& height) {
    return impl->ReadKept(rgba, width, height);
}

void SdlDrawer::SetAntiAliasing(bool on) {
    impl->antiAliasing = on;
}

const FrameCost& SdlDrawer::LastFrameCost() const {
    return impl->cost;
}

size_t SdlDrawer::CachedTextureCount() const {
    return impl->textures.size();
}

void SdlDrawer::ClearCaches() {
    impl->ClearCaches();
}

} // namespace engine
