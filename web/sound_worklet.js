// The game's sound on the browser's audio thread, mixed here so that it never waits for the
// page's main thread: a slow frame there delays a cue's start by that frame, never the sound
// already playing. The page sends each clip the game's synthesizer made once (mono samples and
// their rate), then plays, stops and volume changes as the engine's mixer takes them, under
// the same voice handles; this mixes the voices the way the engine's mixer (engine/audio/
// mixer.cpp) does: the same voice pool and take-over order, the same 5 ms volume ramps, the
// same soft limit at full scale. When the page first connects it sends what every voice is
// doing at that moment, so a loop started before the first tap carries on from where it is.
//
// Every 2048 frames, and when asked, the page hears how far the output has got: frames played
// (every one: there is no queue here to run dry), plays of clips it was never sent, how long
// plays took from the page's clock to this thread's, the voices sounding and the loudest
// sample since the last report.
"use strict";
/* global sampleRate, currentTime */ // the audio worklet's own globals

const VoiceCount = 32;
const RampSeconds = 0.005;
const Knee = 0.8;
const Room = 1 - Knee;
const ReportFrames = 2048;

// Linear below the knee; above it a tanh shoulder that meets it with the same slope and never
// passes 1. Not a number is silence.
function SoftClip(x) {
    const magnitude = Math.abs(x);
    if (magnitude <= Knee) {
        return x;
    }
    if (!(magnitude < 1e30)) {
        return Number.isNaN(x) ? 0 : Math.sign(x);
    }
    return Math.sign(x) * (Knee + Room * Math.tanh((magnitude - Knee) / Room));
}

function RampToward(value, target, step) {
    return value < target ? Math.min(value + step, target) : Math.max(value - step, target);
}

function FreeVoice() {
    return { handle: 0, clip: null, position: 0, step: 1, gain: 0, target: 0, loop: false, stopping: false };
}

class FlinchSound extends AudioWorkletProcessor {
    constructor() {
        super();
        this.clips = new Map(); // id -> { samples, rate }
        this.voices = [];
        for (let i = 0; i < VoiceCount; ++i) {
            this.voices.push(FreeVoice());
        }
        this.master = 1;
        this.masterTarget = 1;
        this.rampStep = 1 / Math.max(1, RampSeconds * sampleRate);
        this.mono = new Float32Array(128);
        this.played = 0;
        this.missing = 0;
        this.lagMax = 0;
        this.lagSum = 0;
        this.lagCount = 0;
        this.peak = 0; // the loudest sample since the last report
        this.sinceReport = 0;
        this.port.onmessage = (e) => this.Take(e.data);
    }

    Take(m) {
        if (!m || typeof m !== "object") {
            return;
        }
        switch (m.type) {
        case "clip":
            if (m.samples instanceof Float32Array && m.samples.length > 0 && m.rate > 0) {
                this.clips.set(m.id, { samples: m.samples, rate: m.rate });
            }
            break;
        case "forget":
            this.clips.delete(m.id);
            break;
        case "play":
            this.Play(m);
            if (typeof m.at === "number") {
                const lag = Math.max(0, currentTime - m.at);
                this.lagMax = Math.max(this.lagMax, lag);
                this.lagSum += lag;
                ++this.lagCount;
            }
            break;
        case "stop": {
            const v = this.Find(m.voice);
            if (v) {
                v.stopping = true;
                v.target = 0;
            }
            break;
        }
        case "volume": {
            const v = this.Find(m.voice);
            if (v && !v.stopping) {
                v.target = m.volume;
            }
            break;
        }
        case "master":
            this.masterTarget = m.volume;
            break;
        case "state":
            // What the engine's mixer is doing right now replaces whatever sounded here.
            for (let i = 0; i < VoiceCount; ++i) {
                this.voices[i] = FreeVoice();
            }
            this.master = m.master;
            this.masterTarget = m.masterTarget;
            for (const s of m.voices || []) {
                const v = this.Play(s);
                if (v) {
                    v.position = s.position;
                    v.gain = s.gain;
                    v.target = s.target;
                    v.stopping = s.stopping;
                }
            }
            break;
        case "report":
            this.Report();
            break;
        }
    }

    Find(handle) {
        for (const v of this.voices) {
            if (v.handle === handle && handle !== 0) {
                return v;
            }
        }
        return null;
    }

    // A free voice, else the oldest fading one, else the oldest one-shot, else the oldest.
    Choose() {
        let fading = -1;
        let oneShot = -1;
        let any = -1;
        for (let i = 0; i < VoiceCount; ++i) {
            const v = this.voices[i];
            if (v.handle === 0) {
                return i;
            }
            const older = (current) => current < 0 || v.handle < this.voices[current].handle;
            if (v.stopping && older(fading)) {
                fading = i;
            }
            if (!v.loop && older(oneShot)) {
                oneShot = i;
            }
            if (older(any)) {
                any = i;
            }
        }
        if (fading >= 0) {
            return fading;
        }
        return oneShot >= 0 ? oneShot : any;
    }

    Play(m) {
        const clip = this.clips.get(m.clip);
        if (!clip) {
            ++this.missing;
            return null;
        }
        const i = this.Choose();
        const v = FreeVoice();
        v.handle = m.voice;
        v.clip = clip;
        v.step = clip.rate / sampleRate;
        // No fade-in: the synthesizer shapes every attack.
        v.gain = m.volume;
        v.target = m.volume;
        v.loop = !!m.loop;
        this.voices[i] = v;
        return v;
    }

    // Adds voice `index` into `out` (mono); false once the voice is done.
    Mix(index, out, frames) {
        const v = this.voices[index];
        const samples = v.clip.samples;
        const length = samples.length;
        let position = v.position;
        let gain = v.gain;
        for (let frame = 0; frame < frames; ++frame) {
            if (position >= length) {
                if (!v.loop) {
                    this.voices[index] = FreeVoice();
                    return;
                }
                position %= length;
            }
            if (gain !== v.target) {
                gain = RampToward(gain, v.target, this.rampStep);
            }
            if (v.stopping && gain <= 0) {
                this.voices[index] = FreeVoice();
                return;
            }
            const i = Math.floor(position);
            const frac = Math.fround(position - i);
            const a = samples[i];
            const b = i + 1 < length ? samples[i + 1] : (v.loop ? samples[0] : 0);
            out[frame] += (a + (b - a) * frac) * gain;
            position += v.step;
        }
        v.position = position;
        v.gain = gain;
    }

    Report() {
        this.sinceReport = 0;
        let sounding = 0;
        for (const v of this.voices) {
            if (v.handle !== 0) {
                ++sounding;
            }
        }
        this.port.postMessage({
            played: this.played,
            time: currentTime,
            missing: this.missing,
            lagMax: this.lagMax,
            lagSum: this.lagSum,
            lagCount: this.lagCount,
            sounding,
            peak: this.peak,
        });
        this.peak = 0;
    }

    process(inputs, outputs) {
        const left = outputs[0][0];
        const right = outputs[0][1] || left;
        const n = left.length;
        if (this.mono.length !== n) {
            this.mono = new Float32Array(n);
        }
        const mono = this.mono;
        mono.fill(0);
        for (let i = 0; i < VoiceCount; ++i) {
            if (this.voices[i].handle !== 0) {
                this.Mix(i, mono, n);
            }
        }
        let master = this.master;
        const target = this.masterTarget;
        let peak = 0;
        for (let k = 0; k < n; ++k) {
            if (master !== target) {
                master = RampToward(master, target, this.rampStep);
            }
            const s = SoftClip(mono[k] * master);
            left[k] = s;
            right[k] = s;
            peak = Math.max(peak, Math.abs(s));
        }
        this.master = master;
        this.peak = Math.max(this.peak, peak);
        this.played += n;
        this.sinceReport += n;
        if (this.sinceReport >= ReportFrames) {
            this.Report();
        }
        return true;
    }
}

registerProcessor("flinch-sound", FlinchSound);
