// The page around the game: the module settings flinch.js reads, the status line, the full
// screen button (placed in a letterbox bar when there is room for it) and the service worker.
// The staged page names its files with a hash of their contents; this script's own tag says
// what flinch.wasm, flinch.data and the sound worklet are called in this build.
"use strict";

var Module = (function () {
    var script = document.currentScript;
    var files = {
        "flinch.wasm": (script && script.dataset.wasm) || "flinch.wasm",
        "flinch.data": (script && script.dataset.data) || "flinch.data",
        "sound_worklet.js": (script && script.dataset.worklet) || "sound_worklet.js",
    };
    var status = document.getElementById("status");
    var show = function (text) {
        status.textContent = text;
        status.hidden = false;
        document.documentElement.classList.remove("running");
    };
    if (typeof WebAssembly !== "object") {
        show("This browser cannot run Flinch: it has no WebAssembly.");
    }
    return {
        canvas: document.getElementById("flinch"),
        locateFile: function (path, prefix) {
            return (prefix || "") + (files[path] || path);
        },
        // The game's log lines are plain lines without levels: the console's ordinary log.
        print: function (text) {
            console.log(text);
        },
        printErr: function (text) {
            console.log(text);
        },
        onAbort: function (what) {
            show("Flinch stopped: " + what);
        },
    };
})();

(function () {
    var button = document.getElementById("fullscreen");
    var root = document.documentElement;
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    var fullscreenElement = function () {
        return document.fullscreenElement || document.webkitFullscreenElement;
    };
    var installed = function () {
        return window.matchMedia("(display-mode: fullscreen), (display-mode: standalone)").matches;
    };
    // In the bar above a tall letterbox, or beside a wide one, the button covers no control.
    var place = function () {
        var w = window.innerWidth, h = window.innerHeight;
        var topBar = (h - (w * 16) / 9) / 2;
        var sideBar = (w - (h * 9) / 16) / 2;
        var size = 44;
        button.style.top = (topBar >= size + 8 ? Math.round((topBar - size) / 2) : 8) + "px";
        button.style.right = (sideBar >= size + 8 ? Math.round((sideBar - size) / 2) : 8) + "px";
        button.hidden = !request || installed() || !!fullscreenElement();
    };
    button.addEventListener("click", function () {
        button.blur();
        if (!request) {
            return;
        }
        Promise.resolve(request.call(root, { navigationUI: "hide" }))
            .then(function () {
                if (screen.orientation && screen.orientation.lock) {
                    return screen.orientation.lock("portrait");
                }
            })
            .catch(function () {});
    });
    document.addEventListener("fullscreenchange", place);
    document.addEventListener("webkitfullscreenchange", place);
    window.addEventListener("resize", place);
    place();

    // Offline play. Browsers only allow service workers on https and on localhost.
    if ("serviceWorker" in navigator && window.isSecureContext) {
        window.addEventListener("load", function () {
            navigator.serviceWorker.register("sw.js").catch(function (e) {
                console.log("offline copy unavailable: " + e);
            });
        });
    }
})();
