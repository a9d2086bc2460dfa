/*
 * Makes the Animator usable from scene files by giving the registry its fields and the operations
 * that can be called on it by name. A controller is either written inline or named as a shared
 * file, and both ways end in Install, which checks component types before handing it to the
 * animator. Each of the two fields has a check that sees only the JSON and a setter that does the
 * work.
 */
#include "engine/anim/anim_components.hpp"

#include "engine/anim/animator.hpp"
#include "engine/core/engine.hpp"
#include "engine/scene/registry.hpp"
#include "engine/scene/scene_library.hpp"

namespace engine {

namespace {

// A controller may only come from one place.
bool FirstController(const Animator& animator, const char* fieldName, BuildContext& ctx) {
    // Whichever of the two fields is set second finds a controller already there and is refused;
    // the first one stays.
    if (animator.Controller()) {
        ctx.Error(std::string("field '") + fieldName +
                  "': give either \"controller\" or \"controllerFile\", not both");
        return false;
    }
    return true;
}

// The last check needs the registry, which the shape check running off the main thread has not.
void Install(Animator& animator, std::shared_ptr<const AnimController> controller,
             const char* fieldName, BuildContext& ctx) {
    std::string error;
    Registry* registry = animator.GetObject()->GetEngine().GetRegistry();
    // With no registry the type check is skipped and the controller is installed as it is.
    if (registry && !CheckAnimControllerTypes(*controller, *registry, error)) {
        ctx.Error(std::string("field '") + fieldName + "': " + error);
        return;
    }
    animator.SetController(std::move(controller));
}

} // namespace

void RegisterAnimation(Registry& registry) {
    registry.Register<Animator>("Animator")
        .Custom(
            "controller",
            [](const JsonValue& v, std::string& error) {
                // Runs the whole parser just for its error text and drops the result; the setter
                // below parses the same value again.
                return ParseAnimController(v, error) != nullptr;
            },
            [](Animator& a, const JsonValue& v, BuildContext& ctx) {
                if (!FirstController(a, "controller", ctx)) {
                    return;
                }
                std::string error;
                auto controller = ParseAnimController(v, error);
                if (!controller) {
                    ctx.Error("field 'controller': " + error);
                    return;
                }
                Install(a, std::move(controller), "controller", ctx);
            })
        .Custom(
            "controllerFile",
            [](const JsonValue& v, std::string& error) {
                // The string test must come first, since GetString may not be called on another
                // kind of value. Only the name is judged here: a missing or broken file shows up
                // in the setter.
                if (!v.IsString() || !SceneLibrary::IsValidName(v.GetString())) {
                    error = "expected a controller name (letters, digits, _ and -) for "
                            "animations/<name>.json, found " +
                            field::Describe(v);
                    return false;
                }
                return true;
            },
            [](Animator& a, const JsonValue& v, BuildContext& ctx) {
                if (!FirstController(a, "controllerFile", ctx)) {
                    return;
                }
                std::string error;
                auto controller = LoadAnimControllerFile(ctx.library.Dir(), v.GetString(), error);
                if (!controller) {
                    ctx.Error("field 'controllerFile': " + error);
                    return;
                }
                Install(a, std::move(controller), "controllerFile", ctx);
            })
        .Field("unscaledTime", &Animator::unscaledTime)
        .Field("keepStateOnDisable", &Animator::keepStateOnDisable)
        .Op("Play", static_cast<void (Animator::*)(const std::string&)>(&Animator::Play))
        .Op("SetBoolTrue", &Animator::SetBoolTrue)
        .Op("SetBoolFalse", &Animator::SetBoolFalse);
}

} // namespace engine
