// The online duel played in the page (?duel=host, ?duel=join&code=...): the real relay (the
// desktop build's --serve-duels) and two phones' pages playing a whole match by touch, each
// tapping its own screen at a person's pace, then Rematch pressed on both and the second match
// under way; the same match trace on both sides, line for line; the page back at its main menu
// after the duel; and what a bad address, code or relay says on the screen. (A desktop bot
// against a page: duel_bot_test.mjs, played beside this.)
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { DuelRig, MatchPatience, PlayByTouch, SameLines, Seeded, WaitForCode } from "./harness.mjs";

let rig;
before(async () => {
    rig = await DuelRig.Start();
});
after(() => rig?.Stop());

test("two phones play a whole duel by touch, each its own hand at the bottom, the same match on both, and a rematch both press", { timeout: MatchPatience + 60000 }, async () => {
    const hostContext = await rig.Phone();
    const guestContext = await rig.Phone();
    const host = await rig.OpenDuel(hostContext, "?duel=host&trace");
    const waiting = await host.WaitForState((s) => s.phase === "waiting for the friend" && s.code !== "", "the room's code");
    assert.match(waiting.code, /^[A-HJ-NP-Z2-9]{6}$/);
    await host.game.Screenshot("duel-waiting-for-friend");
    const guest = await rig.OpenDuel(guestContext, `?duel=join&code=${waiting.code.toLowerCase()}&trace`);
    for (const side of [host, guest]) {
        await side.WaitForState((s) => s.phase === "playing" && s.seconds > 1, "the match to start");
    }
    assert.equal((await host.State()).seat, 0);
    assert.equal((await guest.State()).seat, 1);
    const played = Promise.all([PlayByTouch(host, Seeded(7)), PlayByTouch(guest, Seeded(8))]);
    // Mid-match on the guest's phone: its own hand (player 2) at the bottom.
    await guest.WaitForState((s) => s.phase !== "playing" || s.seconds > 8, "some play");
    await guest.game.Screenshot("duel-mid-match-seat1");
    await host.game.Screenshot("duel-mid-match-seat0");
    const ends = await played;
    for (const s of ends) {
        assert.equal(s.end, "finished", JSON.stringify(s));
    }
    // The game-over pop-up, come up.
    await guest.game.page.waitForTimeout(1500);
    await guest.game.Screenshot("duel-over-seat1");
    await host.game.Screenshot("duel-over-seat0");
    // Both pages played the same match, line for line, and both saw one of them win it.
    SameLines(host.MatchTrace(), guest.MatchTrace(), "the two pages");
    assert.ok(host.lines.some((l) => /input Player1 down/.test(l)), "the host's taps were player 1's");
    assert.ok(host.lines.some((l) => /input Player2 down/.test(l)), "the guest's taps were player 2's");
    const firstMatch = host.MatchTrace().length;
    // Rematch, each on its own card at the foot of its own screen: the friend is told, and
    // once both pressed the next match starts on both phones.
    const card = "Canvas/Popups/GameFinishedPopup/AnimationHolder/";
    await TapButton(host, card + "RematchButton");
    await guest.game.page.waitForTimeout(700);
    await guest.game.Screenshot("duel-friend-wants-rematch-seat1");
    await host.game.Screenshot("duel-rematch-asked-seat0");
    assert.equal((await guest.State()).match, 1);
    await TapButton(guest, card + "Player2Result/RematchButton");
    for (const side of [host, guest]) {
        const s = await side.WaitForState((s) => s.match === 2 && s.phase === "playing" && s.seconds > 1, "the rematch to start");
        assert.equal(s.seat, side === host ? 0 : 1);
    }
    await guest.game.Screenshot("duel-rematch-seat1");
    assert.ok(host.lines.some((l) => / duel rematch: match 2$/.test(l)), "the host started match 2");
    // The same second match on both so far: one page's trace is the other's, to where the
    // later one has got.
    await host.State();
    await guest.State();
    const [a, b] = [host.MatchTrace(), guest.MatchTrace()];
    assert.ok(Math.min(a.length, b.length) > firstMatch + 20, "the second match is traced on both");
    for (let i = 0; i < Math.min(a.length, b.length); ++i) {
        assert.equal(a[i], b[i], `the two pages across the rematch: line ${i + 1} differs`);
    }
    assert.deepEqual(host.game.problems, []);
    // The host's phone goes mid-match: the guest wins it, and leaves its result by Escape
    // for the main menu.
    await hostContext.close();
    const over = await guest.WaitForState((s) => s.phase === "over", "the end");
    assert.equal(over.end, "opponent left");
    assert.equal(over.match, 2);
    await guest.game.page.keyboard.press("Escape");
    await guest.game.WaitForScene("MainScene");
    const s = await guest.State();
    assert.equal(s.phase, "none");
    assert.equal(s.end, "opponent left");
    assert.equal(s.winner, 2);
    assert.deepEqual(guest.game.problems, []);
    await guestContext.close();
});

// A finger on the result's button `path` where this phone shows it, once it has come up and
// stands still: the pop-up's buttons fly in, later on a loaded machine.
async function TapButton(side, path) {
    const where = () => side.game.page.evaluate((path) => {
        const r = Module.flinch.rect(path);
        return r && Module.flinch.toPage(r.x + r.w / 2, r.y + r.h / 2);
    }, path);
    let p = null;
    for (let i = 0; i < 100; ++i) {
        const last = p;
        p = await where();
        if (p && last && p.x === last.x && p.y === last.y) {
            break;
        }
        await side.game.page.waitForTimeout(100);
    }
    assert.ok(p, `${path} is on the screen`);
    await side.game.Touch([p]);
}

test("a duel joined from the page's ONLINE menu is played by the page's loop, and the menu comes back after it", { timeout: 120000 }, async () => {
    const hostContext = await rig.Phone();
    const guestContext = await rig.Phone();
    const host = await rig.OpenDuel(hostContext, "?duel=host");
    const code = await WaitForCode(host.game);
    // The link the menu's Create pane shows a friend: the main menu's Join pane, code typed.
    const guest = await rig.OpenDuel(guestContext, `?join=${code}`);
    const body = "Canvas/PopUps/PopUpOnline/AnimationHolder/Body";
    await guest.game.WaitForScene("MainScene");
    await guest.game.WaitForObject(`${body}/Join/JoinButton`);
    await guest.game.page.waitForTimeout(1500); // the curtain goes up before a finger counts
    await guest.game.TapObject(`${body}/Join/JoinButton`);
    // The hand, as against the computer, then back to the menu, which connects.
    await guest.game.WaitForScene("HandSelectionScene");
    const pick = "Canvas/HandSelectionPanel1Player/AnimationHolder/ControlsRow/PickButton";
    await guest.game.WaitForObject(pick);
    await guest.game.page.waitForTimeout(1000);
    await guest.game.TapObject(pick);
    const playing = await guest.WaitForState((s) => s.phase === "playing" && s.seconds > 1, "the menu's duel to be played");
    assert.equal(playing.seat, 1);
    await host.WaitForState((s) => s.phase === "playing", "the host's side of it");
    await guest.TapOwnHalf(Seeded(3));
    await guest.game.Screenshot("duel-from-menu-seat1");
    // The host leaves: the guest wins, and Escape leaves the result for the main menu.
    await hostContext.close();
    const over = await guest.WaitForState((s) => s.phase === "over", "the end");
    assert.equal(over.end, "opponent left");
    await guest.game.page.keyboard.press("Escape");
    await guest.game.WaitForScene("MainScene");
    assert.equal((await guest.State()).end, "opponent left");
    assert.deepEqual(guest.game.problems.filter((p) => /uncaught|HTTP/.test(p)), []);
    await guestContext.close();
});

test("a duel the address cannot start says why on the page and the game comes up after it", async () => {
    const cases = [
        // A code that is no code: refused before anything is asked of the relay.
        { query: "?duel=join&code=K7RM!Q", says: /is not a duel code/ },
        { query: "?duel=join", says: /needs the friend's code/ },
        { query: "?duel=sideways", says: /takes \?duel=host/ },
        // An address that is not a relay's.
        { query: "?duel=host&relay=http://127.0.0.1:1", says: /address does not read/ },
        // A relay the page's policy does not let it reach: the link fails, in words.
        { query: "?duel=host&relay=ws://127.0.0.1:9", says: /cannot reach the duel relay/ },
    ];
    // All at once: each shows its words for a few seconds before the game comes up.
    await Promise.all(
        cases.map(async (c) => {
            const context = await rig.Phone();
            const side = await rig.OpenDuel(context, c.query);
            const s = await side.WaitForState((s) => c.says.test(s.status), `the page to say ${c.says}`);
            assert.ok(s.phase === "notice" || s.phase === "over", `${c.query}: ${JSON.stringify(s)}`);
            if (c.query === "?duel=join&code=K7RM!Q") {
                await side.game.Screenshot("duel-bad-code");
            }
            await side.game.WaitForScene("MainScene");
            assert.deepEqual(side.game.problems.filter((p) => /uncaught|HTTP/.test(p)), [], c.query);
            await context.close();
        }),
    );
});
