// The page repaints only where a frame differs from the one before; what it shows must be what
// painting each frame whole shows. On the phone profile, with fixed frame steps, a seed and a
// day: at moments through the menu with its daily reward opening, the hand selection, a match
// with both players slapping and the pause pop-up, the canvas as the frames left it is compared
// pixel by pixel with the same frame painted whole.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

const Fixed = "&seed=7&today=2026-12-25&step=1/60";
const Area1 = "Canvas/ClickableAreaPlayer1";
const Area2 = "Canvas/ClickableAreaPlayer2";

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

// The picture now (the canvas with the moving groups' canvases laid over it), then the same
// frame painted whole in the canvas alone. Where a repaint's edge cuts a curved shape the
// browser may shade the shape's own anti-aliased edge pixels a little apart; so a pixel may
// differ by more than two levels only on an edge of the picture (by no more than its
// neighbours differ from it) and only on a sliver of the canvas. A group's bitmap is laid over
// the canvas resampled (moved by a fraction of a pixel, scaled by a few per cent) and blended
// from its own 8-bit pixels: inside the groups a pixel may differ by four levels anywhere, and
// by more only on an edge (by no more than a neighbour two pixels away differs from it). A
// stale or missing part would differ on flat colour.
// With `need` (one of the keys of `seen`), the frames go on until a moving group on the screen
// does that, for up to ten seconds.
function CompareWithWhole(game, need = null) {
    return game.page.evaluate(async (need) => {
        const F = Module.flinch;
        // What the groups on the screen do: a bitmap that reaches past the area's edge (the
        // groups' box cuts it), one of a rectangle that has grown or shrunk since it was painted
        // (shown stretched), one handed over as a bitmap painted out of the page.
        const look = () => {
            const a = F.shown;
            return {
                past: F.sprites.some((s) => !s.live && (s.x0 < a.x0 || s.y0 < a.y0 || s.x1 > a.x1 || s.y1 > a.y1)),
                stretched: F.sprites.some((s) => {
                    for (let i = s.start; i < s.end; ++i) {
                        const k = i - s.start;
                        if (a.size[2 * i] !== s.size[2 * k] || a.size[2 * i + 1] !== s.size[2 * k + 1]) {
                            return true;
                        }
                    }
                    return false;
                }),
                handedOver: F.sprites.some((s) => s.show !== null),
                // The page's canvas standing still, a copy of it shown in its place.
                still: F.frozen,
            };
        };
        for (let frame = 0; need && !look()[need] && frame < 600; ++frame) {
            await new Promise((r) => requestAnimationFrame(r));
        }
        const seen = look();
        const w = F.canvas.width;
        const h = F.canvas.height;
        const groups = F.sprites.map((s) => s.box);
        const kept = F.pixels(0, 0, w, h);
        F.repaintAll = true;
        Module._flinch_web_redraw();
        const whole = F.pixels(0, 0, w, h);
        const gap = (a, i, b, j) => Math.max(Math.abs(a[i] - b[j]), Math.abs(a[i + 1] - b[j + 1]), Math.abs(a[i + 2] - b[j + 2]));
        const inGroup = (x, y) => groups.some((b) => x >= b[0] - 2 && y >= b[1] - 2 && x < b[2] + 2 && y < b[3] + 2);
        let differ = 0;
        let flat = 0;
        let most = 0;
        let first = null;
        let composed = 0;
        for (let y = 0; y < h; ++y) {
            for (let x = 0; x < w; ++x) {
                const i = 4 * (y * w + x);
                const d = gap(kept, i, whole, i);
                if (d <= 2) {
                    continue;
                }
                const group = inGroup(x, y);
                if (group && d <= 4) {
                    continue;
                }
                const reach = group ? 2 : 1;
                let edge = 0;
                for (let dy = -reach; dy <= reach; ++dy) {
                    for (let dx = -reach; dx <= reach; ++dx) {
                        const nx = x + dx;
                        const ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h) {
                            edge = Math.max(edge, gap(whole, i, whole, 4 * (ny * w + nx)));
                        }
                    }
                }
                if (group) {
                    ++composed;
                } else {
                    ++differ;
                    most = Math.max(most, d);
                }
                if (d > edge) {
                    ++flat;
                    if (!first) {
                        first = { x, y, kept: [kept[i], kept[i + 1], kept[i + 2]], whole: [whole[i], whole[i + 1], whole[i + 2]], edge, group };
                    }
                }
            }
        }
        return { differ, flat, most, first, composed, groups: groups.length, pixels: w * h, seen };
    }, need);
}

function Judge(seen, when) {
    const what =
        `${when}: ${seen.differ} pixels outside the ${seen.groups} moving groups differ by more than 2 levels (by up to ${seen.most}), ` +
        `${seen.composed} inside by more than 4, ${seen.flat} off any edge; first ${JSON.stringify(seen.first)}`;
    assert.equal(seen.flat, 0, what);
    assert.ok(seen.differ <= seen.pixels / 2000, what);
}

function Stats(game) {
    return game.page.evaluate(() => ({ ...Module.flinch.stats }));
}

const Cases = [
    {
        name: "the main menu as its daily reward opens",
        query: "?scene=MainScene",
        moving: true,
        ready: async (game) => {
            await game.WaitForScene("MainScene");
        },
        act: async () => {},
    },
    {
        // Its cards come in and stand still: frames painted whole, then frames left undrawn.
        name: "the hand selection",
        query: "?scene=HandSelectionScene&players=2",
        ready: async (game) => {
            await game.WaitForScene("HandSelectionScene");
        },
        act: async () => {},
    },
    {
        // Groups move past the area's edge, rectangles in them stretch, and while only the
        // groups move the page's canvas stands still under a copy of itself.
        name: "a two-player match with slaps, then its pause pop-up",
        query: "?scene=Level&players=2&trace",
        moving: true,
        groups: ["past", "stretched", "handedOver", "still"],
        ready: async (game) => {
            await game.WaitForScene("Level");
            await game.WaitForTrace(/^anim Canvas\/MatchMenu Shown$/);
        },
        act: async (game, moment) => {
            if (moment === 3) {
                // The window loses its focus: the match pauses under its pop-up.
                await game.page.evaluate(() => window.dispatchEvent(new Event("blur")));
                await game.WaitForObject("Canvas/Popups/PausePopup2Players");
                return;
            }
            // The attacker slaps; a moment later the other pulls away.
            await game.TapObject(moment % 2 ? Area2 : Area1);
        },
    },
];
// The same match in a browser that cannot paint out of the page (no OffscreenCanvas): the
// page's canvas and the groups' canvases are painted in place.
Cases.push({
    ...Cases[2],
    name: "a two-player match in a browser without bitmaps painted out of the page",
    groups: ["past", "stretched"],
    init: () => {
        delete window.OffscreenCanvas;
    },
    handOver: false,
});

for (const c of Cases) {
    test(`${c.name} looks the same repainted in part as painted whole`, async () => {
        const context = await NewPhone(browser);
        if (c.init) {
            await context.addInitScript(c.init);
        }
        const game = await GamePage.Open(context, c.query + Fixed);
        await c.ready(game);
        if (c.handOver !== undefined) {
            assert.equal(await game.page.evaluate(() => Module.flinch.handOver), c.handOver);
        }
        const before = await Stats(game);
        // Each way of showing a group the case must show, looked at when it first does.
        for (const need of c.groups || []) {
            const seen = await CompareWithWhole(game, need);
            assert.ok(seen.seen[need], `a moving group ${need} on the screen`);
            Judge(seen, `with a group ${need}`);
        }
        // A first look before anything is done (a match's hands breathing), then six moments.
        for (let moment = -1; moment < 6; ++moment) {
            if (moment >= 0) {
                await c.act(game, moment);
            }
            await game.page.waitForTimeout(moment < 0 ? 300 : 150 + 70 * moment);
            Judge(await CompareWithWhole(game), `moment ${moment}`);
        }
        const after = await Stats(game);
        if (c.moving) {
            assert.ok(after.partial > before.partial, `some frames were repainted in part: ${JSON.stringify(after)}`);
        }
        if (c.groups) {
            assert.ok(after.spritesRepainted > before.spritesRepainted, `a group was painted again in its canvas: ${JSON.stringify(after)}`);
        }
        await game.Screenshot(`repaint-${c.query.match(/scene=(\w+)/)[1]}${c.init ? "-in-place" : ""}`);
        assert.deepEqual(game.problems, []);
        await context.close();
    });
}
