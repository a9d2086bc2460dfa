// The rate prompt in the browser: the shipped scene has no store page for a browser, so a star
// thanks the player (the picture shows it) and opens no window.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { GamePage, LaunchBrowser, NewPhone, SeedSettings } from "./harness.mjs";

const Prompt = "Canvas/PopUps/PopUpRate";
const Stars = `${Prompt}/AnimationHolder/Body/ContentHolder/StarsHolder`;

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

test("a star on the rate prompt thanks the player and opens nothing", async () => {
    const context = await NewPhone(browser);
    // Five starts counted: this one is the sixth and brings the prompt. Today's reward is
    // already taken, so the prompt does not wait for another start.
    const d = new Date();
    const day = [d.getFullYear(), d.getMonth() + 1, d.getDate()].map((n) => String(n).padStart(2, "0")).join("-");
    await SeedSettings(context, "flinch-settings 1\ni appStartedNumber 5\n" +
        `s DailyRewardLastDate ${day}\ni DailyRewardLastLevel 1\n`);
    const game = await GamePage.Open(context, "?trace");
    const opened = [];
    context.on("page", (p) => opened.push(p.url()));
    await game.WaitForScene("MainScene");
    await game.WaitForObject(Prompt);
    await game.WaitForTrace(/^anim Canvas\/PopUps\/PopUpRate /);
    await game.page.waitForTimeout(800);
    const mark = game.trace.length;
    await game.TapObject(`${Stars}/StarBG5`);
    await game.WaitForTrace(new RegExp(`^click ${Stars}/StarBG5$`), mark);
    await game.page.waitForTimeout(300);
    await game.Screenshot("24-rate-thanks");
    await game.WaitFor((p) => !Module.flinch.find(p), "the prompt to close", Prompt);
    assert.deepEqual(opened, [], "no window or tab was opened");
    assert.deepEqual(game.problems, []);
    await context.close();
});
