// The page's side of the browser backend, shared by the other files here: the state in
// Module.flinch (the canvas, the caches, the finger slots, the audio context and the wake
// lock, which the browser tests read too), the canvas element, log lines, strings to and
// from the engine, what the system is and opening addresses. The other files add their
// concern to the same state: canvas.js draws, input.js forwards pointers, keys and the
// page's life, audio.js runs Web Audio, wake_lock.js keeps the screen on, storage.js is the
// settings' local storage, haptics.js buzzes the phone.
mergeInto(LibraryManager.library, {
    // Made first (WebBackend's constructor): the others add to the state it makes.
    flinch_web_init: function(inbox, inboxBytes) {
        var F = Module["flinch"] || {};
        Module["flinch"] = F;
        var canvas = document.getElementById("flinch");
        if (!canvas) {
            canvas = document.createElement("canvas");
            canvas.id = "flinch";
            document.body.appendChild(canvas);
        }
        F.canvas = canvas;
        F.inbox = inbox;
        F.inboxBytes = inboxBytes;
        F.decoder = new TextDecoder();
        F.warned = {};
        F.noop = function() {};

        // Log lines once each, as plain console lines like the engine's own.
        F.warn = function(line) {
            if (!F.warned[line]) {
                F.warned[line] = 1;
                console.log(line);
            }
        };
        F.str = function(ptr, len) {
            return len > 0 ? F.decoder.decode(HEAPU8.subarray(ptr, ptr + len)) : "";
        };
        F.put = function(text) {
            stringToUTF8(text, F.inbox, F.inboxBytes);
            return F.inbox;
        };

        if (navigator.storage && navigator.storage.persist) {
            navigator.storage.persist().then(F.noop, F.noop);
        }
    },

    // 1 Android, 2 iPhone or iPad (which may call itself a Mac with a touch screen), 0 other.
    flinch_web_system: function() {
        var ua = navigator.userAgent || "";
        if (ua.indexOf("Android") >= 0) {
            return 1;
        }
        var apple = ua.indexOf("iPhone") >= 0 || ua.indexOf("iPad") >= 0 || ua.indexOf("iPod") >= 0;
        if (apple || (ua.indexOf("Macintosh") >= 0 && navigator.maxTouchPoints > 1)) {
            return 2;
        }
        return 0;
    },

    flinch_web_open: function(url) {
        window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    },
});
