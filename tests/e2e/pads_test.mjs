// Game pads in the browser, through a scripted navigator.getGamepads: the first two pads are
// player 1 and player 2 with the desktop's bindings (South slaps, Start pauses, the d-pad and
// South pick a hand), the hints show the pad's glyphs, a landed slap rumbles the slapped
// player's pad, and a pad let go of, unplugged or left held over a lost focus presses nothing
// more.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

const Xbox = "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
const PlayStation = "DualSense Wireless Controller (STANDARD GAMEPAD Vendor: 054c Product: 0ce6)";
const Button = { South: 0, East: 1, Start: 9, Left: 14, Right: 15 };
const Pause = "Canvas/Popups/PausePopup2Players/AnimationHolder/ContinueButton";
const TwoPanel = "Canvas/HandSelectionPanel2Players/AnimationHolder";

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

// A phone whose navigator.getGamepads answers with pads the test plugs in and presses
// (window.pads.plug / unplug / set), as Chromium's own would: standard layout, 17 buttons.
async function PhoneWithPads() {
    const context = await NewPhone(browser);
    await context.addInitScript(() => {
        const list = [null, null, null, null];
        window.rumbles = [];
        window.buzzes = [];
        navigator.vibrate = (ms) => window.buzzes.push(ms) > 0;
        const make = (index, id, mapping) => ({
            id, index, mapping, connected: true, timestamp: 0, axes: [0, 0, 0, 0],
            buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
            vibrationActuator: {
                playEffect(type, p) {
                    window.rumbles.push({ index, type, duration: p.duration });
                    return Promise.resolve("complete");
                },
            },
        });
        window.pads = {
            plug(index, id, mapping = "standard") {
                list[index] = make(index, id, mapping);
                window.dispatchEvent(new Event("gamepadconnected"));
            },
            unplug(index) {
                list[index] = null;
                window.dispatchEvent(new Event("gamepaddisconnected"));
            },
            set(index, button, down) {
                Object.assign(list[index].buttons[button], { pressed: down, touched: down, value: down ? 1 : 0 });
            },
        };
        Object.defineProperty(Navigator.prototype, "getGamepads", { configurable: true, value: () => list.slice() });
    });
    return context;
}

// A press as a thumb makes it: down for a few frames, then up.
async function Press(game, pad, button, held = 120) {
    await game.page.evaluate(([p, b]) => window.pads.set(p, b, true), [pad, button]);
    await game.page.waitForTimeout(held);
    await game.page.evaluate(([p, b]) => window.pads.set(p, b, false), [pad, button]);
    await game.page.waitForTimeout(120);
}

function Text(game, path) {
    return game.page.evaluate((p) => Module.flinch.textOf(p), path);
}

function Lines(game, what, since = 0) {
    return game.trace.slice(since).filter((t) => t.what === what).length;
}

test("in a match pad 1's South slaps, pad 2's South answers for player 2, Start pauses with the pad's glyph", async () => {
    const context = await PhoneWithPads();
    const game = await GamePage.Open(context, "?scene=Level&players=2&trace");
    await game.WaitForTrace(/^anim Canvas\/MatchMenu Shown$/);
    await game.page.waitForTimeout(1200);
    await game.page.evaluate(([a, b]) => {
        window.pads.plug(0, a);
        window.pads.plug(1, b);
    }, [Xbox, PlayStation]);
    await game.WaitForTrace(/^log pads: Xbox 360 Controller .* plays for player 1$/);
    await game.WaitForTrace(/^log pads: DualSense Wireless Controller .* plays for player 2$/);

    let mark = game.trace.length;
    await Press(game, 0, Button.South);
    await game.WaitForTrace(/^press Canvas\/ClickableAreaPlayer1$/, mark);
    assert.equal(Lines(game, "press Canvas/ClickableAreaPlayer2", mark), 0, "pad 1 is player 1's only");
    // The slap lands: the slapped player's pad rumbles, not the phone.
    await game.WaitForTrace(/^buzz Player2 /, mark);
    await game.page.waitForTimeout(100);
    const felt = await game.page.evaluate(() => ({ rumbles: window.rumbles, buzzes: window.buzzes }));
    assert.deepEqual(felt.rumbles.map((r) => [r.index, r.type]), [[1, "dual-rumble"]]);
    assert.deepEqual(felt.buzzes, []);
    await game.page.waitForTimeout(1500);
    mark = game.trace.length;
    await Press(game, 1, Button.South);
    await game.WaitForTrace(/^press Canvas\/ClickableAreaPlayer2$/, mark);
    assert.equal(Lines(game, "press Canvas/ClickableAreaPlayer1", mark), 0, "pad 2 is player 2's only");

    await game.page.waitForTimeout(1500);
    mark = game.trace.length;
    await Press(game, 0, Button.Start);
    await game.WaitForTrace(/^click Canvas\/MatchMenu\/PauseButton$/, mark);
    await game.WaitForObject(Pause);
    await game.page.waitForTimeout(800);
    assert.equal(await Text(game, `${Pause}/KeyHint/Key`), "☰", "the continue hint names the pad's Start");
    await game.Screenshot("pad-hint-pause");

    // Held over a lost focus, South is let go of by the page; it presses again only once
    // released and pressed anew.
    await Press(game, 0, Button.Start); // continue
    await game.page.waitForTimeout(1500);
    await game.page.evaluate(() => window.pads.set(0, 0, true));
    await game.page.waitForTimeout(150);
    mark = game.trace.length;
    await game.page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await game.page.waitForTimeout(150);
    await game.page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await game.page.waitForTimeout(300);
    assert.equal(Lines(game, "press Canvas/ClickableAreaPlayer1", mark), 0, "a button held over the pause presses nothing");
    await game.page.evaluate(() => window.pads.set(0, 0, false));
    await game.page.waitForTimeout(150);
    await Press(game, 0, Button.South);
    await game.WaitForTrace(/^press Canvas\/ClickableAreaPlayer1$/, mark);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("in hand selection the d-pad browses and South picks, each pad for its own player; unplugging frees the place", async () => {
    const context = await PhoneWithPads();
    const game = await GamePage.Open(context, "?trace");
    if (await game.ReachMenu()) {
        await game.page.waitForTimeout(1500); // the reward's close plays out
    }
    await game.TapObject("Canvas/MainMenu/AnimationHolder/TwoPlayersButton");
    await game.WaitForScene("HandSelectionScene");
    await game.WaitForObject(`${TwoPanel}/Player1Half/ControlsRow/PickButton`);
    await game.page.waitForTimeout(1500);
    // A pad without the standard layout does not play; the next two do, in the order they came.
    await game.page.evaluate(([a, b]) => {
        window.pads.plug(0, "Some Joystick", "");
        window.pads.plug(1, a);
        window.pads.plug(2, b);
    }, [PlayStation, Xbox]);
    await game.WaitForTrace(/^log pads: DualSense .* plays for player 1$/);
    await game.WaitForTrace(/^log pads: Xbox .* plays for player 2$/);

    let mark = game.trace.length;
    await Press(game, 1, Button.Right);
    await game.WaitForTrace(new RegExp(`^click ${TwoPanel}/Player1Half/ControlsRow/ForwardButton$`), mark);
    await game.page.waitForTimeout(600);
    // The hints now speak the pads: ✕ on player 1's PlayStation pad, A on player 2's Xbox one.
    assert.equal(await Text(game, `${TwoPanel}/Player1Half/ControlsRow/PickButton/Face/KeyHint/Key`), "✕");
    assert.equal(await Text(game, `${TwoPanel}/Player2Half/ControlsRow/PickButton/Face/KeyHint/Key`), "A");
    await game.Screenshot("pad-hints-hand-selection");
    mark = game.trace.length;
    await Press(game, 1, Button.South);
    await game.WaitForTrace(new RegExp(`^click ${TwoPanel}/Player1Half/ControlsRow/PickButton$`), mark);
    assert.equal(Lines(game, `click ${TwoPanel}/Player2Half/ControlsRow/PickButton`, mark), 0);

    // Player 2's pad goes with its d-pad held: the press is let go of (a release, as on the
    // desktop), and the waiting pad plays for player 2 in its place.
    await game.page.evaluate(() => window.pads.plug(3, "Another Xbox Controller (STANDARD GAMEPAD)"));
    // (Left on player 2's turned half is towards the row's end, where there is more to see.)
    await game.page.evaluate((b) => window.pads.set(2, b, true), Button.Left);
    await game.page.waitForTimeout(150);
    mark = game.trace.length;
    await game.page.evaluate(() => window.pads.unplug(2));
    await game.WaitForTrace(/^log pads: player 2's pad was unplugged$/, mark);
    await game.WaitForTrace(/^log pads: Another Xbox Controller .* plays for player 2$/, mark);
    await game.page.waitForTimeout(600);
    const browse = new RegExp(`^click ${TwoPanel}/Player2Half/ControlsRow/(Forward|Backward)Button$`);
    assert.equal(game.trace.slice(mark).filter((t) => browse.test(t.what)).length, 1,
        "the held d-pad is let go of once");
    mark = game.trace.length;
    await Press(game, 3, Button.South);
    await game.WaitForTrace(/^scene Level$/, mark); // both ready: the match begins
    assert.deepEqual(game.problems, []);
    await context.close();
});
