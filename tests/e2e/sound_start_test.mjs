// A browser plays nothing before the first tap: the menu says "tap for sound" until the page's
// audio has started, and the first tap starts it.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { CollectReward, DailyReward, GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

const Hint = "Canvas/SoundStart/Hint";

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

test("the menu says tap for sound until the first tap starts it", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.WaitForMenu();
    assert.equal(await game.Has(Hint), true, "no tap yet: the hint shows");
    const state = () => game.page.evaluate(() => (Module.flinch.audio ? Module.flinch.audio.state : "none"));
    assert.notEqual(await state(), "running", "no sound before a gesture");
    await game.Screenshot("tap-for-sound");
    // The first tap of any kind: COLLECT on the day's reward, or the hint itself.
    await game.TapObject((await game.Has(DailyReward)) ? CollectReward : Hint);
    await game.WaitFor((p) => !Module.flinch.find(p), "the hint to go once sound runs", Hint);
    assert.equal(await state(), "running");
    await game.Screenshot("sound-running");
    assert.deepEqual(game.problems, []);
    await context.close();
});
