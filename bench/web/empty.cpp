// The smallest page the game could be: an Emscripten module built with the game's own flags
// that fills its canvas once on the first animation frame and marks the time, just as the
// game's page marks its first drawn frame, then keeps asking for animation frames and does
// nothing in them: the floor of a page's work per frame. bench/web_bench.sh compares the two.
#include <emscripten.h>
#include <emscripten/html5.h>

// clang-format off
EM_JS(void, empty_draw, (), {
    var canvas = document.getElementById("flinch");
    var d = window.devicePixelRatio || 1;
    var r = canvas.getBoundingClientRect();
    canvas.width = Math.max(1, Math.round(r.width * d));
    canvas.height = Math.max(1, Math.round(r.height * d));
    var ctx = canvas.getContext("2d", {alpha: false});
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = "#ffd23f";
    ctx.fillRect(canvas.width / 4, canvas.height / 4, canvas.width / 2, canvas.height / 2);
    performance.mark("flinch-first-frame");
});
// clang-format on

namespace {

bool drawn = false;

EM_BOOL Frame(double, void*) {
    if (!drawn) {
        empty_draw();
        drawn = true;
    }
    return EM_TRUE;
}

} // namespace

int main() {
    emscripten_request_animation_frame_loop(Frame, nullptr);
    return 0;
}
