// The page's sound: through an audio worklet where the browser has one (no deprecation warning
// from a script processor), playing at the mixing rate without gaps; through the script
// processor where it has none. The worklet file is staged under a
// hashed name, allowed by the page's content policy and in the offline copy's list.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { BaseUrl, CollectReward, DailyReward, GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

const Hint = "Canvas/SoundStart/Hint";

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

// Opens the menu, taps to start sound and waits until it runs; returns every console line.
async function StartSound(context) {
    const page = await context.newPage();
    const lines = [];
    page.on("console", (m) => lines.push(`${m.type()}: ${m.text()}`));
    const game = new GamePage(page);
    await game.Goto("?trace");
    await game.WaitForMenu();
    await game.TapObject((await game.Has(DailyReward)) ? CollectReward : Hint);
    await game.WaitFor(() => Module.flinch.audio && Module.flinch.audio.state === "running" &&
        Module.flinch.audioPath && Module.flinch.framesPlayed > 0, "the sound to run");
    return { game, lines };
}

// Frames handed to the speaker per second over about two seconds, and the frames of silence
// an audio path fed by the main thread had to play meanwhile for want of samples (the worklet
// mixes itself and keeps no such count: none).
async function Rate(game) {
    const read = () => game.page.evaluate(() => ({
        frames: Module.flinch.framesPlayed, silent: Module.flinch.framesSilent || 0, at: performance.now(),
    }));
    await game.page.waitForTimeout(500); // past the start
    const a = await read();
    await game.page.waitForTimeout(2000);
    const b = await read();
    const seconds = (b.at - a.at) / 1000;
    return { perSecond: (b.frames - a.frames) / seconds, silent: b.silent - a.silent, frames: b.frames - a.frames };
}

test("the sound plays through the worklet at the mixing rate without gaps or warnings", async () => {
    const context = await NewPhone(browser);
    const { game, lines } = await StartSound(context);
    assert.equal(await game.page.evaluate(() => Module.flinch.audioPath), "worklet");
    const rate = await game.page.evaluate(() => Module.flinch.audio.sampleRate);
    const r = await Rate(game);
    assert.ok(Math.abs(r.perSecond - rate) < rate * 0.1, `${r.perSecond.toFixed(0)} frames a second, wanted ${rate}`);
    assert.ok(r.silent < r.frames * 0.02, `${r.silent} of ${r.frames} frames were silence for want of samples`);
    const warned = lines.filter((l) => /ScriptProcessor|deprecat/i.test(l) || l.startsWith("warning"));
    assert.deepEqual(warned, []);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("without audio worklets the script processor plays at the mixing rate", async () => {
    const context = await NewPhone(browser);
    await context.addInitScript(() => {
        delete window.AudioWorkletNode;
    });
    const { game } = await StartSound(context);
    assert.equal(await game.page.evaluate(() => Module.flinch.audioPath), "script processor");
    const rate = await game.page.evaluate(() => Module.flinch.audio.sampleRate);
    const r = await Rate(game);
    assert.ok(Math.abs(r.perSecond - rate) < rate * 0.1, `${r.perSecond.toFixed(0)} frames a second, wanted ${rate}`);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("the worklet file is staged by content hash and listed in the offline copy", async () => {
    const html = await (await fetch(BaseUrl)).text();
    const name = html.match(/data-worklet="(sound_worklet\.[0-9a-f]{10}\.js)"/)?.[1];
    assert.ok(name, "index.html names the hashed worklet");
    const worker = await (await fetch(`${BaseUrl}sw.js`)).text();
    assert.ok(worker.includes(`"${name}"`), "the service worker caches it");
    const r = await fetch(`${BaseUrl}${name}`);
    assert.equal(r.status, 200);
    assert.match(r.headers.get("cache-control"), /immutable/);
});
