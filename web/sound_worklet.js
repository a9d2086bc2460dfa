// The game's sound on the browser's audio thread. The page mixes on its main thread and posts
// blocks of interleaved stereo samples here; they are played in order, and at the end of every
// block (or when none is left) the page hears how many frames have been played, which is when
// it sends more. Frames with nothing to play are silence, counted once sound has begun. More
// than a third of a second queued (a main thread that sent ahead after a stall) is not let
// grow into a delay: the oldest blocks go unplayed, counted as dropped.
"use strict";

class FlinchSound extends AudioWorkletProcessor {
    constructor() {
        super();
        this.blocks = [];
        this.at = 0; // frames of the first block already played
        this.played = 0;
        this.silent = 0;
        this.dropped = 0;
        this.hungry = false; // told the page that nothing is left
        this.port.onmessage = (e) => {
            if (e.data instanceof Float32Array && e.data.length >= 2) {
                this.blocks.push(e.data);
                this.hungry = false;
                this.Trim();
            }
        };
    }

    Trim() {
        let queued = -this.at;
        for (const b of this.blocks) {
            queued += b.length >> 1;
        }
        if (queued <= 16384) {
            return;
        }
        while (queued > 8192 && this.blocks.length > 1) {
            const frames = (this.blocks[0].length >> 1) - this.at;
            this.blocks.shift();
            this.at = 0;
            queued -= frames;
            this.dropped += frames;
        }
    }

    process(inputs, outputs) {
        const left = outputs[0][0];
        const right = outputs[0][1] || left;
        const n = left.length;
        let i = 0;
        let tell = false;
        while (i < n && this.blocks.length > 0) {
            const block = this.blocks[0];
            const frames = block.length >> 1;
            const take = Math.min(n - i, frames - this.at);
            for (let k = 0, s = 2 * this.at; k < take; ++k, s += 2) {
                left[i + k] = block[s];
                right[i + k] = block[s + 1];
            }
            i += take;
            this.at += take;
            if (this.at >= frames) {
                this.blocks.shift();
                this.at = 0;
                tell = true;
            }
        }
        if (i < n) {
            left.fill(0, i);
            right.fill(0, i);
            if (this.played > 0) {
                this.silent += n - i;
            }
            tell = tell || !this.hungry;
            this.hungry = true;
        }
        this.played += i;
        if (tell) {
            this.port.postMessage({ played: this.played, silent: this.silent, dropped: this.dropped });
        }
        return true;
    }
}

registerProcessor("flinch-sound", FlinchSound);
