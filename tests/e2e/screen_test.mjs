// The game fills whatever screen it gets: on a phone taller than 9:16 the bars above and below
// the reference screen show the game and take presses for the half they border; a phone on
// its side asks to be turned upright (and pauses); tablets and desktops fill the sides.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { GamePage, LaunchBrowser, NewPhone, Phone, StartMatch } from "./harness.mjs";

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

// The canvas pixel under a page point (CSS pixels), as [r, g, b].
function PixelAt(game, x, y) {
    return game.page.evaluate(([x, y]) => {
        const c = Module.flinch.canvas;
        const r = c.getBoundingClientRect();
        const px = Math.round((x - r.left) * c.width / r.width);
        const py = Math.round((y - r.top) * c.height / r.height);
        return Array.from(Module.flinch.pixels(px, py, 1, 1).slice(0, 3));
    }, [x, y]);
}
function Close(a, b, tolerance = 24) {
    return a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
}

test("on a tall phone the bars show each half and a press there reaches that half", async () => {
    const context = await NewPhone(browser);
    const game = await StartMatch(context);
    const top = await game.page.evaluate(() => Module.flinch.toPage(0, 0).y);
    const bottom = await game.page.evaluate(() => Module.flinch.toPage(0, 1920).y);
    assert.ok(top > 60 && Phone.height - bottom > 60, `bars of ${top} and ${Phone.height - bottom} px`);
    await game.page.waitForTimeout(300);
    await game.Screenshot("20-phone-bars-match");

    // Each bar is drawn like the edge of the half it borders.
    for (const [bar, edge] of [[top / 2, top + 4], [(bottom + Phone.height) / 2, bottom - 4]]) {
        const inBar = await PixelAt(game, 4, bar);
        const atEdge = await PixelAt(game, 4, edge);
        assert.ok(Close(inBar, atEdge), `the bar at y ${bar} is ${inBar}, the game's edge ${atEdge}`);
        assert.ok(inBar.some((v) => v > 60), `the bar at y ${bar} is dark: ${inBar}`);
    }

    // Player 1 attacks first: a press in the bottom bar slaps.
    let mark = game.trace.length;
    await game.Touch([{ x: Phone.width / 3, y: (bottom + Phone.height) / 2 }]);
    await game.WaitForTrace(new RegExp(`^press ${Area1}$`), mark);
    await game.WaitForTrace(/^anim Canvas\/HandsHolder\/Player1\/AnimationHolder PlayerAttack$/, mark);
    mark = game.trace.length;
    await game.Touch([{ x: Phone.width / 2, y: top / 2 }]);
    await game.WaitForTrace(new RegExp(`^press ${Area2}$`), mark);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("the menus' backgrounds reach the phone's edges too", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.WaitForMenu();
    await game.page.waitForTimeout(500);
    await game.Screenshot("21-phone-bars-menu");
    const top = await game.page.evaluate(() => Module.flinch.toPage(0, 0).y);
    const inBar = await PixelAt(game, 40, top / 2);
    assert.ok(inBar.some((v) => v > 30), `the bar above the menu is black: ${inBar}`);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("a phone on its side says to turn it upright and pauses the match until it is", async () => {
    const context = await NewPhone(browser);
    const game = await StartMatch(context);
    const turn = game.page.locator("#turn");
    assert.equal(await turn.isVisible(), false, "upright, nothing covers the game");
    await game.page.setViewportSize({ width: Phone.height, height: Phone.width });
    await turn.waitFor({ state: "visible" });
    assert.match(await turn.textContent(), /turn your phone/i);
    await game.WaitForObject(PausePopUp);
    await game.page.waitForTimeout(300);
    await game.Screenshot("22-phone-landscape");

    // A tap on the message reaches nothing in the game.
    const mark = game.trace.length;
    await game.Touch([await game.CentreOf(Area1)]);
    await game.page.waitForTimeout(400);
    assert.deepEqual(game.trace.slice(mark).filter((t) => t.what.startsWith("press ")), []);

    await game.page.setViewportSize({ width: Phone.width, height: Phone.height });
    await turn.waitFor({ state: "hidden" });
    assert.equal(await game.Has(PausePopUp), true, "back upright, the match waits for Continue");
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("a tablet on its side fills the sides, and a press there reaches the half beside it", async () => {
    const context = await browser.newContext({
        viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
    });
    const game = await StartMatch(context);
    assert.equal(await game.page.locator("#turn").isVisible(), false, "a tablet plays sideways");
    assert.equal(await game.Has(PausePopUp), false);
    await game.page.waitForTimeout(300);
    await game.Screenshot("23-tablet-landscape");
    const left = await game.page.evaluate(() => Module.flinch.toPage(0, 0).x);
    assert.ok(left > 250, `the reference screen starts ${left} px from the left`);
    const side = await PixelAt(game, 20, 700);
    const edge = await PixelAt(game, left + 4, 700);
    assert.ok(Close(side, edge), `the side is ${side}, the game's edge ${edge}`);

    let mark = game.trace.length;
    await game.Touch([{ x: 30, y: 700 }]);
    await game.WaitForTrace(new RegExp(`^press ${Area1}$`), mark);
    mark = game.trace.length;
    await game.Touch([{ x: 1000, y: 60 }]);
    await game.WaitForTrace(new RegExp(`^press ${Area2}$`), mark);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("the canvas says what it is without a canvas, and log lines are no console warnings", async () => {
    const context = await NewPhone(browser);
    const page = await context.newPage();
    const warnings = [];
    page.on("console", (m) => {
        if (m.type() === "warning") {
            warnings.push(m.text());
        }
    });
    const game = new GamePage(page);
    // A line the game logs in every first run: the rate counter.
    await game.Goto("?trace");
    await game.WaitForMenu();
    const fallback = await page.evaluate(() => document.getElementById("flinch").textContent.trim());
    assert.match(fallback, /Flinch/);
    assert.ok(game.trace.length > 0);
    assert.deepEqual(warnings, []);
    await context.close();
});
