/*
 * Watches the engine's count of build faults and, when it moves, fills a panel with the subject,
 * the scene still showing and the reason, then hides it after showSeconds. Awake must take the
 * starting count before Update compares against it.
 */
#include "game/ui/build_fault_notice.hpp"

#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/scene/registry.hpp"
#include "engine/ui/text.hpp"
#include "game/ui/string_logging_extensions.hpp"

namespace game {

namespace {

// The reason without the log's own lead-in, as written (a '<' in a path opens no tag).
std::string Reason(const std::string& fault) {
    // A view into `fault`, so dropping the lead-in copies nothing.
    std::string_view text = fault;
    constexpr std::string_view lead = "Can't load scene: ";
    if (text.substr(0, lead.size()) == lead) {
        text.remove_prefix(lead.size());
    }
    std::string out;
    for (char c : text) {
        out += c == '<' ? std::string("\xE2\x80\xB9") : std::string(1, c);
    }
    // Shortened last, because each replaced '<' grows from one byte to three and would otherwise
    // exceed the limit.
    return engine::Text::Shortened(std::move(out), BuildFaultNotice::MaxReasonBytes);
}

} // namespace

void BuildFaultNotice::Awake() {
    GetEngine().DontDestroyOnLoad(GetObject());
    // Faults counted before this object existed are not announced.
    faultsSeen = GetEngine().BuildFaultCount();
    if (panel) {
        panel->SetActive(false);
    }
    if (!message) {
        engine::Log("BuildFaultNotice at '" + GetObject()->Path() +
                    "': message is not set; set it to the notice's text");
    }
}

void BuildFaultNotice::Update() {
    engine::Engine& e = GetEngine();
    // Unscaled time, so the notice still expires when game time is slowed or stopped.
    const float now = e.GetTime().unscaledTime;
    // Several faults between two frames give one notice, with the latest reason.
    if (e.BuildFaultCount() != faultsSeen) {
        faultsSeen = e.BuildFaultCount();
        using Style = StringLoggingExtensions;
        const std::string& scene = e.ActiveSceneName();
        std::string text = Style::Bold("Can't open " + e.LastBuildFaultSubject()) + "\n" +
                           (scene.empty() ? std::string("Nothing else is loaded.")
                                          : "Still showing '" + scene + "'.") +
                           "\n" + Style::Sized(Reason(e.LastBuildFault()), 30);
        if (message) {
            message->SetText(std::move(text));
        }
        if (panel) {
            panel->SetActive(true);
        }
        // A new fault restarts the wait: with 6 seconds, faults at 10 and 14 hide the panel at 20,
        // not 16.
        hideAt = now + showSeconds;
    } else if (panel && panel->ActiveSelf() && now >= hideAt) {
        panel->SetActive(false);
    }
}

void RegisterBuildFaultNotice(engine::Registry& registry) {
    registry.Register<BuildFaultNotice>("BuildFaultNotice")
        .Field("panel", &BuildFaultNotice::panel)
        .Field("message", &BuildFaultNotice::message)
        .Field("showSeconds", &BuildFaultNotice::showSeconds);
}

} // namespace game
