// The main menu's ONLINE pop-up in the page, against the real relay (the desktop build's
// --serve-duels): one phone creates a duel from the menu and shows the room's code, the link
// that joins it and that link's QR code; a second phone opens the link, finds the Join pane
// with the code filled in, joins, picks its hand, and both enter the match; when the friend's
// page goes the one left wins, and its result's Menu button brings the page back to the menu.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { DuelRig, DuelState, WaitForDuel } from "./harness.mjs";

const PopUp = "Canvas/PopUps/PopUpOnline/AnimationHolder/Body";
const Pick = "Canvas/HandSelectionPanel1Player/AnimationHolder/ControlsRow/PickButton";

let rig;
before(async () => {
    rig = await DuelRig.Start();
});
after(() => rig?.Stop());

const TextOf = (game, path) => game.page.evaluate((p) => Module.flinch.textOf(p), path);

// On the one carousel: the hand in the middle, then back at the menu with the pop-up.
async function PickHand(game) {
    await game.WaitForScene("HandSelectionScene");
    await game.page.waitForTimeout(1000);
    await game.TapObject(Pick);
    await game.WaitForScene("MainScene");
    await game.page.waitForTimeout(1300); // the curtain goes up
}

test("a duel made from one phone's menu is joined by the link on another phone's, played, and left by the result's Menu", { timeout: 120000 }, async () => {
    const host = await rig.Open(await rig.Phone(), "?trace");
    await host.ReachMenu();
    await host.TapObject("Canvas/MainMenu/AnimationHolder/OnlineButton");
    await host.page.waitForTimeout(700);
    await host.TapObject(`${PopUp}/Choice/CreateButton`);
    await PickHand(host);
    await host.WaitFor((p) => /^[A-Z2-9]{6}$/.test(Module.flinch.textOf(p) || ""), "the room's code", `${PopUp}/Create/Code`);
    const code = await TextOf(host, `${PopUp}/Create/Code`);
    const link = await TextOf(host, `${PopUp}/Create/Link`);
    assert.equal(link, new URL(rig.servedUrl).origin + new URL(rig.servedUrl).pathname + "?join=" + code);
    assert.ok(await host.Has(`${PopUp}/Create/Qr`), "the link's QR code is shown");
    await host.Screenshot("online_create");

    // The link opens the Join pane over the menu (over today's reward too, which waits).
    const guest = await rig.Open(await rig.Phone(), `?join=${code}&trace`);
    await guest.WaitForScene("MainScene");
    await guest.WaitForObject(`${PopUp}/Join/CodeBox/Text`);
    assert.equal(await TextOf(guest, `${PopUp}/Join/CodeBox/Text`), code.split("").join(" "));
    await guest.Screenshot("online_join_link");
    await guest.page.waitForTimeout(700);
    await guest.TapObject(`${PopUp}/Join/JoinButton`);
    await PickHand(guest);
    for (const side of [host, guest]) {
        await WaitForDuel(side, (s) => s.phase === "playing" && s.seconds > 1, "the match to run");
    }
    assert.equal((await DuelState(host)).seat, 0);
    assert.equal((await DuelState(guest)).seat, 1);
    await guest.Screenshot("online_match_guest");

    await guest.page.close(); // the friend's page goes: the one left wins
    await WaitForDuel(host, (s) => s.over && s.winner === 1, "the win of the one left");
    await host.page.waitForTimeout(1500); // the game-over pop-up comes up
    await host.Screenshot("online_result");
    const menu = await host.page.evaluate(() => Module.flinch.toPage(780, 1680));
    await host.Touch([menu]);
    await host.WaitForScene("MainScene");
    assert.deepEqual(host.problems, []);
});
