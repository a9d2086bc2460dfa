// The page's sound on a slow phone: with the CPU slowed six times (frames of 60-400 ms) the
// audio worklet plays every frame of the context's clock, with nothing to wait for from the
// main thread, and the plays of a match's slaps still reach it. The menu's sound button and a
// hidden tab still silence what the worklet mixes.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { CollectReward, DailyReward, GamePage, LaunchBrowser, NewPhone, Phone } from "./harness.mjs";

const Sound = "Canvas/MainMenu/AnimationHolder/BottomBar/SoundButton";
const Hint = "Canvas/SoundStart/Hint";

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

// What the page's audio path has said so far. `silent` is the frames an audio path that is fed
// by the main thread had nothing to play for; `clock` the context's time as of `played`.
function Heard(game) {
    return game.page.evaluate(() => {
        const F = Module.flinch;
        const stats = F.audio && F.audio.playbackStats ? F.audio.playbackStats.toJSON() : null;
        return {
            path: F.audioPath,
            played: F.framesPlayed || 0,
            silent: F.framesSilent || 0,
            clock: typeof F.audioClock === "number" ? F.audioClock : F.audio.currentTime,
            rate: F.audio.sampleRate,
            missing: F.audioMissing || 0,
            plays: F.audioLag ? F.audioLag.count : 0,
            lagMax: F.audioLag ? F.audioLag.max : 0,
            peak: F.audioPeak || 0,
            underruns: stats ? stats.underrunEvents : 0,
            state: F.audio.state,
        };
    });
}

// The page running with its sound started by a first touch.
async function WithSound(context, query, tap) {
    const game = await GamePage.Open(context, query);
    await tap(game);
    await game.WaitFor(() => Module.flinch.audio && Module.flinch.audio.state === "running" &&
        Module.flinch.audioPath && Module.flinch.framesPlayed > 0, "the sound to run");
    return game;
}

test("with the CPU slowed 6x the worklet plays without a gap and the slaps still reach it", async () => {
    const context = await NewPhone(browser);
    const bottom = { x: Phone.width / 2, y: Phone.height - 60 };
    const top = { x: Phone.width / 2, y: 60 };
    const game = await WithSound(context, "?scene=Level&players=2&seed=7", async (g) => {
        await g.WaitForScene("Level");
        await g.Touch([bottom]);
    });
    const cdp = await game.Cdp();
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 6 });
    try {
        const a = await Heard(game);
        // Three seconds of a match, both players slapping at a person's pace.
        for (let i = 0; i < 8; ++i) {
            await game.Touch([i % 2 === 0 ? bottom : top]);
            await game.page.waitForTimeout(320);
        }
        const b = await Heard(game);
        assert.equal(b.path, "worklet");
        assert.equal(b.silent - a.silent, 0, `${b.silent - a.silent} frames went silent for want of sound`);
        const share = (b.played - a.played) / ((b.clock - a.clock) * b.rate);
        assert.ok(share >= 0.99, `${(100 * share).toFixed(1)} % of the context's frames played`);
        assert.equal(b.underruns - a.underruns, 0, "the browser counted underruns of the audio output");
        assert.equal(b.missing, 0, "plays of clips the worklet was never sent");
        assert.ok(b.plays > a.plays, "the match's cues reached the worklet");
        assert.ok(b.lagMax < 0.05, `a play took ${(1000 * b.lagMax).toFixed(0)} ms to reach the audio thread`);
        assert.ok(b.peak > 0, "the match is heard");
    } finally {
        await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    }
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("the menu's sound button and a hidden tab silence the worklet; the music comes back", async () => {
    const context = await NewPhone(browser);
    const game = await WithSound(context, "?trace", async (g) => {
        await g.WaitForMenu();
        await g.TapObject((await g.Has(DailyReward)) ? CollectReward : Hint);
    });
    await game.CollectDailyReward();
    const loud = () => game.WaitFor(() => Module.flinch.audioVoices > 0 && Module.flinch.audioPeak > 0.01, "the menu music to play");
    await loud();
    await game.TapObject(Sound);
    await game.WaitForObject(`${Sound}/SoundOffImage`);
    await game.WaitFor(() => Module.flinch.audioPeak === 0, "the worklet to go quiet");
    await game.TapObject(Sound);
    await game.WaitFor((p) => !Module.flinch.find(p), "the sound to be on", `${Sound}/SoundOffImage`);
    await loud();

    await game.SetHidden(true);
    await game.WaitFor(() => Module.flinch.audio.state === "suspended", "the context to stop on a hidden tab");
    const hidden = await Heard(game);
    await game.page.waitForTimeout(300);
    assert.equal((await Heard(game)).played, hidden.played, "nothing is played while hidden");
    await game.SetHidden(false);
    await game.WaitFor(() => Module.flinch.audio.state === "running", "the context to run again");
    await game.WaitFor((n) => Module.flinch.framesPlayed > n, "the worklet to play again", hidden.played);
    await loud();
    assert.deepEqual(game.problems, []);
    await context.close();
});
