// Whole matches as players play them: from the main menu through hand selection to the
// game-over pop-up, with fingers on the screen; and a hand unlocked on the way staying
// unlocked after the page is reloaded.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { GamePage, LaunchBrowser, NewPhone, SeedSettings } from "./harness.mjs";

const Menu = "Canvas/MainMenu/AnimationHolder";
const TwoPanel = "Canvas/HandSelectionPanel2Players/AnimationHolder";
const OnePanel = "Canvas/HandSelectionPanel1Player/AnimationHolder";
const Pick1 = `${TwoPanel}/Player1Half/ControlsRow/PickButton`;
const Pick2 = `${TwoPanel}/Player2Half/ControlsRow/PickButton`;
const Carousel1 = `${TwoPanel}/Player1Half/CarouselArea/ScrollRectPlayer1/ScrollObjectHolder`;
const Carousel2 = `${TwoPanel}/Player2Half/CarouselArea/ScrollRectPlayer2/ScrollObjectHolder`;
const Area1 = "Canvas/ClickableAreaPlayer1";
const Finished2 = "Canvas/Popups/GameFinishedPopup";
const Finished1 = "Canvas/Popups/GameFinishedPopupOnePlayer";
// The first hand you can no longer pick without unlocking it.
const FirstLockedHand = 6;

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

// Opens hand selection from the menu by a tap on `button`.
async function ReachHandSelection(game, button) {
    const mark = game.trace.length;
    await game.TapObject(`${Menu}/${button}`);
    await game.WaitForTrace(new RegExp(`^click ${Menu}/${button}$`), mark);
    await game.WaitForScene("HandSelectionScene");
}

// The match has begun once the curtain has gone: it slides away for 0.7 s after the scene
// starts and takes the taps that land on it meanwhile.
async function WaitForMatchStart(game, since) {
    await game.WaitForScene("Level");
    await game.WaitForTrace(/^anim Canvas\/MatchMenu Shown$/, since);
    await game.page.waitForTimeout(1200);
}

function Hits(game, player, since = 0) {
    const line = `anim Canvas/HandsHolder/${player}/AnimationHolder PlayerHit`;
    return game.trace.slice(since).filter((t) => t.what === line).length;
}

test("two players pick their hands by touch and player 1 slaps ten times to win", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.ReachMenu();
    await ReachHandSelection(game, "TwoPlayersButton");
    await game.WaitForObject(Pick1);
    await game.WaitForObject(Pick2);

    // Both fingers on both pick buttons in the same frame.
    let mark = game.trace.length;
    await game.Touch([await game.CentreOf(Pick1), await game.CentreOf(Pick2)]);
    await game.WaitForTrace(new RegExp(`^anim ${TwoPanel}/Player1Half/CarouselArea/ReadyMark PlayerReady$`), mark);
    await game.WaitForTrace(new RegExp(`^anim ${TwoPanel}/Player2Half/CarouselArea/ReadyMark PlayerReady$`), mark);
    await WaitForMatchStart(game, mark);

    // Player 2 keeps their finger off the screen: every slap lands, and the attacker keeps
    // attacking after a hit.
    const start = game.trace.length;
    const p1 = await game.CentreOf(Area1);
    for (let slap = 0; slap < 10; slap++) {
        mark = game.trace.length;
        await game.Touch([p1]);
        await game.WaitForTrace(/^anim Canvas\/HandsHolder\/Player1\/AnimationHolder PlayerHit$/, mark);
        await game.page.waitForTimeout(1000);
    }
    await game.WaitForTrace(/^anim Canvas\/Popups\/GameFinishedPopup\/AnimationHolder Player1Win$/, start);
    assert.equal(await game.Has(Finished2), true, "the game-over pop-up is showing");
    assert.equal(Hits(game, "Player1", start), 10);
    assert.equal(Hits(game, "Player2", start), 0);
    assert.deepEqual(game.trace.slice(start).filter((t) => /RoleHolder Player2Attack/.test(t.what)), [],
        "player 1 attacked all match");
    await game.page.waitForTimeout(1000); // let the pop-up finish opening for the picture
    await game.Screenshot("21-game-over-2-players");
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("a one-player match against the computer is played to its end", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.ReachMenu();
    await ReachHandSelection(game, "OnePlayerButton");
    await game.WaitForObject(`${OnePanel}/ControlsRow/PickButton`);
    let mark = game.trace.length;
    await game.TapObject(`${OnePanel}/ControlsRow/PickButton`);
    await game.WaitForTrace(new RegExp(`^anim ${OnePanel}/CarouselArea/ReadyMark PlayerReady$`), mark);
    await WaitForMatchStart(game, mark);

    // Player 1 slaps at a steady rhythm whenever it is their turn to attack, and keeps still
    // while defending: pulling away at random only draws the match out.
    const start = game.trace.length;
    const p1 = await game.CentreOf(Area1);
    const Player1Attacks = () => {
        const role = game.trace.slice(start).filter((t) => /^anim Canvas\/RoleHolder Player[12]Attack$/.test(t.what)).pop();
        return !role || role.what.endsWith("Player1Attack");
    };
    const deadline = Date.now() + 90000;
    while (!(await game.Has(Finished1)) && Date.now() < deadline) {
        if (Player1Attacks()) {
            await game.Touch([p1]);
        }
        await game.page.waitForTimeout(900);
    }
    const played = game.trace.slice(start);
    assert.ok(Hits(game, "Player1", start) > 0 || Hits(game, "Player2", start) > 0, "somebody scored");
    assert.ok(played.some((t) => t.what === "anim Canvas/HandsHolder/Player2/AnimationHolder PlayerAttack" ||
        t.what === "anim Canvas/HandsHolder/Player2/AnimationHolder PlayerRetreat"), "the computer moved its hand");
    const end = played.find((t) => /^anim Canvas\/Popups\/GameFinishedPopupOnePlayer\/AnimationHolder Player[12]Win$/.test(t.what));
    assert.ok(end, "the match ends with a winner");
    assert.equal(await game.Has(Finished1), true, "the one-player game-over pop-up is showing");
    await game.page.waitForTimeout(1000);
    await game.Screenshot("22-game-over-1-player");
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("a hand unlocked in hand selection is still unlocked after a reload", async () => {
    const context = await NewPhone(browser);
    // Locked hands cost coins: the first start brings enough saved coins to buy one.
    await SeedSettings(context, "flinch-settings 1\ni Coins 1000\n");
    const game = await GamePage.Open(context, "?trace");
    await game.ReachMenu();
    await ReachHandSelection(game, "TwoPlayersButton");
    const lock = `${Carousel1}/HandSelectionItem${FirstLockedHand}/LockHolder`;
    const nextLock = `${Carousel1}/HandSelectionItem${FirstLockedHand + 1}/LockHolder`;
    await game.WaitForObject(lock);
    assert.equal(await game.Has(nextLock), true, "the hand after it is locked too");

    // Step player 1's carousel to the locked hand; each step waits out the button's lock.
    for (let step = 0; step < FirstLockedHand; step++) {
        await game.page.keyboard.press("KeyD");
        await game.page.waitForTimeout(600);
    }
    const mark = game.trace.length;
    await game.page.keyboard.press("KeyS");
    await game.WaitForTrace(new RegExp(`^click ${Carousel1}/HandSelectionItem${FirstLockedHand}/SelectElementButton$`), mark);
    await game.WaitForTrace(new RegExp(`^anim ${lock}/AnimationHolder UnlockHand$`), mark);
    await game.page.waitForTimeout(1500); // the lock breaking, for the picture
    await game.Screenshot("23-hand-unlocked");
    const saved = await game.page.evaluate(() => localStorage.getItem("flinch-settings"));
    assert.match(saved, new RegExp(`UnlockedHands ${FirstLockedHand}$`, "m"), "the unlock is written at once");
    assert.equal(game.trace.slice(mark).some((t) => /PlayerReady$/.test(t.what)), false,
        "unlocking a hand does not pick it");

    await game.Reload();
    await game.ReachMenu();
    await ReachHandSelection(game, "TwoPlayersButton");
    await game.WaitForObject(nextLock);
    assert.equal(await game.Has(lock), false, "the unlocked hand has no lock after the reload");
    assert.equal(await game.Has(`${Carousel2}/HandSelectionItem${FirstLockedHand}/LockHolder`), false,
        "nor in player 2's carousel");
    assert.deepEqual(game.problems, []);
    await context.close();
});
