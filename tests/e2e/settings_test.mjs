// The settings live in the browser's local storage and come back after a reload.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { DailyReward, GamePage, LaunchBrowser, NewPhone, SeedSettings } from "./harness.mjs";

const Sound = "Canvas/MainMenu/AnimationHolder/BottomBar/SoundButton";
const Switch = "Canvas/PopUps/PopUpSettings/AnimationHolder/Body/VibrationSwitch";

// The settings pop-up opened from the menu, then its vibration switch flipped; what is saved.
async function OpenSettingsAndFlipVibration(game) {
    await game.TapObject("Canvas/MainMenu/AnimationHolder/BottomBar/SettingsButton");
    await game.WaitForObject(Switch);
    await game.page.waitForTimeout(1200); // the pop-up's opening
    return FlipVibration(game);
}
async function FlipVibration(game) {
    await game.TapObject(Switch);
    await game.page.waitForTimeout(300);
    return game.page.evaluate(() => localStorage.getItem("flinch-settings"));
}

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

test("the sound switch survives a reload", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.ReachMenu();
    assert.equal(await game.Has(`${Sound}/SoundOffImage`), false, "sound starts on");
    await game.TapObject(Sound);
    await game.WaitForObject(`${Sound}/SoundOffImage`);
    const saved = await game.page.evaluate(() => localStorage.getItem("flinch-settings"));
    assert.match(saved, /^i SoundOn 0$/m, "the switch is written to local storage at once");

    await game.Reload();
    await game.WaitForMenu();
    await game.page.waitForTimeout(500); // the moment a reward would take to open
    assert.equal(await game.Has(`${Sound}/SoundOffImage`), true, "sound is still off after the reload");
    assert.equal(await game.Has(DailyReward), false, "today's reward stays collected");
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("damaged saved settings are kept aside and the game starts from defaults", async () => {
    const context = await NewPhone(browser);
    await SeedSettings(context, "not settings at all");
    const game = await GamePage.Open(context, "?trace");
    await game.WaitForMenu();
    const stored = await game.page.evaluate(() => ({
        aside: localStorage.getItem("flinch-settings.bad-1"),
    }));
    assert.equal(stored.aside, "not settings at all");
    assert.equal(await game.Has(`${Sound}/SoundOffImage`), false, "defaults: sound on");
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("the vibration switch is saved and buzzes the phone when turned on", async () => {
    const context = await NewPhone(browser);
    await context.addInitScript(() => {
        window.buzzes = [];
        navigator.vibrate = (ms) => {
            window.buzzes.push(ms);
            return true;
        };
    });
    const game = await GamePage.Open(context, "?trace");
    await game.ReachMenu();
    assert.match(await OpenSettingsAndFlipVibration(game), /^i VibrationOn 0$/m, "off, and written at once");
    assert.deepEqual(await game.page.evaluate(() => window.buzzes), []);
    assert.match(await FlipVibration(game), /^i VibrationOn 1$/m);
    assert.deepEqual(await game.page.evaluate(() => window.buzzes), [50], "felt once, turned on");
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("two tabs that change settings in turn keep both changes", async () => {
    const context = await NewPhone(browser);
    const first = await GamePage.Open(context, "?trace");
    await first.ReachMenu();
    // The second tab opens on what the first one saved; from here each has its own copy.
    const second = await GamePage.Open(context, "?trace");
    await second.WaitForMenu();
    await first.TapObject(Sound);
    await first.WaitForObject(`${Sound}/SoundOffImage`);
    const saved = await OpenSettingsAndFlipVibration(second);
    assert.match(saved, /^i VibrationOn 0$/m, "the second tab's change");
    assert.match(saved, /^i SoundOn 0$/m, "the first tab's change is not undone by the second");
    assert.ok(second.trace.some((t) => /another tab of the game saved/.test(t.what)), "said in the log");
    assert.deepEqual(first.problems, []);
    assert.deepEqual(second.problems, []);
    await context.close();
});
