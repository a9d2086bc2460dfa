// The page as a player first meets it: it loads clean, the intro plays into the main menu,
// a tap reaches a button, and the first tap starts the sound.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { GamePage, LaunchBrowser, NewPhone, Phone } from "./harness.mjs";

const Menu = "Canvas/MainMenu/AnimationHolder";
const DailyReward = "Canvas/PopUps/DailyReward";
const Collect = "Canvas/PopUps/DailyReward/AnimationHolder/Body/CollectButton";

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

test("the page loads without errors and plays the intro into the main menu", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.WaitForTrace(/^scene Intro$/);
    await game.Screenshot("01-intro");
    await game.WaitForMenu();
    await game.Screenshot("02-main-menu");
    assert.ok(await game.Has(`${Menu}/TwoPlayersButton`), "the main menu shows its two-player button");
    const seen = game.trace.filter((t) => t.what.startsWith("scene ")).map((t) => t.what);
    assert.equal(seen[0], "scene Intro");
    assert.equal(seen[seen.length - 1], "scene MainScene");
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("a tap on a button presses it, and the first tap starts the sound", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.WaitForMenu();
    assert.equal(await game.page.evaluate(() => Module.flinch.audio), undefined,
        "no audio context before the player has touched the page");

    // A first visit opens the daily reward over the menu; collecting it is the first tap.
    await game.WaitForObject(DailyReward);
    let mark = game.trace.length;
    await game.TapObject(Collect);
    await game.WaitForTrace(new RegExp(`^click ${Collect}$`), mark);
    await game.WaitFor(() => Module.flinch.audio && Module.flinch.audio.state === "running",
        "the audio context to run after the first tap");
    await game.WaitFor((p) => !Module.flinch.find(p), "the daily reward to close", DailyReward);
    await game.Screenshot("03-main-menu-collected");

    mark = game.trace.length;
    await game.TapObject(`${Menu}/BottomBar/SettingsButton`);
    await game.WaitForTrace(new RegExp(`^click ${Menu}/BottomBar/SettingsButton$`), mark);
    await game.WaitForObject("Canvas/PopUps/PopUpSettings");
    await game.page.waitForTimeout(700); // let the pop-up finish opening for the picture
    await game.Screenshot("04-settings");
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("keys reach the game by their codes, and a mouse click presses a button", async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const game = await GamePage.Open(context, "?trace");
    await game.WaitForMenu();
    await game.WaitForObject(DailyReward);
    let mark = game.trace.length;
    const collect = await game.CentreOf(Collect);
    await game.page.mouse.click(collect.x, collect.y);
    await game.WaitForTrace(new RegExp(`^click ${Collect}$`), mark);
    await game.WaitFor((p) => !Module.flinch.find(p), "the daily reward to close", DailyReward);

    mark = game.trace.length;
    await game.page.keyboard.press("KeyS");
    await game.WaitForTrace(new RegExp(`^click ${Menu}/BottomBar/SettingsButton$`), mark);
    await game.WaitForObject("Canvas/PopUps/PopUpSettings");
    await game.page.waitForTimeout(700);
    await game.Screenshot("10-desktop-settings");
    mark = game.trace.length;
    await game.page.keyboard.press("Escape");
    await game.WaitForTrace(/^click Canvas\/PopUps\/PopUpSettings\/.*CloseButton$/, mark);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("turning the phone sideways keeps the picture sharp behind the request to turn it back", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.WaitForMenu();
    await game.page.setViewportSize({ width: Phone.height, height: Phone.width });
    const want = { w: Phone.height * Phone.deviceScaleFactor, h: Phone.width * Phone.deviceScaleFactor };
    await game.WaitFor((w) => Module.flinch.canvas.width === w.w && Module.flinch.canvas.height === w.h,
        "the canvas to follow the new size at the device pixel ratio", want);
    await game.WaitForObject(DailyReward);
    const collect = await game.CentreOf(Collect);
    assert.ok(collect.x > Phone.height / 2 - 120 && collect.x < Phone.height / 2 + 120,
        "the portrait picture sits in the middle of the landscape screen");
    await game.page.locator("#turn").waitFor({ state: "visible" });
    await game.Screenshot("09-landscape");

    // Upright again, taps land as before.
    await game.page.setViewportSize({ width: Phone.width, height: Phone.height });
    await game.page.locator("#turn").waitFor({ state: "hidden" });
    const mark = game.trace.length;
    await game.TapObject(Collect);
    await game.WaitForTrace(new RegExp(`^click ${Collect}$`), mark);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("the full screen button fills the screen and then gets out of the way", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context);
    const button = game.page.locator("#fullscreen");
    await button.waitFor({ state: "visible" });
    const box = await button.boundingBox();
    const top = await game.page.evaluate(() => Module.flinch.toPage(0, 0).y);
    assert.ok(box.y + box.height <= top, "on a tall phone the button sits in the bar above the game");
    await button.click();
    await game.WaitFor(() => document.fullscreenElement !== null, "full screen");
    await button.waitFor({ state: "hidden" });
    assert.deepEqual(game.problems, []);
    await context.close();
});
