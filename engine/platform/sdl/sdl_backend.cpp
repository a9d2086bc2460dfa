/*
 * Turns SDL's window, keyboard, pointers and pads into the engine's platform events, and puts the
 * engine's draw lists and sound out through SDL. Input flows through Poll, which passes SDL's
 * events one by one to Translate and adds scripted ones last. Present hands a list to the drawer
 * unless the window still shows it; Translate sets shownFingerprint to 0 when that picture may be
 * lost. Open brings up video, pads, window, renderer and drawer in that order, and Close releases
 * whatever exists, so a half-finished Open can call it. Sound runs on SDL's audio thread from the
 * feed StartAudio fills beforehand.
 */
#include "engine/platform/sdl/sdl_backend.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/audio/mixer.hpp"
#include "engine/core/key_names.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/sdl/offscreen.hpp"
#include "engine/platform/sdl/sdl_draw.hpp"
#include "engine/platform/wav_recorder.hpp"

namespace engine {

namespace {

// Used only when the mixer reports no positive rate of its own (StartAudio).
constexpr int AudioSampleRate = 48000;
constexpr int AudioBlockFrames = 512; // ~10 ms: short enough that slaps sound on the hit

// Runs on SDL's audio thread, so it touches nothing of the backend but the feed. The recorder is
// given the buffer after the mixer has filled it and so stores the very samples that are played.
void AudioCallback(void* userdata, Uint8* stream, int length) {
    auto* feed = static_cast<SdlBackend::AudioFeed*>(userdata);
    // SDL gives the length in bytes. A stereo frame is two 4-byte floats, so a block of 512 frames
    // arrives as 4096 bytes.
    int frames = length / static_cast<int>(sizeof(float) * 2);
    auto* samples = reinterpret_cast<float*>(stream);
    feed->mixer->Render(samples, frames, 2);
    if (feed->recorder != nullptr) {
        feed->recorder->Append(samples, frames);
    }
}

// An address is shown in the log only after its control bytes are made harmless.
std::string Printable(const std::string& s) {
    // Long text is cut so that one address cannot flood the log: 250 bytes become the first 200
    // and "...".
    std::string out = s.substr(0, 200);
    for (char& ch : out) {
        // Plain char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative,
        // count as below 0x20 and turn into '?'.
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            ch = '?';
        }
    }
    return s.size() > 200 ? out + "..." : out;
}

} // namespace

SdlBackend::SdlBackend() = default;

SdlBackend::~SdlBackend() {
    Close();
}

// With a window already open the new title and size are ignored. A missing display, window or
// renderer makes it fail; missing pads or a missing accelerated renderer do not.
bool SdlBackend::Open(const std::string& title, int width, int height) {
    if (window != nullptr) {
        return true;
    }
    if (width <= 0 || height <= 0) {
        Log("window: size " + std::to_string(width) + " x " + std::to_string(height) +
            " is not usable; opening 540 x 960");
        width = 540;
        height = 960;
    }
    // Touches arrive as touches; letting SDL also turn them into mouse clicks would press
    // every control twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The same doubling the other way round: a mouse press must not come back as a finger too.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The click that focuses the window is a real press in a reaction game.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log(std::string("no display: set DISPLAY or run with --headless (SDL: ") + SDL_GetError() +
            ")");
        return false;
    }
    // Set as soon as the subsystem is up, so that Close, called by the failures further down,
    // pairs this start with one quit.
    videoStarted = true;
    // Pads plugged in already arrive as device-added events on the first poll, like any later.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        padsStarted = true;
    } else {
        // Not a reason to fail: the other input still works, and padsStarted stays false so that
        // ClosePads does not quit what never started.
        Log(std::string("pads: game controllers are not available (SDL: ") + SDL_GetError() + ")");
    }
    // With ALLOW_HIGHDPI the window's size and the renderer's output may differ, say 540 x 960
    // units over 1080 x 1920 pixels. Hence mouse points are scaled by the window's size and
    // pictures by the output's.
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        Log(std::string("no display: set DISPLAY or run with --headless (SDL could not open a "
                        "window: ") +
            SDL_GetError() + ")");
        Close();
        return false;
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        Log(std::string("window: no accelerated renderer (") + SDL_GetError() +
            "); drawing in software");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer == nullptr) {
        Log(std::string("window: cannot make a renderer: ") + SDL_GetError());
        Close();
        return false;
    }
    SDL_RendererInfo info{};
    // Asking for PRESENTVSYNC does not mean getting it, and the software fallback does not ask, so
    // the renderer's own flags decide.
    vsync =
        SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (!vsync) {
        // The added half rounds to the nearest whole number: a rate that comes back as 59.99 would
        // otherwise be logged as 59.
        Log("window: presents do not wait for the display's refresh; frames are capped at " +
            std::to_string(static_cast<int>(1.0f / MinFrameSeconds() + 0.5f)) + " a second");
    }
    // A quarter of 540 x 960 each way, so the smallest window keeps the portrait shape.
    SDL_SetWindowMinimumSize(window, 135, 240);
    // A desktop has a keyboard; its labels name the keys of the layout in use.
    KeyNames::SetKeyboardKnown(true);
    KeyNames::SetLayout(LayoutNames(&SDL_GetKeyFromScancode));
    drawer = std::make_unique<SdlDrawer>(renderer);
    // KeepScreenOn only stores the wish while there is no video; here the stored wish takes
    // effect.
    KeepScreenOn(keepScreenOn);
    // Close leaves this flag as it was. Were it still true from an earlier window, SetPaused would
    // take the first Pause of this one for a repeat and drop it.
    paused = false;
    return true;
}

// Each step checks its own handle or flag, so calling this twice, or after a failed Open, releases
// nothing twice. Sound stops first, so no callback runs during the rest.
void SdlBackend::Close() {
    StopAudio();
    if (audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioStarted = false;
    }
    ClosePads();
    // The drawer's textures belong to the renderer, so it has to go before the renderer, and the
    // renderer before its window.
    drawer.reset();
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (videoStarted) {
        // Has to come before video quits, as the screen saver setting is part of that subsystem.
        // keepScreenOn itself is kept for the next Open.
        SDL_EnableScreenSaver();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
    }
    // Input state must not outlive the window: a button or finger whose release was never seen
    // would still count as held after the next Open.
    heldButtons = 0;
    fingers.Clear();
    swallowedKeys.clear();
    waited = false;
    shownFingerprint = 0;
}

Vec2 SdlBackend::WindowPoint(float x, float y) const {
    int w = 0, h = 0;
    if (window != nullptr) {
        SDL_GetWindowSize(window, &w, &h);
    }
    return WindowToReference(x, y, w, h);
}

// Events come out in the order they happened: the one WaitForEvents took, then the rest of SDL's
// queue, then the scripted ones. While video is not started nothing is handed out and scripted
// events stay queued.
void SdlBackend::Poll(std::vector<PlatformEvent>& out) {
    if (!videoStarted) {
        return;
    }
    if (waited) {
        waited = false;
        Translate(waitedEvent, out);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        Translate(e, out);
    }
    out.insert(out.end(), injected.begin(), injected.end());
    injected.clear();
}

// A scripted Pause changes the paused state right now, though its event comes out only at the next
// Poll; a second Pause in between adds nothing.
void SdlBackend::Inject(const PlatformEvent& e) {
    if (e.type == PlatformEvent::Type::Pause || e.type == PlatformEvent::Type::Resume) {
        SetPaused(e.type == PlatformEvent::Type::Pause, injected);
    } else {
        injected.push_back(e);
    }
}

float SdlBackend::MinFrameSeconds() const {
    // 0 stands for "not known" and is what remains without a window or when SDL cannot tell. The
    // window's current display is asked on each call, so moving it to another screen changes the
    // answer.
    int refresh = 0;
    if (window != nullptr) {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) {
            refresh = mode.refresh_rate;
        }
    }
    // Displays that do not say (virtual ones among them) get the common rate; an odd value
    // is kept within what any display shows.
    if (refresh <= 0) {
        refresh = 60;
    }
    // A reported 1000 becomes 360, about 2.8 ms a frame; a reported 1 becomes 24, about 41.7 ms.
    refresh = std::clamp(refresh, 24, 360);
    return 1.0f / static_cast<float>(refresh);
}

bool SdlBackend::Asleep() const {
    return window != nullptr &&
           (SDL_GetWindowFlags(window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

// Holds at most one event, in waitedEvent, until Poll takes it. The time is cut to whole
// milliseconds: 0.25 s waits up to 250 ms, while a negative time or one under a millisecond only
// looks and returns.
void SdlBackend::WaitForEvents(float seconds) {
    if (!videoStarted) {
        return;
    }
    if (waited) {
        return; // one is already waiting for Poll
    }
    // SDL takes the event off its queue even when asked only to wait; Poll hands it on first.
    if (SDL_WaitEventTimeout(&waitedEvent, static_cast<int>(std::max(seconds, 0.0f) * 1000)) == 1) {
        waited = true;
    }
}

// Sends an event only when the state changes; every source of pauses, window, app or script, comes
// through here.
void SdlBackend::SetPaused(bool pause, std::vector<PlatformEvent>& out) {
    if (pause == paused) {
        return; // focus lost and minimised arrive together: one Pause is enough
    }
    paused = pause;
    out.push_back(
        PlatformEvent::Simple(pause ? PlatformEvent::Type::Pause : PlatformEvent::Type::Resume));
    if (pause) {
        // The engine forgets held pointers on Pause; their releases go to another window.
        heldButtons = 0;
        fingers.Clear();
        // With the bits cleared, a pad button let go after the pause is seen by Translate as a
        // release without a press and is dropped.
        for (Pad& pad : pads) {
            pad.held = 0;
        }
    }
}

// Unlike PadRemoved it sends no key releases, as there is no event list to put them in.
// Controllers are closed before their subsystem quits.
void SdlBackend::ClosePads() {
    for (int player = 1; player <= 2; ++player) {
        Pad& pad = pads[player - 1];
        if (pad.controller != nullptr) {
            SDL_GameControllerClose(pad.controller);
        }
        pad = {};
        KeyNames::SetPad(player, KeyNames::PadStyle::None);
    }
    if (padsStarted) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        padsStarted = false;
    }
}

SDL_JoystickID SdlBackend::PadOf(int player) const {
    // A free place holds the id -1 too, so the caller gets one answer for "no pad" and "no such
    // player".
    return player >= 1 && player <= 2 ? pads[player - 1].id : -1;
}

void SdlBackend::PadAdded(int deviceIndex) {
    // The device index is only a place in SDL's current list and shifts as pads come and go; the
    // instance id stays with the pad, so that is what gets stored and compared.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const Pad& pad : pads) {
        if (pad.controller != nullptr && pad.id == id) {
            return; // told twice (plugged in while SDL started)
        }
    }
    // The lowest free place, or 0 when both are taken. If player 1's pad is gone and player 2
    // still plays, the next pad becomes player 1's.
    int player = pads[0].controller == nullptr ? 1 : pads[1].controller == nullptr ? 2 : 0;
    const char* name = SDL_GameControllerNameForIndex(deviceIndex);
    const std::string shown = Printable(name != nullptr ? name : "game pad");
    if (player == 0) {
        Log("pads: " + shown + " is a third pad; two play, it waits until one is unplugged");
        // The waiting pad is not opened; PadRemoved looks for it again when a place may be free.
        return;
    }
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) {
        Log("pads: cannot open " + shown + " (SDL: " + SDL_GetError() + ")");
        return;
    }
    pads[player - 1] = {controller, id, 0};
    KeyNames::SetPad(player, PadStyleOf(SDL_GameControllerGetType(controller)));
    Log("pads: " + shown + " plays for player " + std::to_string(player));
}

// Lets go of the pad's keys, frees its place and then offers that place to a pad still waiting. An
// id that plays for nobody skips straight to the last step.
void SdlBackend::PadRemoved(SDL_JoystickID id, std::vector<PlatformEvent>& out) {
    for (int player = 1; player <= 2; ++player) {
        Pad& pad = pads[player - 1];
        if (pad.controller == nullptr || pad.id != id) {
            continue;
        }
        // Whatever it held is let go, as a key released.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            const char* button = PadButtonName(static_cast<SDL_GameControllerButton>(b));
            // Without these releases the engine would go on seeing the keys as held. A held value
            // of 5 (bits 0 and 2) sends two KeyUp events.
            if ((pad.held & (1u << b)) != 0 && button != nullptr) {
                out.push_back(PlatformEvent::Key(PlatformEvent::Type::KeyUp,
                                                 "Pad" + std::to_string(player) + button));
            }
        }
        SDL_GameControllerClose(pad.controller);
        pad = {};
        KeyNames::SetPad(player, KeyNames::PadStyle::None);
        Log("pads: player " + std::to_string(player) + "'s pad was unplugged");
    }
    // A waiting pad takes the free place.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) {
            continue;
        }
        const SDL_JoystickID other = SDL_JoystickGetDeviceInstanceID(i);
        // Passes over the pad just removed, should SDL still list it, and those already playing.
        // An empty place's -1 matches no real pad.
        if (other != id && other != pads[0].id && other != pads[1].id) {
            PadAdded(i);
        }
    }
}

// Goes through SDL's queue, so the engine hears the same Quit from Poll as when the window is
// closed.
void SdlBackend::LeaveGame() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

void SdlBackend::Buzz(int player, float strength, float seconds) {
    if (player < 1 || player > 2 || pads[player - 1].controller == nullptr) {
        return;
    }
    // Clamped before the cast, since a value past 1 would not fit 16 bits. A strength of 0.5 gives
    // 32767; times are held to 2 seconds, or 2000 ms.
    const auto level = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 0xFFFF);
    const auto ms = static_cast<Uint32>(std::clamp(seconds, 0.0f, 2.0f) * 1000);
    // A pad without rumble says so; there is nothing to tell the player.
    SDL_GameControllerRumble(pads[player - 1].controller, level, level, ms);
}

// One SDL event may give no engine event, one or several, and may also change the state kept here:
// held buttons, pads, pause, or what the window is known to show.
void SdlBackend::Translate(const SDL_Event& e, std::vector<PlatformEvent>& out) {
    using T = PlatformEvent::Type;
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device `which` is a device index; for a removed one and for buttons it is
        // the instance id.
        PadAdded(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        PadRemoved(e.cdevice.which, out);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        const char* button = PadButtonName(static_cast<SDL_GameControllerButton>(e.cbutton.button));
        // A button without a name gives no event, and neither does a pad that plays for nobody.
        for (int player = 1; player <= 2 && button != nullptr; ++player) {
            Pad& pad = pads[player - 1];
            if (pad.controller == nullptr || pad.id != e.cbutton.which) {
                continue;
            }
            const uint32_t bit = 1u << e.cbutton.button;
            if (down == ((pad.held & bit) != 0)) {
                break; // a release of a press from before the pad was ours, or a repeat
            }
            pad.held = down ? pad.held | bit : pad.held & ~bit;
            out.push_back(PlatformEvent::Key(down ? T::KeyDown : T::KeyUp,
                                             "Pad" + std::to_string(player) + button));
        }
        break;
    }
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        out.push_back(PlatformEvent::Simple(T::Quit));
        break;
    case SDL_RENDER_TARGETS_RESET:
        // The kept picture's texture lost what it held: the next frame is drawn whole.
        if (drawer) {
            drawer->ForgetKept();
        }
        shownFingerprint = 0;
        break;
    case SDL_RENDER_DEVICE_RESET:
        // Every texture is gone: text is rendered again and the next frame drawn whole.
        if (drawer) {
            drawer->ForgetKept();
            drawer->ClearCaches();
        }
        shownFingerprint = 0;
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        SetPaused(true, out);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        SetPaused(false, out);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            // What the window showed may be gone (uncovered, mapped again, a new size): the
            // next frame is drawn whatever it holds.
            shownFingerprint = 0;
            break;
        default:
            break;
        }
        // A second switch because RESTORED belongs to both groups: it needs a fresh picture and it
        // ends the pause.
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            SetPaused(true, out);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            SetPaused(false, out);
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        SDL_Scancode sc = e.key.keysym.scancode;
        bool down = e.type == SDL_KEYDOWN;
        // Auto-repeat is dropped, so holding a key gives a single KeyDown.
        if (down && e.key.repeat != 0) {
            break;
        }
        auto swallowed = std::find(swallowedKeys.begin(), swallowedKeys.end(), sc);
        // Matched by key and not by Alt, so letting go of Alt before Enter still swallows Enter's
        // release. Otherwise the engine would get a KeyUp for a press it never saw.
        if (!down && swallowed != swallowedKeys.end()) {
            swallowedKeys.erase(swallowed);
            break;
        }
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        if (down && (sc == SDL_SCANCODE_F11 ||
                     (alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)))) {
            swallowedKeys.push_back(sc);
            ToggleFullscreen();
            break;
        }
        // A phone's back button or gesture (SDL on Android reports it as this key).
        if (sc == SDL_SCANCODE_AC_BACK) {
            // Only the press counts, so one push of the key is one Back.
            if (down) {
                out.push_back(PlatformEvent::Simple(T::Back));
            }
            break;
        }
        const char* code = ScancodeToCode(sc);
        if (code != nullptr) {
            out.push_back(PlatformEvent::Key(down ? T::KeyDown : T::KeyUp, code));
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // A mouse event SDL made from a touch; the finger events below already report it.
        if (e.button.which == SDL_TOUCH_MOUSEID) {
            break;
        }
        PointerButton button{};
        int id = 0;
        if (!MouseButtonToPointer(e.button.button, button, id)) {
            break;
        }
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t bit = 1u << id;
        if (down) {
            heldButtons |= bit;
        } else {
            heldButtons &= ~bit;
        }
        Vec2 p = WindowPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        out.push_back(PlatformEvent::Pointer(down ? T::PointerDown : T::PointerUp, id, p, button));
        break;
    }
    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) {
            break;
        }
        Vec2 p = WindowPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        // With no button down the move is reported as pointer 0, without a button.
        if (heldButtons == 0) {
            out.push_back(PlatformEvent::Pointer(T::PointerMove, 0, p)); // hover
            break;
        }
        // Each held button is a pointer of its own, so all of them move: heldButtons of 5 sends
        // moves for pointers 0 and 2. The cast relies on pointer ids matching the PointerButton
        // values.
        for (int id = 0; id < 3; ++id) {
            if ((heldButtons & (1u << id)) != 0) {
                out.push_back(
                    PlatformEvent::Pointer(T::PointerMove, id, p, static_cast<PointerButton>(id)));
            }
        }
        break;
    }
    case SDL_KEYMAPCHANGED:
        // Only the labels shown for keys change; the codes sent to the engine still come from
        // scancodes.
        KeyNames::SetLayout(LayoutNames(&SDL_GetKeyFromScancode));
        break;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) {
            break;
        }
        // SDL counts up as positive; the engine, like the web, counts towards the end of a
        // list (down) as positive. "Natural" scrolling arrives flipped.
        float dx = static_cast<float>(e.wheel.x);
        float dy = -static_cast<float>(e.wheel.y);
        // One step with y = 1 gives dy = -1, or +1 when SDL marks it as flipped.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            dx = -dx;
            dy = -dy;
        }
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        Vec2 p = WindowPoint(static_cast<float>(mx), static_cast<float>(my));
        out.push_back(PlatformEvent::Wheel(p, {dx, dy}));
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        int w = 0, h = 0;
        if (window != nullptr) {
            SDL_GetWindowSize(window, &w, &h);
        }
        // SDL gives finger positions as fractions of the window, from 0 to 1, so they need their
        // own conversion instead of WindowPoint.
        Vec2 p = FingerToReference(e.tfinger.x, e.tfinger.y, w, h);
        int64_t touch = e.tfinger.touchId, finger = e.tfinger.fingerId;
        if (e.type == SDL_FINGERDOWN) {
            out.push_back(PlatformEvent::Pointer(T::PointerDown, fingers.Press(touch, finger), p));
        } else if (e.type == SDL_FINGERMOTION) {
            // A negative id is a finger not being tracked, such as one still down when a Pause
            // cleared the slots; its moves and its release are dropped.
            int id = fingers.Find(touch, finger);
            if (id >= 0) {
                out.push_back(PlatformEvent::Pointer(T::PointerMove, id, p));
            }
        } else {
            int id = fingers.Release(touch, finger);
            if (id >= 0) {
                out.push_back(PlatformEvent::Pointer(T::PointerUp, id, p));
            }
        }
        break;
    }
    default:
        break;
    }
}

void SdlBackend::Present(const DrawList& list) {
    if (renderer == nullptr || !drawer || Asleep()) {
        return; // nothing of a minimised or hidden window can be seen
    }
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) {
        return;
    }
    // 0 means "not known" on either side, so a list without a fingerprint is drawn every time, as
    // is the first one after shownFingerprint was reset.
    if (list.fingerprint != 0 && list.fingerprint == shownFingerprint && w == shownWidth &&
        h == shownHeight) {
        return; // the window still shows this picture
    }
    // DrawKept repaints only what changed; when it cannot keep a picture it returns false and the
    // whole frame is drawn instead.
    if (!drawer->DrawKept(list, w, h)) {
        drawer->DrawFrame(list, w, h);
    }
    SDL_RenderPresent(renderer);
    ++framesPresented;
    // Recorded only once the frame has been presented, so a Present that returned early leaves the
    // old record standing.
    shownFingerprint = list.fingerprint;
    shownWidth = w;
    shownHeight = h;
}

bool SdlBackend::ReadShown(std::vector<uint8_t>& rgba, int& width, int& height) {
    return drawer && drawer->ReadKept(rgba, width, height);
}

FrameCost SdlBackend::LastFrameCost() const {
    return drawer ? drawer->LastFrameCost() : FrameCost{};
}

void SdlBackend::KeepPictureInTexture() {
    if (drawer) {
        drawer->KeepInTexture();
        // The switch throws the kept picture away; without this reset an unchanged list would be
        // skipped and the new texture never filled.
        shownFingerprint = 0;
    }
}

const char* SdlBackend::PictureKeptIn() const {
    return drawer ? drawer->KeptIn() : "nowhere";
}

ScreenArea SdlBackend::VisibleArea() {
    int w = 0, h = 0;
    if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 ||
        h <= 0) {
        return {};
    }
    float fw = static_cast<float>(w), fh = static_cast<float>(h);
    return Letterbox::Fit(fw, fh).Visible(fw, fh);
}

bool SdlBackend::SaveScreenshot(const std::string& path, const DrawList& list) {
    int w = 540, h = 960;
    if (renderer != nullptr) {
        SDL_GetRendererOutputSize(renderer, &w, &h);
    }
    return RenderDrawListToPng(list, path, w, h);
}

void SdlBackend::StartAudio(Mixer& mixer) {
    // The old device has to be closed before the feed is rewritten below, because its callback
    // reads the feed without a lock.
    StopAudio();
    if (!audioStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log(std::string("audio: no sound (SDL: ") + SDL_GetError() + "); the game runs silent");
            return;
        }
        audioStarted = true;
    }
    SDL_AudioSpec want{};
    want.freq = mixer.SampleRate() > 0 ? mixer.SampleRate() : AudioSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = AudioBlockFrames;
    want.callback = AudioCallback;
    // Only pointers are kept: the mixer and the recorder must live until StopAudio has returned.
    feed.mixer = &mixer;
    feed.recorder = recorder;
    want.userdata = &feed;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to the device, so the callback always gets float stereo.
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audioDevice == 0) {
        // Static, so the line is logged once per process, however often sound is tried again.
        static bool told = false;
        if (!told) {
            told = true;
            Log(std::string("audio: no audio device (SDL: ") + SDL_GetError() +
                "); the game runs silent");
        }
        return;
    }
    // SDL opens a device paused; the callback starts to run from here.
    SDL_PauseAudioDevice(audioDevice, 0);
}

// Once this returns no callback is running, so the mixer may go. The audio subsystem stays up for
// a later StartAudio until Close quits it.
void SdlBackend::StopAudio() {
    if (audioDevice != 0) {
        SDL_CloseAudioDevice(audioDevice); // waits for a running callback to return
        audioDevice = 0;
    }
}

// Starts xdg-open in a grandchild and learns through a pipe whether the exec worked. Success here
// means that xdg-open started, not that a page was shown.
void SdlBackend::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log("refusing to open '" + Printable(url) +
            "': only http and https addresses leave the game");
        return;
    }
    // Everything the children need is made before fork: after it, only async-signal-safe
    // calls (the audio thread may hold the allocator's lock).
    char program[] = "xdg-open";
    // The address is one argument of its own and no shell is involved, so characters such as & or
    // ; in it have no special meaning.
    char* argv[] = {program, const_cast<char*>(url.c_str()), nullptr};
    int report[2];
    // O_CLOEXEC is what signals success: a working exec closes the write end by itself and the
    // parent reads end of file.
    if (pipe2(report, O_CLOEXEC) != 0) {
        Log(std::string("open: cannot start xdg-open: ") + std::strerror(errno));
        return;
    }
    pid_t child = fork();
    if (child < 0) {
        Log(std::string("open: cannot start xdg-open: ") + std::strerror(errno));
        close(report[0]);
        close(report[1]);
        return;
    }
    if (child == 0) {
        // The middle process exits at once so the browser is adopted by init and never
        // lingers here as a zombie.
        pid_t grandchild = fork();
        if (grandchild != 0) {
            // _exit rather than exit, so the copy does not run the game's exit handlers or flush
            // its buffered output a second time.
            _exit(grandchild < 0 ? 1 : 0);
        }
        close(report[0]);
        int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            // If one of the standard descriptors was closed, /dev/null may itself have landed on
            // 0, 1 or 2 and must then stay open.
            if (devNull > STDERR_FILENO) {
                close(devNull);
            }
        }
        execvp(program, argv);
        // Saved at once, before another call can overwrite errno.
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    // The parent's own copy of the write end has to go first, or the read below would never reach
    // end of file.
    close(report[1]);
    int status = 0;
    // Reaps the middle process, which exits straight after its fork, so the wait is short; a
    // signal only makes it start again.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; otherwise it carries exec's errno.
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A whole int means exec failed and this is its errno. No bytes and a non-zero exit status
    // mean that the second fork failed.
    if (got == static_cast<ssize_t>(sizeof error)) {
        Log("open: cannot run xdg-open (" + std::string(std::strerror(error)) +
            "); install xdg-utils to open " + Printable(url));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Log("open: cannot start xdg-open for " + Printable(url));
    }
}

void SdlBackend::KeepScreenOn(bool on) {
    keepScreenOn = on;
    if (!videoStarted) {
        return; // applied when the window opens
    }
    if (on) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

void SdlBackend::ToggleFullscreen() {
    if (window == nullptr) {
        return;
    }
    // The desktop kind of full screen keeps the display's mode and only stretches the window over
    // it.
    if (SDL_SetWindowFullscreen(window, IsFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        Log(std::string("window: cannot change full screen: ") + SDL_GetError());
    }
}

bool SdlBackend::IsFullscreen() const {
    // This flag is made of several bits and shares one with plain SDL_WINDOW_FULLSCREEN, so all of
    // them are compared; a test for non-zero would also accept the other kind.
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                                    SDL_WINDOW_FULLSCREEN_DESKTOP;
}

} // namespace engine
