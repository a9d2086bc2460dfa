// The page's link to the duel relay: the real relay (the desktop build's --serve-duels) and the
// page's own WebSocket, binary messages both ways, and the page's policy letting it reach the
// relay only when the server was told of that relay.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { DuelRig, GamePage, Root, StartPageServer } from "./harness.mjs";

let rig;
before(async () => {
    rig = await DuelRig.Start();
});
after(() => rig?.Stop());

async function Poll(game, pattern) {
    await game.WaitFor((p) => new RegExp(p).test(Module.flinch.duelProbe.poll()), `the duel link to say ${pattern}`, pattern.source);
    return game.page.evaluate(() => Module.flinch.duelProbe.poll());
}

test("the page asks the relay for a room over its own WebSocket and reads the code back", async () => {
    const context = await rig.Phone();
    const game = await rig.Open(context);
    const policy = await game.page.evaluate(() => document.querySelector("meta[http-equiv=Content-Security-Policy]").content);
    assert.match(policy, new RegExp(`connect-src 'self' ${rig.relayUrl};`));
    assert.ok(await game.page.evaluate((u) => Module.flinch.duelProbe.open(u), rig.relayUrl));
    assert.match(await Poll(game, /^(Created|closed)/), /^Created [A-HJ-NP-Z2-9]{6}$/);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("a relay the page's policy does not name is not reached, and the link says it closed", async () => {
    const context = await rig.Phone();
    const game = await GamePage.Open(context); // the runner's server, told of no relay
    assert.ok(await game.page.evaluate((u) => Module.flinch.duelProbe.open(u), rig.relayUrl));
    assert.match(await Poll(game, /^closed/), /^closed: .*relay/);
    await context.close();
});

test("an address that is not a relay's is refused before anything is opened", async () => {
    const context = await rig.Phone();
    const game = await GamePage.Open(context, "?trace");
    for (const address of ["http://127.0.0.1:8765", "wss://127.0.0.1:8765", "ws://127.0.0.1", "ws://127.0.0.1:99999", "ws://a b:1"]) {
        assert.equal(await game.page.evaluate((u) => Module.flinch.duelProbe.open(u), address), false, address);
    }
    await context.close();
});

test("the server takes a relay's origin only, nothing that would change its policy", async () => {
    for (const relayArg of ["ws://127.0.0.1:1/x", "ws://h:1; script-src *", "http://h:1", "ws://h:0"]) {
        const s = StartPageServer(["--root", Root, "--relay", relayArg]);
        assert.equal(await s.exited, 2, relayArg);
    }
});

