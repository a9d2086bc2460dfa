// Audio: browsers start a context only from a tap or key, so it is made on the first one
// (input.js calls F.unlock). A script processor on the main thread pulls from the mixer
// (no threads in this build).
mergeInto(LibraryManager.library, {
    flinch_web_audio_init: function() {
        var F = Module["flinch"];
        F.rate = 48000;
        F.unlock = function() {
            F.wake();
            // A finger landing is not yet a gesture to the browser (lifting it is): asking
            // before that only earns a warning.
            var gesture = navigator.userActivation;
            if (!F.wantAudio || (gesture && !gesture.isActive)) {
                return;
            }
            var A = F.audio;
            if (!A) {
                var C = window.AudioContext || window.webkitAudioContext;
                if (!C) {
                    F.wantAudio = false;
                    F.warn("audio: this browser has no Web Audio; the game runs silent");
                    return;
                }
                try {
                    A = new C({sampleRate: F.rate, latencyHint: "interactive"});
                } catch (x) {
                    try {
                        A = new C();
                    } catch (y) {
                        F.wantAudio = false;
                        F.warn("audio: no audio context (" + y + "); the game runs silent");
                        return;
                    }
                }
                if (A.sampleRate !== F.rate) {
                    F.warn("audio: the browser mixes at " + A.sampleRate + " Hz, the game at " +
                           F.rate + " Hz; sounds play off pitch");
                }
                var node = A.createScriptProcessor(1024, 0, 2);
                node.onaudioprocess = function(ev) {
                    var out = ev.outputBuffer;
                    var n = out.length;
                    var left = out.getChannelData(0);
                    var right = out.getChannelData(1);
                    var p = _flinch_web_audio(n) >> 2;
                    if (!p) {
                        left.fill(0);
                        right.fill(0);
                        return;
                    }
                    var heap = HEAPF32;
                    for (var i = 0; i < n; ++i) {
                        left[i] = heap[p + 2 * i];
                        right[i] = heap[p + 2 * i + 1];
                    }
                };
                node.connect(A.destination);
                F.audio = A;
                F.node = node;
            }
            if (A.state !== "running" && document.visibilityState === "visible") {
                A.resume().then(F.noop, F.noop);
            }
        };
    },

    flinch_web_audio_start: function(rate) {
        var F = Module["flinch"];
        F.wantAudio = true;
        F.rate = rate;
    },

    flinch_web_audio_stop: function() {
        var F = Module["flinch"];
        F.wantAudio = false;
        if (F.audio) {
            F.node.disconnect();
            F.audio.close().then(F.noop, F.noop);
            F.audio = null;
        }
    },

    flinch_web_audio_live: function() {
        var A = Module["flinch"].audio;
        return A && A.state === "running" ? 1 : 0;
    },
});
