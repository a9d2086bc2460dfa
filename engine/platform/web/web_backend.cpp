/*
 * Connects the engine to a browser page in both directions. Calls from the page enter through the
 * exported C functions at the end, most of which find the backend through ActiveWebBackend; input
 * and pauses become queued events that Poll hands to the engine. Present goes the other way,
 * packing the draw list into flat arrays of 32-bit words that the page reads straight from memory.
 * Sound either is pulled by the page through RenderAudio or goes out through the audio link, while
 * Advance keeps the mixer's clock moving. Buffers whose addresses the page receives are members or
 * statics, so that they outlive the call.
 */
#include "engine/platform/web/web_backend.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/audio/mixer.hpp"
#include "engine/core/key_names.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/web/draw_words.hpp"
#include "engine/render/rich_text.hpp"

// The page side, in js/ (one --js-library file per concern; page.js says which).
extern "C" {
void flinch_web_init(char* inbox, int inboxBytes);
void flinch_web_wake_init();
void flinch_web_audio_init();
void flinch_web_input_init();
void flinch_web_canvas_init();
void flinch_web_draw(const float* words, int count, const float* points, int pointCount, float r,
                     float g, float b, float scale, float ox, float oy, const float* area);
int flinch_web_canvas_size();
void flinch_web_audio_start(int rate);
void flinch_web_audio_stop();
// 0 silent (no context, or not running), 1 a script processor pulls from the mixer, 2 the
// audio worklet mixes.
int flinch_web_audio_live();
void flinch_web_keep_on(int on);
// 1 Android, 2 iPhone or iPad, 0 other.
int flinch_web_system();
// 1 where a keyboard is likely (a mouse that can hover: a computer).
int flinch_web_keyboard_likely();
void flinch_web_layout_init();
void flinch_web_open(const char* url);
void flinch_web_buzz(int player, float strength, float seconds);
// Text measuring with the canvas's fonts: the width in pixels of `bytes` of UTF-8 at `px`
// pixels per em, and a face's ascent and descent per pixel of size (two floats at `out`).
float flinch_web_text_width(const char* text, int bytes, int bold, int italic, float px);
void flinch_web_font_metrics(int bold, int italic, float* out);
// Where this frame's text runs are, for the flinch_web_draw that follows.
void flinch_web_text_runs(const float* words);
void flinch_web_leave();
void flinch_web_pads_init();
void flinch_web_pads_poll();
}

namespace engine {

namespace {

// Set by the constructor and cleared by the destructor, but only if it still points at the object
// being destroyed.
WebBackend* active = nullptr;
// Static storage keeps the address given to flinch_web_init valid for as long as the page runs.
char inbox[1024];

// Stores the bits themselves in a float slot, for addresses, byte counts and hashes. Converting
// the number would lose low bits above 2^24: 16777217 would become 16777216. The page has to read
// such slots as integers, and the copy avoids reading one type through a pointer to another.
void PutWord(float* at, uint32_t bits) {
    std::memcpy(at, &bits, sizeof bits);
}

// Measures for the shared text layout with the page's fonts. The browser falls back to its
// emoji font by itself, so every cluster is measured in the text face. Widths are asked of the
// page once per face, pixel size and text; the page's canvas is slow to ask.
class CanvasMeasurer : public TextMeasurer {
  public:
    bool Width(std::string_view text, FontFace face, float size, float pixelsPerUnit,
               float& width) override {
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // scales, before the division below.
        if (!(pixelsPerUnit > 0)) {
            return false;
        }
        // The page measures in pixels and the layout wants units. Size 20 at 2 pixels per unit is
        // asked as 40 pixels, and a measured 80 pixels comes back as a width of 40.
        float px = size * pixelsPerUnit;
        key.clear();
        // The key is one character for the face, the four raw bytes of the pixel size, then the
        // text. The first two parts have a fixed length, so different requests cannot run together
        // into the same key.
        key += static_cast<char>('0' + static_cast<int>(face));
        key.append(reinterpret_cast<const char*>(&px), sizeof px);
        key += text;
        auto it = widths.find(key);
        if (it == widths.end()) {
            // A full map is emptied whole instead of tracking which entries are old. This happens
            // before the new entry goes in, so the iterator used below stays valid.
            if (widths.size() >= MaxWidths) {
                widths.clear();
            }
            float measured = flinch_web_text_width(text.data(), static_cast<int>(text.size()),
                                                   Bold(face) ? 1 : 0, Italic(face) ? 1 : 0, px);
            it = widths.emplace(key, measured).first;
        }
        width = it->second / pixelsPerUnit;
        return true;
    }

    bool Metrics(FontFace face, float size, float, FontMetrics& out) override {
        // Index 0 is regular, 1 bold, 2 italic and 3 both. The page is asked once per index, and
        // its per-pixel figures are scaled by the size on each call.
        size_t k = (Bold(face) ? 1 : 0) + (Italic(face) ? 2 : 0);
        if (!metricsKnown[k]) {
            flinch_web_font_metrics(Bold(face) ? 1 : 0, Italic(face) ? 1 : 0, perPixel[k]);
            metricsKnown[k] = true;
        }
        out.ascent = perPixel[k][0] * size;
        out.descent = perPixel[k][1] * size;
        out.lineHeight = out.ascent + out.descent;
        return true;
    }

  private:
    static constexpr size_t MaxWidths = 4096;
    static bool Bold(FontFace f) { return f == FontFace::Bold || f == FontFace::BoldItalic; }
    static bool Italic(FontFace f) { return f == FontFace::Italic || f == FontFace::BoldItalic; }
    std::string key;
    std::unordered_map<std::string, float> widths;
    bool metricsKnown[4] = {};
    float perPixel[4][2] = {};
};

} // namespace

WebBackend* ActiveWebBackend() {
    return active;
}

WebBackend::WebBackend() : measurer(std::make_unique<CanvasMeasurer>()) {
    // Set before the page is initialised, so that an export called during the steps below already
    // finds this object.
    active = this;
    flinch_web_init(inbox, static_cast<int>(sizeof inbox));
    flinch_web_wake_init();
    flinch_web_audio_init();
    flinch_web_input_init();
    flinch_web_pads_init();
    flinch_web_canvas_init();
    KeyNames::SetKeyboardKnown(flinch_web_keyboard_likely() != 0);
    flinch_web_layout_init();
}

WebBackend::~WebBackend() {
    // Audio stops first because the mixer holds a plain pointer to audioLink as its listener, and
    // audioLink dies with this object.
    StopAudio();
    KeepScreenOn(false);
    if (active == this) {
        active = nullptr;
    }
}

void WebBackend::Poll(std::vector<PlatformEvent>& out) {
    flinch_web_pads_poll(); // the pads' buttons since the last frame join the queue
    out.insert(out.end(), queued.begin(), queued.end());
    queued.clear();
}

void WebBackend::Inject(const PlatformEvent& e) {
    if (e.type == PlatformEvent::Type::Pause || e.type == PlatformEvent::Type::Resume) {
        SetPaused(e.type == PlatformEvent::Type::Pause);
    } else {
        queued.push_back(e);
    }
}

void WebBackend::Present(const DrawList& list) {
    // Redraw reads the list through this pointer later, so the list has to outlive this call. It
    // is recorded even when the frame is then skipped.
    lastList = &list;
    int packed = flinch_web_canvas_size();
    // The canvas keeps its last picture: a frame that would draw the same one on a canvas of
    // the same size is left out (an idle screen costs the page next to nothing).
    if (list.fingerprint != 0 && list.fingerprint == shownFingerprint && packed == shownSize) {
        return;
    }
    shownFingerprint = list.fingerprint;
    shownSize = packed;
    // The size arrives as one int, width in the low 16 bits and height above them: 165938322 is
    // 2532 * 65536 + 1170, a canvas of 1170 by 2532.
    float width = static_cast<float>(packed & 0xFFFF);
    float height = static_cast<float>(packed >> 16);
    Letterbox box = Letterbox::Fit(width, height);
    Affine screen{box.scale, 0, 0, box.scale, box.offsetX, box.offsetY};
    constexpr size_t Stride = static_cast<size_t>(DrawWord::Count);
    // Everything starts at zero, so a command without text, or one PackText turns away, leaves its
    // text and run words at 0 and nothing remains from the last frame.
    commandWords.assign(list.cmds.size() * Stride, 0.0f);
    runWords.clear();
    runTextOffsets.clear();
    runText.clear();
    float* w = commandWords.data();
    // The pointer is captured by reference, so the same helper writes to the next record once w
    // moves on at the end of the loop.
    auto word = [&w](DrawWord k) -> float& { return w[static_cast<size_t>(k)]; };
    auto flag = [](bool on, DrawFlag f) { return on ? static_cast<unsigned>(f) : 0u; };
    DrawCmd still;
    for (const DrawCmd& cmd : list.cmds) {
        // Combining the letterbox with the command's own transform puts the matrix words in canvas
        // pixels. The same matrix gives PackText its pixels per unit, so text is measured at the
        // size it is drawn.
        Affine t = screen * cmd.transform;
        word(DrawWord::Kind) = static_cast<float>(cmd.kind);
        word(DrawWord::Shape) = static_cast<float>(cmd.shape);
        word(DrawWord::Fill) = static_cast<float>(cmd.fill);
        word(DrawWord::Flags) = static_cast<float>(
            flag(cmd.fillFromEnd, DrawFlag::FillFromEnd) | flag(cmd.bold, DrawFlag::Bold) |
            flag(cmd.italic, DrawFlag::Italic) | flag(cmd.rich, DrawFlag::Rich));
        word(DrawWord::HAlign) = static_cast<float>(cmd.hAlign);
        word(DrawWord::VAlign) = static_cast<float>(cmd.vAlign);
        word(DrawWord::MatrixA) = t.a;
        word(DrawWord::MatrixB) = t.b;
        word(DrawWord::MatrixC) = t.c;
        word(DrawWord::MatrixD) = t.d;
        word(DrawWord::MatrixE) = t.e;
        word(DrawWord::MatrixF) = t.f;
        word(DrawWord::Width) = cmd.size.x;
        word(DrawWord::Height) = cmd.size.y;
        word(DrawWord::Red) = cmd.color.r;
        word(DrawWord::Green) = cmd.color.g;
        word(DrawWord::Blue) = cmd.color.b;
        word(DrawWord::Alpha) = cmd.color.a;
        word(DrawWord::Radius) = cmd.radius;
        word(DrawWord::FillAmount) = cmd.fillAmount;
        word(DrawWord::FontSize) = cmd.fontSize;
        if (cmd.text != nullptr) {
            // Addresses fit one word because the page build's pointers are 32 bits wide. The text
            // is not copied, so the command's string must stay unchanged until flinch_web_draw has
            // run.
            PutWord(&word(DrawWord::Text),
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cmd.text->data())));
            PutWord(&word(DrawWord::TextBytes), static_cast<uint32_t>(cmd.text->size()));
        }
        word(DrawWord::PolyStart) = static_cast<float>(cmd.polyStart);
        word(DrawWord::PolyCount) = static_cast<float>(cmd.polyCount);
        if (cmd.kind == DrawCmd::Kind::Text) {
            PackText(cmd, t.ScaleY(), w);
        }
        // Three hashes are sent for each command, each ignoring more than the last. The first
        // covers the command as it stands; Content leaves out the transform, so commands that
        // differ only in placement share it; Shape leaves out the size as well. Each 64-bit hash
        // takes two words, low half first.
        const uint64_t hash = Fingerprint(cmd, list.points);
        PutWord(&word(DrawWord::HashLow), static_cast<uint32_t>(hash));
        PutWord(&word(DrawWord::HashHigh), static_cast<uint32_t>(hash >> 32));
        still = cmd;
        still.transform = Affine{};
        const uint64_t content = Fingerprint(still, list.points);
        PutWord(&word(DrawWord::ContentLow), static_cast<uint32_t>(content));
        PutWord(&word(DrawWord::ContentHigh), static_cast<uint32_t>(content >> 32));
        // The transform was already reset above, so this hash ignores both transform and size. The
        // order matters: resetting the size earlier would make Content ignore it too.
        still.size = Vec2{};
        const uint64_t shape = Fingerprint(still, list.points);
        PutWord(&word(DrawWord::ShapeLow), static_cast<uint32_t>(shape));
        PutWord(&word(DrawWord::ShapeHigh), static_cast<uint32_t>(shape >> 32));
        w += Stride;
    }
    // The runs' texts are in place now: their offsets become addresses.
    constexpr size_t RunStride = static_cast<size_t>(TextRunWord::Count);
    // The base address is taken only after the loop, since appending to runText can move its
    // buffer. A run stored at offset 12 becomes base + 12.
    const auto base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(runText.data()));
    for (size_t r = 0; r < runTextOffsets.size(); ++r) {
        PutWord(&runWords[r * RunStride + static_cast<size_t>(TextRunWord::Text)],
                base + runTextOffsets[r]);
    }
    // The runs go over before the draw call, because the command words refer to them by index.
    flinch_web_text_runs(runWords.data());
    const Color& clear = list.clearColor;
    const float area[4] = {list.area.left, list.area.top, list.area.right, list.area.bottom};
    // Both counts are in items, not floats: commands for the first array and points for the
    // second.
    flinch_web_draw(commandWords.data(), static_cast<int>(list.cmds.size()),
                    reinterpret_cast<const float*>(list.points.data()),
                    static_cast<int>(list.points.size()), clear.r, clear.g, clear.b, box.scale,
                    box.offsetX, box.offsetY, area);
}

void WebBackend::PackText(const DrawCmd& cmd, float pixelsPerUnit, float* words) {
    auto word = [words](DrawWord k) -> float& { return words[static_cast<size_t>(k)]; };
    // Returning here leaves RunCount at 0. The negated comparisons catch NaN as well as zero and
    // negative values.
    if (cmd.text == nullptr || cmd.text->empty() || !(pixelsPerUnit > 0) || !(cmd.fontSize > 0)) {
        return;
    }
    const TextLayout& layout =
        layouts.Get(TextBox::Of(cmd, pixelsPerUnit), *measurer, layoutWarnings);
    // A text's tags are read again when its layout is, so each complaint is said once.
    static std::vector<std::string> warned;
    for (const std::string& line : layoutWarnings) {
        // The list is shared by all texts and stops growing at 64 lines. After that, new
        // complaints are dropped without being logged, which bounds both the log and this search.
        if (warned.size() < 64 && std::find(warned.begin(), warned.end(), line) == warned.end()) {
            warned.push_back(line);
            Log(line);
        }
    }
    layoutWarnings.clear();
    constexpr size_t RunStride = static_cast<size_t>(TextRunWord::Count);
    // One offset is stored per run, so the number of offsets is the index of the next run. After
    // texts of 3 and 2 runs, the next text starts at 5. The index counts records, not floats.
    word(DrawWord::RunStart) = static_cast<float>(runTextOffsets.size());
    word(DrawWord::RunCount) = static_cast<float>(layout.runs.size());
    word(DrawWord::TextLeft) = layout.left;
    word(DrawWord::TextTop) = layout.top;
    word(DrawWord::TextRight) = layout.right;
    word(DrawWord::TextBottom) = layout.bottom;
    for (const TextRun& run : layout.runs) {
        size_t at = runWords.size();
        // Growing the vector can move it, so the pointer to the record is taken only afterwards.
        runWords.resize(at + RunStride, 0.0f);
        float* r = &runWords[at];
        auto put = [r](TextRunWord k) -> float& { return r[static_cast<size_t>(k)]; };
        const RichStyle& st = run.style;
        put(TextRunWord::X) = run.x;
        put(TextRunWord::Baseline) = run.baseline;
        put(TextRunWord::Size) = st.size;
        // The colour words are filled in either way; OwnColor tells whether the run's style set a
        // colour itself.
        put(TextRunWord::Flags) =
            static_cast<float>((st.bold ? static_cast<unsigned>(DrawFlag::Bold) : 0u) |
                               (st.italic ? static_cast<unsigned>(DrawFlag::Italic) : 0u) |
                               (st.hasColor ? static_cast<unsigned>(DrawFlag::OwnColor) : 0u));
        put(TextRunWord::Red) = st.color.r;
        put(TextRunWord::Green) = st.color.g;
        put(TextRunWord::Blue) = st.color.b;
        put(TextRunWord::Alpha) = st.color.a;
        PutWord(&put(TextRunWord::TextBytes), static_cast<uint32_t>(run.text.size()));
        // The offset is noted before the text is appended, so it marks the run's first byte.
        // Present turns it into an address later.
        runTextOffsets.push_back(static_cast<uint32_t>(runText.size()));
        runText += run.text;
    }
}

ScreenArea WebBackend::VisibleArea() {
    int packed = flinch_web_canvas_size();
    float width = static_cast<float>(packed & 0xFFFF);
    float height = static_cast<float>(packed >> 16);
    return Letterbox::Fit(width, height).Visible(width, height);
}

void WebBackend::Redraw() {
    // Clearing the fingerprint gets past the skip in Present, which would otherwise leave out a
    // list it has already drawn.
    shownFingerprint = 0; // the canvas may have been cleared by its new size
    if (lastList != nullptr) {
        Present(*lastList);
    }
}

void WebBackend::Advance(float dt) {
    const int live = flinch_web_audio_live();
    if (live != 0) {
        audioRunning = true; // the context runs: the player hears the game from now on
    }
    // With a script processor, RenderAudio moves the mixer forward, and discarding frames here too
    // would run it at double speed. The remainder is dropped so that no old fraction carries over
    // when discarding starts again.
    if (mixer == nullptr || live == 1) {
        discardRemainder = 0;
        return;
    }
    // Only whole frames can be rendered, so the fraction is carried to the next call. At 48000 Hz
    // a dt of 0.0166 gives about 796.8 frames: 796 are discarded and 0.8 is kept, and the next
    // call then has 797.6 and discards 797. Without this the mixer would slowly fall behind.
    double frames = static_cast<double>(dt) * mixer->SampleRate() + discardRemainder;
    int whole = static_cast<int>(frames);
    discardRemainder = frames - whole;
    if (whole > 0) {
        mixer->RenderDiscard(whole);
    }
}

bool WebBackend::SaveScreenshot(const std::string& path, const DrawList&) {
    Log("screenshot: a page cannot write '" + path +
        "'; use the browser's own screenshot (the browser tests take them with Playwright)");
    return false;
}

void WebBackend::StartAudio(Mixer& m) {
    // The mixer and its listener are in place before the page starts its audio, so
    // ConnectAudioWorklet has a mixer to work with as soon as the page calls it.
    mixer = &m;
    audioLink.Attach(m);
    flinch_web_audio_start(m.SampleRate());
}

void WebBackend::StopAudio() {
    flinch_web_audio_stop();
    // The check lets this run without audio or a second time, as when the destructor follows an
    // earlier stop.
    if (mixer != nullptr) {
        audioLink.Detach(*mixer);
    }
    mixer = nullptr;
}

void WebBackend::ConnectAudioWorklet() {
    // A worklet that reports in before StartAudio or after StopAudio is ignored.
    if (mixer != nullptr) {
        audioLink.Connect(*mixer);
    }
}

void WebBackend::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        // Only the length of the address is logged, not its text.
        Log("refusing to open an address that is not a plain http or https one (" +
            std::to_string(url.size()) + " bytes)");
        return;
    }
    flinch_web_open(url.c_str());
}

std::string WebBackend::Platform() const {
    switch (flinch_web_system()) {
    case 1:
        return "android";
    case 2:
        return "ios";
    default:
        return "web";
    }
}

void WebBackend::KeepScreenOn(bool on) {
    flinch_web_keep_on(on ? 1 : 0);
}

void WebBackend::LeaveGame() {
    flinch_web_leave();
}

void WebBackend::Buzz(int player, float strength, float seconds) {
    flinch_web_buzz(player, strength, seconds);
}

void WebBackend::PointerEvent(PlatformEvent::Type type, int id, PointerButton button, float x,
                              float y, float width, float height) {
    // The letterbox is worked out from the size passed with the event, so position and size must
    // use the same units. The queued event holds reference coordinates and does not depend on
    // later resizes.
    Letterbox box = Letterbox::Fit(width, height);
    queued.push_back(PlatformEvent::Pointer(type, id, box.ToReference({x, y}), button));
}

void WebBackend::KeyEvent(bool down, const char* code) {
    queued.push_back(
        PlatformEvent::Key(down ? PlatformEvent::Type::KeyDown : PlatformEvent::Type::KeyUp, code));
}

void WebBackend::BackEvent() {
    queued.push_back(PlatformEvent::Simple(PlatformEvent::Type::Back));
}

void WebBackend::WheelEvent(float x, float y, float dx, float dy, float width, float height) {
    // One NaN or infinite delta drops the whole event.
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        return;
    }
    Letterbox box = Letterbox::Fit(width, height);
    // Only the position is converted to reference coordinates; the deltas go on as the page gave
    // them.
    queued.push_back(PlatformEvent::Wheel(box.ToReference({x, y}), {dx, dy}));
}

void WebBackend::SetPaused(bool pause) {
    // Repeated reports of the same state queue nothing, so a page that is blurred and then hidden
    // gives one Pause event. Injected pauses come through here too and follow the same rule.
    if (pause == paused) {
        return;
    }
    paused = pause;
    queued.push_back(
        PlatformEvent::Simple(pause ? PlatformEvent::Type::Pause : PlatformEvent::Type::Resume));
}

float* WebBackend::RenderAudio(int frames) {
    if (mixer == nullptr || frames <= 0) {
        return nullptr;
    }
    // Samples are interleaved, two floats per frame: 1024 frames need 2048 floats. The returned
    // pointer holds only until the next call, which may move the buffer.
    audioBuffer.resize(static_cast<size_t>(frames) * 2);
    mixer->Render(audioBuffer.data(), frames, 2);
    audioFramesRendered += frames;
    audioRunning = true; // the context runs: the player hears the game from now on
    return audioBuffer.data();
}

} // namespace engine

// The page calls these from its event handlers and its audio callback.
extern "C" {

EMSCRIPTEN_KEEPALIVE void flinch_web_pointer(int type, int id, int button, float x, float y,
                                             float width, float height) {
    engine::WebBackend* b = engine::ActiveWebBackend();
    // The type is checked before it indexes the table below, where 0 is down, 1 move and 2 up.
    // Values out of range are dropped without an event.
    if (b == nullptr || type < 0 || type > 2 || button < 0 || button > 2) {
        return;
    }
    using T = engine::PlatformEvent::Type;
    const T types[3] = {T::PointerDown, T::PointerMove, T::PointerUp};
    b->PointerEvent(types[type], id, static_cast<engine::PointerButton>(button), x, y, width,
                    height);
}

EMSCRIPTEN_KEEPALIVE void flinch_web_key(int down, const char* code) {
    if (engine::WebBackend* b = engine::ActiveWebBackend()) {
        b->KeyEvent(down != 0, code);
    }
}

// A pad took player 1's or 2's place (style 1 Xbox, 2 PlayStation, 3 Nintendo: the glyphs of
// its hints), or left it (0).
EMSCRIPTEN_KEEPALIVE void flinch_web_pad(int player, int style, const char* name) {
    using Style = engine::KeyNames::PadStyle;
    // No backend is looked up here, since the pad styles live in KeyNames, so this works even when
    // none exists. The check also keeps style within the table of four.
    if (player < 1 || player > 2 || style < 0 || style > 3) {
        return;
    }
    const Style styles[4] = {Style::None, Style::Xbox, Style::PlayStation, Style::Nintendo};
    engine::KeyNames::SetPad(player, styles[style]);
    const std::string who = "player " + std::to_string(player);
    if (style == 0) {
        engine::Log("pads: " + who + "'s pad was unplugged");
    } else {
        engine::Log("pads: " + std::string(name != nullptr ? name : "a game pad") + " plays for " +
                    who);
    }
}

EMSCRIPTEN_KEEPALIVE void flinch_web_back() {
    if (engine::WebBackend* b = engine::ActiveWebBackend()) {
        b->BackEvent();
    }
}

EMSCRIPTEN_KEEPALIVE void flinch_web_wheel(float x, float y, float dx, float dy, float width,
                                           float height) {
    if (engine::WebBackend* b = engine::ActiveWebBackend()) {
        b->WheelEvent(x, y, dx, dy, width, height);
    }
}

// The layout map arrives in three steps: begin (0), one "code<TAB>name" per key (1), end (2).
EMSCRIPTEN_KEEPALIVE void flinch_web_layout(int step, const char* entry) {
    // Static because the map is built up over many calls. KeyNames gets it only at the end step,
    // so a half-sent layout is not applied.
    static std::unordered_map<std::string, std::string> names;
    if (step == 0) {
        names.clear();
    } else if (step == 1 && entry != nullptr) {
        const std::string_view e(entry);
        const size_t tab = e.find('\t');
        // Both sides of the tab must be non-empty. "KeyQ<TAB>A" has its tab at 4 and stores A
        // under KeyQ; a line with no tab, code or name is skipped. A code sent twice keeps the
        // later name.
        if (tab != std::string_view::npos && tab > 0 && tab + 1 < e.size()) {
            names[std::string(e.substr(0, tab))] = std::string(e.substr(tab + 1));
        }
    } else if (step == 2) {
        engine::KeyNames::SetLayout(names);
    }
}

// Rich text the way the desktop reads it (engine/render/rich_text.hpp): the page writes the
// text into the buffer flinch_web_rich_buffer gives, flinch_web_rich parses it. The answer is
// the span count, the address of the spans' text, then per span: its byte offset and length in
// that text, bold, italic, has-colour, red, green, blue, alpha, size (floats).
EMSCRIPTEN_KEEPALIVE char* flinch_web_rich_buffer(int bytes) {
    static std::string buffer;
    // One byte more than asked for leaves room for the terminating zero: 5 bytes give 6, and a
    // negative request gives 1. The address lasts until the next call, which may move the buffer.
    buffer.assign(static_cast<size_t>(bytes > 0 ? bytes : 0) + 1, '\0');
    return buffer.data();
}

EMSCRIPTEN_KEEPALIVE const float* flinch_web_rich(const char* text, int bold, int italic,
                                                  float size) {
    // The page reads these two after the function returns, so they are static. The next call
    // overwrites them, and a result has to be used before another text is parsed.
    static std::vector<float> words;
    static std::string joined;
    static std::vector<std::string> warned;
    engine::RichStyle base;
    base.bold = bold != 0;
    base.italic = italic != 0;
    base.size = size;
    std::vector<std::string> warnings;
    std::vector<engine::RichSpan> spans =
        engine::ParseRichText(text != nullptr ? text : "", base, true, warnings);
    for (const std::string& w : warnings) {
        if (std::find(warned.begin(), warned.end(), w) == warned.end() && warned.size() < 64) {
            warned.push_back(w);
            engine::Log(w);
        }
    }
    joined.clear();
    // Two header words come first and ten follow for each span. Spans "ab" and "c" make 22 words,
    // with offsets 0 and 2 into the joined text "abc".
    words.assign(2, 0.0f);
    words[0] = static_cast<float>(spans.size());
    for (const engine::RichSpan& span : spans) {
        const engine::RichStyle& st = span.style;
        words.insert(words.end(),
                     {static_cast<float>(joined.size()), static_cast<float>(span.text.size()),
                      st.bold ? 1.0f : 0.0f, st.italic ? 1.0f : 0.0f, st.hasColor ? 1.0f : 0.0f,
                      st.color.r, st.color.g, st.color.b, st.color.a, st.size});
        joined += span.text;
    }
    // Written last because the joined text can move while spans are still being added.
    engine::PutWord(&words[1], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(joined.data())));
    return words.data();
}

EMSCRIPTEN_KEEPALIVE float* flinch_web_audio(int frames) {
    engine::WebBackend* b = engine::ActiveWebBackend();
    return b != nullptr ? b->RenderAudio(frames) : nullptr;
}

EMSCRIPTEN_KEEPALIVE void flinch_web_audio_connect() {
    if (engine::WebBackend* b = engine::ActiveWebBackend()) {
        b->ConnectAudioWorklet();
    }
}

EMSCRIPTEN_KEEPALIVE double flinch_web_audio_frames() {
    engine::WebBackend* b = engine::ActiveWebBackend();
    return b != nullptr ? b->AudioFramesRendered() : 0;
}

EMSCRIPTEN_KEEPALIVE void flinch_web_pause(int paused, int hidden) {
    engine::WebBackend* b = engine::ActiveWebBackend();
    if (b == nullptr) {
        return;
    }
    // The pause event is queued before the host is told, so a host that polls inside onPageChange
    // already finds it.
    b->SetPaused(paused != 0);
    using Change = engine::WebBackend::PageChange;
    // A page that is paused but still visible, having only lost focus, gets the event without a
    // page change. Paused and hidden reports Hidden, and any unpausing reports Shown, even when
    // SetPaused found nothing to change.
    if (b->onPageChange && (paused == 0 || hidden != 0)) {
        b->onPageChange(paused != 0 ? Change::Hidden : Change::Shown);
    }
}

EMSCRIPTEN_KEEPALIVE void flinch_web_flush() {
    engine::WebBackend* b = engine::ActiveWebBackend();
    // Leaving queues no pause event of its own; the host hears of it only through this callback.
    if (b != nullptr && b->onPageChange) {
        b->onPageChange(engine::WebBackend::PageChange::Leaving);
    }
}

EMSCRIPTEN_KEEPALIVE void flinch_web_redraw() {
    if (engine::WebBackend* b = engine::ActiveWebBackend()) {
        b->Redraw();
    }
}

} // extern "C"
