// Audio: browsers start a context only from a tap or key, so it is made on the first one
// (input.js calls F.unlock). The mixer runs on the main thread (no threads in this build).
// Where the browser has audio worklets, the page's sound_worklet.js plays on the audio
// thread what the main thread mixes and posts to it, a few blocks ahead (F.audioPath
// "worklet"); elsewhere, or when the worklet does not load, a script processor pulls from the
// mixer on the main thread ("script processor"). F.framesPlayed counts the frames either
// has handed to the speaker.
mergeInto(LibraryManager.library, {
    flinch_web_audio_init: function() {
        var F = Module["flinch"];
        F.rate = 48000;
        F.framesPlayed = 0;
        F.framesSilent = 0; // the worklet had nothing to play, after it had begun
        F.framesDropped = 0; // queued too far ahead, left unplayed
        // Mixes `frames` frames into a new interleaved block (silence when the mixer is off).
        var mix = function(frames) {
            var p = _flinch_web_audio(frames) >> 2;
            return p ? HEAPF32.slice(p, p + 2 * frames) : new Float32Array(2 * frames);
        };
        var scriptProcessor = function(A) {
            var node = A.createScriptProcessor(1024, 0, 2);
            node.onaudioprocess = function(ev) {
                var out = ev.outputBuffer;
                var n = out.length;
                var left = out.getChannelData(0);
                var right = out.getChannelData(1);
                var block = mix(n);
                for (var i = 0; i < n; ++i) {
                    left[i] = block[2 * i];
                    right[i] = block[2 * i + 1];
                }
                F.framesPlayed += n;
            };
            F.audioPath = "script processor";
            return node;
        };
        // Blocks of 512 frames, 2048 queued at first (43 ms at 48 kHz, as far ahead as the
        // script processor's double buffer). Each time the worklet ran dry because the main
        // thread answered late, another block is kept queued, up to 8192 (171 ms): a slow
        // phone trades a little delay for sound without holes, a fast one keeps it short.
        var Block = 512;
        F.audioAhead = 2048;
        var worklet = function(A) {
            var node = new AudioWorkletNode(A, "flinch-sound",
                {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
            var sent = 0;
            var used = 0; // frames the worklet has played or dropped, as it last said
            var begun = A.currentTime;
            var feed = function() {
                // Its word comes late on a busy main thread; the audio clock, less the silence
                // it reported, says how far it has got at least.
                var clock = Math.round((A.currentTime - begun) * A.sampleRate) - F.framesSilent;
                var at = Math.max(used, Math.min(sent, clock));
                while (sent - at < F.audioAhead) {
                    var block = mix(Block);
                    node.port.postMessage(block, [block.buffer]);
                    sent += Block;
                }
            };
            node.port.onmessage = function(e) {
                if (e.data.silent > F.framesSilent && F.audioAhead < 8192) {
                    F.audioAhead += Block;
                }
                F.framesPlayed = e.data.played;
                F.framesSilent = e.data.silent;
                F.framesDropped = e.data.dropped;
                used = e.data.played + e.data.dropped;
                feed();
            };
            // Every frame tops the queue up too: on a busy main thread the worklet's messages
            // wait behind the frames, and the frames keep coming.
            F.audioFeed = feed;
            feed();
            F.audioPath = "worklet";
            return node;
        };
        var connect = function(A, make) {
            if (F.audio !== A) {
                return; // stopped meanwhile
            }
            try {
                F.node = make(A);
            } catch (x) {
                F.warn("audio: no sound worklet (" + x + "); playing through a script processor");
                F.node = scriptProcessor(A);
            }
            F.node.connect(A.destination);
        };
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
                F.audio = A;
                if (A.audioWorklet && typeof AudioWorkletNode === "function") {
                    var url = Module["locateFile"] ? Module["locateFile"]("sound_worklet.js", "")
                        : "sound_worklet.js";
                    A.audioWorklet.addModule(url).then(function() {
                        connect(A, worklet);
                    }, function(x) {
                        F.warn("audio: the sound worklet did not load (" + x +
                               "); playing through a script processor");
                        connect(A, scriptProcessor);
                    });
                } else {
                    connect(A, scriptProcessor);
                }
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
            if (F.node) {
                F.node.disconnect();
                F.node = null;
            }
            F.audioFeed = null;
            F.audio.close().then(F.noop, F.noop);
            F.audio = null;
        }
    },

    // After each frame: the worklet's queue topped up to where it should be.
    flinch_web_audio_feed: function() {
        var F = Module["flinch"];
        if (F.audioFeed && F.audio && F.audio.state === "running") {
            F.audioFeed();
        }
    },

    flinch_web_audio_live: function() {
        var A = Module["flinch"].audio;
        return A && A.state === "running" ? 1 : 0;
    },
});
