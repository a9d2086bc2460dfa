// A headless desktop bot (the native build's --duel-join) against a page through the real
// relay: the page tapping at a person's pace, the bot playing its own seat; both trace the same
// match line for line, and both name the same winner.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { DuelRig, MatchPatience, PlayByTouch, SameLines, Seeded, WaitForCode } from "./harness.mjs";

let rig;
before(async () => {
    rig = await DuelRig.Start();
});
after(() => rig?.Stop());

test("a desktop bot joins a page's duel and both play the same match", { timeout: MatchPatience + 60000 }, async () => {
    const context = await rig.Phone();
    const page = await rig.OpenDuel(context, "?duel=host&trace");
    const code = await WaitForCode(page.game);
    const bot = rig.Bot(["--duel-join", code, "--seed", "4", "--trace"], /^duel over: .*$/m);
    await page.WaitForState((s) => s.phase === "playing", "the match to start");
    const end = await PlayByTouch(page, Seeded(9));
    assert.equal(end.end, "finished", JSON.stringify(end));
    const said = (await bot.match)[0];
    assert.equal(await bot.exited, 0, bot.output().slice(-400));
    const botLines = bot.output().split("\n").filter((l) => l !== "" && !/^ *[0-9.]+ duel /.test(l) && !/^duel/.test(l));
    SameLines(page.MatchTrace(), botLines, "the page and the desktop bot");
    // Both name the same winner.
    await page.game.WaitForScene("MainScene");
    const s = await page.State();
    assert.match(said, new RegExp(`^duel over: Player${s.winner} wins ${s.score1}-${s.score2};`));
    assert.deepEqual(page.game.problems, []);
    await context.close();
});
