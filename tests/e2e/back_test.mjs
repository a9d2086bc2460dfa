// The browser's Back (Android's back gesture in a tab) on a phone: mid-match it pauses and the
// page stays, in a menu it goes back a screen, and only on the main menu does it leave the page.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

const Menu = "Canvas/MainMenu/AnimationHolder";
const Pause = "Canvas/Popups/PausePopup2Players";

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

async function ReachMenu(game) {
    if (await game.ReachMenu()) {
        await game.page.waitForTimeout(1500); // the reward's close plays out
    }
}

// The page's own entry is on top of the history again, ready for the next Back.
function Guarded(game) {
    return game.page.evaluate(() => history.state && history.state.flinch === "guard");
}

test("Back mid-match pauses the match and the page stays; Back again continues", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?scene=Level&players=2&trace");
    const url = game.page.url();
    await game.WaitForTrace(/^anim Canvas\/MatchMenu Shown$/);
    await game.page.waitForTimeout(1500);
    assert.equal(await Guarded(game), true, "an entry of the page's own sits over it");

    let mark = game.trace.length;
    await game.page.goBack();
    await game.WaitForTrace(/^back Canvas\/MatchMenu\/PauseButton$/, mark);
    await game.WaitForObject(`${Pause}/AnimationHolder/ContinueButton`);
    assert.equal(game.page.url(), url, "the page is still there");
    assert.equal(await game.Scene(), "Level");
    assert.equal(await Guarded(game), true, "the entry is back for the next Back");
    await game.page.waitForTimeout(800);
    await game.Screenshot("back-mid-match-paused");

    mark = game.trace.length;
    await game.page.goBack();
    await game.WaitForTrace(/^back Canvas\/Popups\/PausePopup2Players\/AnimationHolder\/ContinueButton$/, mark);
    assert.equal(game.page.url(), url);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("Back in hand selection goes back to the main menu, and Back there leaves the page", async () => {
    const context = await NewPhone(browser);
    const page = await context.newPage();
    // Where the player came from: any page before the game in this tab.
    const earlier = "data:text/html,<title>before</title><p>the page before";
    await page.goto(earlier);
    const game = new GamePage(page);
    await game.Goto("?trace");
    await ReachMenu(game);

    let mark = game.trace.length;
    await game.TapObject(`${Menu}/TwoPlayersButton`);
    await game.WaitForScene("HandSelectionScene");
    await game.WaitForObject("Canvas/HandSelectionPanel2Players/AnimationHolder/Player1Half/ControlsRow/PickButton");
    await game.page.waitForTimeout(1500);
    mark = game.trace.length;
    await page.goBack();
    await game.WaitForTrace(/^back Canvas\/HandSelectionPanel2Players\/AnimationHolder\/BackButton$/, mark);
    await game.WaitForScene("MainScene");
    assert.notEqual(page.url(), earlier, "still on the game");
    await game.WaitForTrace(/^anim Canvas\/MainMenu Idle$/, mark);
    await page.waitForTimeout(500);

    mark = game.trace.length;
    await page.goBack();
    await page.waitForURL(earlier, { timeout: 20000 });
    assert.ok(game.trace.slice(mark).some((t) => t.what === "back leaves the game"), JSON.stringify(game.trace.slice(mark)));
    assert.deepEqual(game.problems, []);
    await context.close();
});
