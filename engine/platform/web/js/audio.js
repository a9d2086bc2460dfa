// Audio: browsers start a context only from a tap or key, so it is made on the first one
// (input.js calls F.unlock). Where the browser has audio worklets, the page's sound_worklet.js
// mixes the game's sound on the audio thread (F.audioPath "worklet"): the engine's mixer passes
// each play, stop and volume change on as it takes it (web_audio.cpp, through the
// flinch_web_voice_* calls below) and each clip is copied over once, so the sound never waits
// for the main thread, however slow its frames. Elsewhere, or when the worklet does not load, a
// script processor pulls from the mixer on the main thread ("script processor").
// F.framesPlayed counts the frames either has handed to the speaker; the worklet also reports
// plays of clips it was never sent (F.audioMissing, none expected), how long its plays took
// from the page's clock to its own (F.audioLag), the voices it mixes (F.audioVoices) and the
// loudest sample of its last report (F.audioPeak). The browser counts the audio output's own
// underruns (AudioContext.playbackStats, where it has them).
mergeInto(LibraryManager.library, {
    flinch_web_audio_init: function() {
        var F = Module["flinch"];
        F.rate = 48000;
        F.framesPlayed = 0;
        F.audioMissing = 0; // plays of clips the worklet was never sent (none expected)
        F.audioLag = {max: 0, mean: 0, count: 0}; // seconds from a play's post to the worklet
        F.voices = null; // the worklet's port, once it mixes
        // Mixes `frames` frames into a new interleaved block (silence when the mixer is off).
        var mix = function(frames) {
            var p = _flinch_web_audio(frames) >> 2;
            return p ? HEAPF32.slice(p, p + 2 * frames) : new Float32Array(2 * frames);
        };
        var scriptProcessor = function(A) {
            // The worklet plays each clip at the context's rate; this takes the mixer's frames
            // as they are.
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
        var worklet = function(A) {
            var node = new AudioWorkletNode(A, "flinch-sound",
                {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
            node.port.onmessage = function(e) {
                var d = e.data;
                F.framesPlayed = d.played;
                F.audioClock = d.time; // the context's time when it said so
                F.audioMissing = d.missing;
                F.audioVoices = d.sounding;
                F.audioPeak = d.peak;
                F.audioLag = {max: d.lagMax, mean: d.lagCount ? d.lagSum / d.lagCount : 0,
                              count: d.lagCount};
            };
            F.voices = node.port;
            F.audioPath = "worklet";
            _flinch_web_audio_connect(); // the clips and voices sounding now go over
            return node;
        };
        var connect = function(A, make) {
            if (F.audio !== A) {
                return; // stopped meanwhile
            }
            try {
                F.node = make(A);
            } catch (x) {
                F.voices = null;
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
            F.voices = null;
            F.audio.close().then(F.noop, F.noop);
            F.audio = null;
        }
    },

    flinch_web_audio_live: function() {
        var F = Module["flinch"];
        var A = F.audio;
        if (!A || !F.node || A.state !== "running") {
            return 0;
        }
        return F.voices ? 2 : 1;
    },

    // The worklet's side of the engine's mixer (web_audio.cpp); nothing while it has none.
    flinch_web_voices_live: function() {
        return Module["flinch"].voices ? 1 : 0;
    },

    flinch_web_voice_clip: function(id, samples, count, rate) {
        var port = Module["flinch"].voices;
        if (port) {
            var p = samples >> 2;
            var copy = HEAPF32.slice(p, p + count);
            port.postMessage({type: "clip", id: id, rate: rate, samples: copy}, [copy.buffer]);
        }
    },

    flinch_web_voice_forget: function(id) {
        var port = Module["flinch"].voices;
        if (port) {
            port.postMessage({type: "forget", id: id});
        }
    },

    flinch_web_voice_play: function(voice, clip, volume, loop) {
        var F = Module["flinch"];
        if (F.voices) {
            F.voices.postMessage({type: "play", voice: voice >>> 0, clip: clip, volume: volume,
                                  loop: loop !== 0, at: F.audio ? F.audio.currentTime : 0});
        }
    },

    flinch_web_voice_stop: function(voice) {
        var port = Module["flinch"].voices;
        if (port) {
            port.postMessage({type: "stop", voice: voice >>> 0});
        }
    },

    flinch_web_voice_volume: function(voice, volume) {
        var port = Module["flinch"].voices;
        if (port) {
            port.postMessage({type: "volume", voice: voice >>> 0, volume: volume});
        }
    },

    flinch_web_voice_master: function(volume) {
        var port = Module["flinch"].voices;
        if (port) {
            port.postMessage({type: "master", volume: volume});
        }
    },

    flinch_web_voice_state: function(voices, count, master, masterTarget) {
        var port = Module["flinch"].voices;
        if (!port) {
            return;
        }
        var list = [];
        for (var i = 0, p = voices >> 3; i < count; ++i, p += 7) {
            list.push({voice: HEAPF64[p] >>> 0, clip: HEAPF64[p + 1], position: HEAPF64[p + 2],
                       volume: HEAPF64[p + 3], gain: HEAPF64[p + 3], target: HEAPF64[p + 4],
                       loop: HEAPF64[p + 5] !== 0, stopping: HEAPF64[p + 6] !== 0});
        }
        port.postMessage({type: "state", voices: list, master: master,
                          masterTarget: masterTarget});
    },
});
