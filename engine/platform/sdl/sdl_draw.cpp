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

    struct Clip {
        SDL_Rect rect;
        bool empty;
    };
    std::vector<Clip> clips;
    // The top clip within the output: what a draw must touch to be worth handing over.
    SDL_Rect visible{0, 0, 0, 0};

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
    // shrunk to `px` per em when that is smaller.
    const TextureEntry* TextTexture(const std::string& text, Face face, int px) {
        if (text.empty()) {
            return nullptr;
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

    void Flush() {
        if (!indices.empty()) {
            SDL_RenderGeometry(renderer, nullptr, vertices.data(),
                               static_cast<int>(vertices.size()), indices.data(),
                               static_cast<int>(indices.size()));
            ++cost.drawCalls;
            cost.triangles += static_cast<int>(indices.size() / 3);
            for (size_t i = 0; i + 2 < indices.size(); i += 3) {
                const SDL_FPoint& a = vertices[static_cast<size_t>(indices[i])].position;
                const SDL_FPoint& b = vertices[static_cast<size_t>(indices[i + 1])].position;
                const SDL_FPoint& c = vertices[static_cast<size_t>(indices[i + 2])].position;
                cost.shapePixels +=
                    std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5;
            }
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
    bool Reaches(float minX, float minY, float maxX, float maxY) const {
        return maxX + 1.0f > static_cast<float>(visible.x) &&
               minX - 1.0f < static_cast<float>(visible.x + visible.w) &&
               maxY + 1.0f > static_cast<float>(visible.y) &&
               minY - 1.0f < static_cast<float>(visible.y + visible.h);
    }

    void UpdateVisible() {
        const Clip& top = clips.back();
        visible = {0, 0, 0, 0};
        int w = 0, h = 0;
        if (!top.empty && SDL_GetRendererOutputSize(renderer, &w, &h) == 0) {
            SDL_Rect output{0, 0, w, h};
            if (SDL_IntersectRect(&top.rect, &output, &visible) == SDL_FALSE) {
                visible = {0, 0, 0, 0};
            }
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
        ++cost.drawCalls;
        SDL_FRect dst{centre.x - dw * 0.5f, centre.y - dh * 0.5f, dw, dh};
        float angle = toScreen.RotationDegrees();
        bool mirrored = toScreen.a * toScreen.d - toScreen.b * toScreen.c < 0;
        SDL_SetTextureColorMod(tex.texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(tex.texture, tint.a);
        if (std::fabs(angle) < 0.01f && !mirrored) {
            // Text rendered at its drawn size stays crisp only on whole pixels.
            if (std::fabs(dw - tex.w) < 0.5f && std::fabs(dh - tex.h) < 0.5f) {
                dst = {std::round(dst.x), std::round(dst.y), static_cast<float>(tex.w),
                       static_cast<float>(tex.h)};
            }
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
        if (!top.empty) {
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

    void Draw(const DrawList& list, const Letterbox& box) {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        Affine screen{box.scale, 0, 0, box.scale, box.offsetX, box.offsetY};
        SDL_Rect all = AreaRect(list.area, box);
        int x0 = all.x, y0 = all.y, x1 = all.x + all.w, y1 = all.y + all.h;
        clips.clear();
        clips.push_back({{x0, y0, x1 - x0, y1 - y0}, x1 <= x0 || y1 <= y0});
        ApplyClip();
        for (const DrawCmd& cmd : list.cmds) {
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
        Flush();
        clips.clear();
        SDL_RenderSetClipRect(renderer, nullptr);
    }
};

SdlDrawer::SdlDrawer(SDL_Renderer* renderer, FontFiles fonts)
    : impl(std::make_unique<Impl>(renderer, std::move(fonts))) {}

SdlDrawer::~SdlDrawer() = default;

void SdlDrawer::DrawFrame(const DrawList& list, int outputWidth, int outputHeight) {
    SDL_Renderer* r = impl->renderer;
    impl->cost = {};
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    Letterbox box = Letterbox::Fit(static_cast<float>(std::max(outputWidth, 1)),
                                   static_cast<float>(std::max(outputHeight, 1)));
    SDL_Color clear = ToSdl(list.clearColor);
    SDL_Rect area = AreaRect(list.area, box);
    SDL_Rect output{0, 0, outputWidth, outputHeight};
    if (SDL_IntersectRect(&area, &output, &area) == SDL_FALSE) {
        area = {0, 0, 0, 0};
    }
    ++impl->cost.drawCalls;
    ++impl->cost.clears;
    if (outputWidth > 0 && outputHeight > 0 && area.x == 0 && area.y == 0 &&
        area.w == outputWidth && area.h == outputHeight) {
        // The list covers the whole output (its margins included): one clear in its colour
        // instead of black under a fill of every pixel.
        SDL_SetRenderDrawColor(r, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderClear(r);
    } else {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        if (outputWidth <= 0 || outputHeight <= 0) {
            return;
        }
        SDL_SetRenderDrawColor(r, clear.r, clear.g, clear.b, clear.a);
        SDL_RenderFillRect(r, &area);
        ++impl->cost.drawCalls;
        impl->cost.fillPixels += static_cast<double>(area.w) * area.h;
    }
    impl->Draw(list, box);
}

void SdlDrawer::Draw(const DrawList& list, const Letterbox& box) {
    impl->Draw(list, box);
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
