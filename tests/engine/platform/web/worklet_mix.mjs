// Plays a script of the engine mixer's commands through the page's audio worklet
// (web/sound_worklet.js) with the browser's worklet globals stood in for, and prints the left
// channel of what it renders, one sample a line (web_audio_test.cpp compares it with the
// engine's own mixer). Usage: node worklet_mix.mjs WORKLET SCRIPT
// Script lines: "rate R"; "clip ID RATE S0 S1 ..."; "forget ID"; "play VOICE CLIP VOLUME LOOP"; "stop VOICE";
// "volume VOICE V"; "master V"; "state MASTER TARGET" then "voice VOICE CLIP POSITION GAIN
// TARGET LOOP STOPPING" lines and "end"; "render FRAMES" (in quanta of 128).
import { readFileSync } from "node:fs";
import { runInThisContext } from "node:vm";

const [workletFile, scriptFile] = process.argv.slice(2);
const lines = readFileSync(scriptFile, "utf8").split("\n").filter((l) => l.trim() !== "");
let Processor = null;
global.sampleRate = Number(lines[0].split(" ")[1]);
global.currentTime = 0;
global.AudioWorkletProcessor = class {
    constructor() {
        this.port = { onmessage: null, postMessage() {} };
    }
};
global.registerProcessor = (name, cls) => {
    Processor = cls;
};
runInThisContext(readFileSync(workletFile, "utf8"), { filename: workletFile });
const node = new Processor();
const send = (data) => node.port.onmessage({ data });
const out = [];
let state = null;
for (const line of lines.slice(1)) {
    const w = line.trim().split(/\s+/);
    const n = w.slice(1).map(Number);
    switch (w[0]) {
    case "clip":
        send({ type: "clip", id: n[0], rate: n[1], samples: Float32Array.from(n.slice(2)) });
        break;
    case "play":
        send({ type: "play", voice: n[0], clip: n[1], volume: n[2], loop: n[3] !== 0 });
        break;
    case "stop":
        send({ type: "stop", voice: n[0] });
        break;
    case "volume":
        send({ type: "volume", voice: n[0], volume: n[1] });
        break;
    case "forget":
        send({ type: "forget", id: n[0] });
        break;
    case "master":
        send({ type: "master", volume: n[0] });
        break;
    case "state":
        state = { type: "state", master: n[0], masterTarget: n[1], voices: [] };
        break;
    case "voice":
        state.voices.push({ voice: n[0], clip: n[1], position: n[2], volume: n[3], gain: n[3], target: n[4],
            loop: n[5] !== 0, stopping: n[6] !== 0 });
        break;
    case "end":
        send(state);
        break;
    case "render":
        for (let done = 0; done < n[0]; done += 128) {
            const left = new Float32Array(128);
            const right = new Float32Array(128);
            node.process([], [[left, right]]);
            for (let i = 0; i < 128; ++i) {
                if (left[i] !== right[i]) {
                    throw new Error(`left and right differ at ${out.length + i}`);
                }
                out.push(left[i]);
            }
            global.currentTime += 128 / global.sampleRate;
        }
        break;
    default:
        throw new Error(`unknown script line: ${line}`);
    }
}
process.stdout.write(out.map((s) => s.toPrecision(9)).join("\n") + "\n");
