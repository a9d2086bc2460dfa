// What a page playing an online duel does when the other end goes wrong mid-match: the desktop
// bot it plays killed, or frozen (a program hung, a phone gone from the network without a
// word), or the relay killed under both and started again on its port. Each ends with words
// on the page and the game back at its main menu, never a waiting screen for ever; the bot
// whose relay went away says so and leaves too; the relay started again takes the next duel.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { DuelRig, WaitForCode, WaitForDuel } from "./harness.mjs";

// The relay lets a silent player go after this long (--silent-seconds).
const SilentSeconds = 4;
const Patience = 30000;

let rig;
before(async () => {
    rig = await DuelRig.Start({ relayArgs: ["--silent-seconds", String(SilentSeconds)] });
});
after(() => rig?.Stop());

test("a page whose opponent or relay goes away mid-match says so and comes back to its menu", { timeout: 240000 }, async () => {
    const cases = [
        { what: "the bot killed", fault: "bot", signal: "SIGKILL", end: "opponent left", says: /opponent left/, botSays: null },
        { what: "the bot frozen", fault: "bot", signal: "SIGSTOP", end: "opponent left", says: /opponent left/, botSays: null },
        { what: "the relay killed", fault: "relay", signal: "SIGKILL", end: "connection lost", says: /connection to the duel relay was lost/, botSays: /connection to the duel relay was lost/ },
    ];
    // One duel of its own for each case: the bots' at once, then the relay's, which ends every
    // duel on it.
    const play = async (c) => {
        const context = await rig.Phone();
        const game = await rig.Open(context, "?duel=host");
        const code = await WaitForCode(game, `${c.what}: the room's code`, Patience);
        const bot = rig.Bot(["--duel-join", code, "--seed", "5", "--trace"], /input Player2 down/, { stderr: "read" });
        await bot.match;
        await WaitForDuel(game, (s) => s.phase === "playing" && s.seconds > 1, `${c.what}: the match to be on`, Patience);
        (c.fault === "bot" ? bot : rig.relay).child.kill(c.signal);
        const s = await WaitForDuel(game, (s) => s.phase === "over" || s.phase === "none", `${c.what}: the page to see it`, Patience);
        assert.equal(s.end, c.end, `${c.what}: ${JSON.stringify(s)}`);
        assert.match(s.status, c.says, c.what);
        if (c.end === "opponent left") {
            assert.equal(s.winner, 1, `${c.what}: the page's player wins`);
        }
        if (c.what === "the relay killed") {
            await game.Screenshot("duel-relay-lost");
        }
        await game.WaitForScene("MainScene");
        if (c.botSays) {
            const code = await bot.exited;
            assert.equal(code, 1, c.what);
            assert.match(bot.output(), c.botSays, c.what);
        }
        bot.child.kill("SIGKILL");
        await bot.exited;
        if (c.fault === "relay") {
            const port = rig.relayPort;
            await rig.relay.exited;
            assert.equal(await rig.StartRelay(port), port);
        }
        await context.close();
    };
    await Promise.all(cases.filter((c) => c.fault === "bot").map(play));
    for (const c of cases.filter((c) => c.fault === "relay")) {
        await play(c);
    }
    // The relay started again on its port takes a new duel from a page.
    const context = await rig.Phone();
    const game = await rig.Open(context, "?duel=host");
    const code = await WaitForCode(game, "a room from the relay started again", Patience);
    assert.match(code, /^[A-HJ-NP-Z2-9]{6}$/);
    await context.close();
});
