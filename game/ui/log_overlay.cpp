/*
 * Shows the recent log on a panel and switches the panel and the frame-rate label on and off. Keys
 * and the long press are polled each frame, while pointer callbacks only note when a press began
 * and ended; both routes end in the same toggle. While the panel is visible, each frame compares
 * the log with the copy last shown and rebuilds the text only on a difference. The press state
 * outlives the lift of the finger, because the click handler still needs to know whether that
 * press was a long one.
 */
#include "game/ui/log_overlay.hpp"

#include <algorithm>
#include <array>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/text.hpp"
#include "game/ui/string_logging_extensions.hpp"

namespace game {

namespace {

using Style = StringLoggingExtensions;

// Lines that report something wrong stand out in red.
bool LooksLikeAFault(const std::string& line) {
    // Matched as case-sensitive substrings, so "errors" counts and "Error" does not.
    static constexpr std::array<std::string_view, 8> words = {
        "Can't", "cannot", "refusing", "failed", "error", "missing", "has no", "there is none"};
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return line.find(w) != std::string::npos; });
}

// A log line is shown as written: a '<' in it must not open a tag.
std::string Literal(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        if (c == '<') {
            out += "\xE2\x80\xB9"; // a single left angle quote looks the same and is no tag
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::string LogOverlay::Decorate(const std::vector<std::string>& logLines, int count) {
    // A negative count is raised to 0 before the cast, since as a size_t it would become huge and
    // pass for no limit.
    const size_t n =
        std::min({logLines.size(), static_cast<size_t>(std::max(count, 0)), MaxShownLines});
    std::string out =
        Style::Sized(Style::Bold("Log"), 44) + " " +
        Style::Colored(Style::Italics((n == 1 ? std::string("last line")
                                              : "last " + std::to_string(n) + " lines") +
                                      " · tap or F3 to close"),
                       Colors::silver);
    if (n == 0) {
        return out + "\n" + Style::Colored(Style::Italics("(nothing logged yet)"), Colors::grey);
    }
    // Skips the older lines: with 30 logged and 14 wanted, i runs from 16 to 29.
    for (size_t i = logLines.size() - n; i < logLines.size(); ++i) {
        // Replaced first and cut second, because each '<' grows from one byte to three and could
        // push an already cut line past the limit. Tags are added after the cut, so it cannot
        // split one.
        std::string line = engine::Text::Shortened(Literal(logLines[i]), MaxLineBytes);
        // Tests the full original line, so a telling word beyond the cut still turns it red.
        if (LooksLikeAFault(logLines[i])) {
            line = Style::Colored(line, Colors::red);
        }
        if (i + 1 == logLines.size()) {
            line = Style::Bold(line);
        }
        out += "\n" + Style::Colored("›", Colors::lightblue) + " " + line;
    }
    return out;
}

void LogOverlay::Start() {
    // The switch is static, so the label of a newly loaded scene takes over the last choice.
    if (frameRateLabel) {
        frameRateLabel->SetActive(showFrameRate);
    }
    if (panel) {
        panel->SetActive(false);
    }
}

void LogOverlay::ToggleOverlay() {
    if (!panel) {
        engine::Log("LogOverlay at '" + GetObject()->Path() +
                    "': panel is not set; set it to the overlay's panel");
        return;
    }
    panel->SetActive(!panel->ActiveSelf());
    // Written afresh on every opening, also when the log is as it was (or has been empty all
    // run): the panel never shows the scene's own text.
    written = false;
    if (panel->ActiveSelf()) {
        Refresh();
    }
}

void LogOverlay::ToggleFrameRate() {
    showFrameRate = !showFrameRate;
    if (frameRateLabel) {
        frameRateLabel->SetActive(showFrameRate);
    } else {
        engine::Log("LogOverlay at '" + GetObject()->Path() +
                    "': frameRateLabel is not set; set it to the frame-rate label");
    }
}

void LogOverlay::Update() {
    const engine::Input& input = GetEngine().GetInput();
    if (!overlayKey.empty() && input.GetKeyDown(overlayKey)) {
        ToggleOverlay();
    }
    if (!frameRateKey.empty() && input.GetKeyDown(frameRateKey)) {
        ToggleFrameRate();
    }
    // Real time keeps the hold working while the game is paused. The flag lets one press toggle
    // once, however long the finger stays down.
    if (pressPointer >= 0 && !longPressDone &&
        GetEngine().GetTime().unscaledTime - pressStart >= holdSeconds) {
        longPressDone = true;
        ToggleOverlay();
    }
    if (panel && panel->ActiveInHierarchy()) {
        Refresh();
    }
}

void LogOverlay::Refresh() {
    if (!lines) {
        return;
    }
    std::vector<std::string> recent = engine::RecentLogLines();
    // After an opening, written is false, which forces one write even for an unchanged log.
    if (written && recent == lastShown) {
        return;
    }
    lines->SetText(Decorate(recent, shownLines));
    lastShown = std::move(recent);
    written = true;
}

void LogOverlay::OnPointerDown(const engine::PointerEventData& e) {
    if (e.fromKey) {
        return;
    }
    // A newer press takes over from an earlier one, and the lift of the earlier finger is then
    // ignored.
    pressPointer = e.pointerId;
    pressStart = GetEngine().GetTime().unscaledTime;
    longPressDone = false;
}

void LogOverlay::OnPointerUp(const engine::PointerEventData& e) {
    // longPressDone is left as it is here, for OnPointerClick to read; the next press clears it.
    if (e.pointerId == pressPointer) {
        pressPointer = -1;
    }
}

void LogOverlay::OnPointerClick(const engine::PointerEventData& e) {
    // A short tap on the overlay puts it away; the long press that opened it does not.
    if (!e.fromKey && !longPressDone && panel && panel->ActiveInHierarchy() &&
        panel->ContainsScreenPoint(e.pressPosition)) {
        ToggleOverlay();
    }
}

void RegisterLogOverlay(engine::Registry& registry) {
    registry.Register<LogOverlay>("LogOverlay")
        .Field("frameRateLabel", &LogOverlay::frameRateLabel)
        .Field("panel", &LogOverlay::panel)
        .Field("lines", &LogOverlay::lines)
        .Field("overlayKey", &LogOverlay::overlayKey)
        .Field("frameRateKey", &LogOverlay::frameRateKey)
        .Field("holdSeconds", &LogOverlay::holdSeconds)
        .Field("shownLines", &LogOverlay::shownLines)
        .Op("ToggleOverlay", &LogOverlay::ToggleOverlay)
        .Op("ToggleFrameRate", &LogOverlay::ToggleFrameRate);
}

} // namespace game
