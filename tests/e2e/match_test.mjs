// A two-player match on one screen: each player's finger lands on its own half, alone or in
// the same frame as the other's, and the page going to the background pauses the match.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { LaunchBrowser, NewPhone, StartMatch } from "./harness.mjs";

const Area1 = "Canvas/ClickableAreaPlayer1";
const Area2 = "Canvas/ClickableAreaPlayer2";
const PausePopUp = "Canvas/Popups/PausePopup2Players";

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

function Presses(game, since) {
    return game.trace.slice(since).filter((t) => t.what.startsWith("press Canvas/ClickableArea"));
}

test("both players' fingers reach their own halves, one at a time and together", async () => {
    const context = await NewPhone(browser);
    const game = await StartMatch(context);
    await game.Screenshot("05-match");
    const [p1, p2] = [await game.CentreOf(Area1), await game.CentreOf(Area2)];
    assert.ok(p1.y > p2.y, "player 1 plays from the bottom half, player 2 from the top");

    let mark = game.trace.length;
    await game.Touch([p1]);
    await game.WaitForTrace(new RegExp(`^press ${Area1}$`), mark);
    await game.WaitForTrace(/^anim Canvas\/HandsHolder\/Player1\/AnimationHolder PlayerAttack$/, mark);
    await game.Screenshot("06-match-player-1-slaps");
    await game.WaitForTrace(/^anim Canvas\/HandsHolder\/Player1\/AnimationHolder PlayerIdle$/, mark);
    assert.deepEqual(Presses(game, mark).map((t) => t.what), [`press ${Area1}`]);

    mark = game.trace.length;
    await game.Touch([p2]);
    await game.WaitForTrace(new RegExp(`^press ${Area2}$`), mark);
    assert.deepEqual(Presses(game, mark).map((t) => t.what), [`press ${Area2}`]);

    mark = game.trace.length;
    await game.Touch([p1, p2]);
    const one = await game.WaitForTrace(new RegExp(`^press ${Area1}$`), mark);
    const two = await game.WaitForTrace(new RegExp(`^press ${Area2}$`), mark);
    assert.equal(one.time, two.time, "two fingers landing together are two presses in one frame");
    await game.page.waitForTimeout(300);
    await game.Screenshot("07-match-both-fingers");
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("hiding the page pauses the match, and showing it again leaves it paused", async () => {
    const context = await NewPhone(browser);
    const game = await StartMatch(context);
    assert.equal(await game.Has(PausePopUp), false);
    await game.SetHidden(true);
    await game.WaitForObject(PausePopUp);
    await game.SetHidden(false);
    await game.page.waitForTimeout(1000); // a second of frames after coming back
    assert.equal(await game.Has(PausePopUp), true, "the match waits for the players to continue");
    await game.Screenshot("08-match-paused");

    // The players' taps do not reach the hands while the pop-up is up.
    const mark = game.trace.length;
    await game.Touch([await game.CentreOf(Area1), await game.CentreOf(Area2)]);
    await game.page.waitForTimeout(500);
    assert.deepEqual(game.trace.slice(mark).filter((t) => /PlayerAttack|PlayerRetreat/.test(t.what)), []);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("losing the window's focus pauses the match too", async () => {
    const context = await NewPhone(browser);
    const game = await StartMatch(context);
    await game.page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await game.WaitForObject(PausePopUp);
    await game.page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await game.page.waitForTimeout(500);
    assert.equal(await game.Has(PausePopUp), true);
    assert.deepEqual(game.problems, []);
    await context.close();
});
