// Texts in the page read their tags as the desktop does: every colour name the game writes
// is drawn in its colour (the log overlay's silver and lightblue once came out plain).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
// The names game/ui/colors.cpp hands to the colour tag, in its order.
const source = readFileSync(join(root, "game", "ui", "colors.cpp"), "utf8");
const names = [...source.slice(source.indexOf("names = {")).matchAll(/"([a-z]+)"/g)].map((m) => m[1]);

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

test("every colour name the game writes is read as that colour, and the log overlay shows them", async () => {
    assert.ok(names.length >= 21 && names.includes("silver") && names.includes("lightblue"),
              `the game's colour names: ${names}`);
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.WaitForMenu();
    const read = await game.page.evaluate((list) => list.map((name) => {
        const spans = Module.flinch.rich(`<color=${name}>x</color>`, { b: false, i: false, c: null, s: 40 });
        return { name, spans };
    }), names);
    for (const { name, spans } of read) {
        assert.equal(spans.length, 1, name);
        assert.equal(spans[0].t, "x", name);
        assert.ok(Array.isArray(spans[0].st.c), `${name} is read as a colour`);
    }
    const byName = Object.fromEntries(read.map(({ name, spans }) => [name, spans[0].st.c.map((v) => Math.round(v * 255))]));
    assert.deepEqual(byName.silver, [191, 191, 191, 255]);
    assert.deepEqual(byName.lightblue, [173, 216, 230, 255]);
    assert.deepEqual(byName.darkblue, [0, 0, 160, 255]);
    // A name nobody knows leaves the text in its own colour, with one log line.
    const unknown = await game.page.evaluate(() =>
        Module.flinch.rich("a<color=nocolour>b</color>", { b: true, i: false, c: null, s: 40 }));
    assert.deepEqual(unknown.map((s) => [s.t, s.st.c, s.st.b]), [["ab", null, true]]);
    await game.page.keyboard.press("F3");
    await game.page.waitForTimeout(500);
    await game.Screenshot("text-log-overlay");
    assert.deepEqual(game.problems, []);
    await context.close();
});
