// Installable and playable offline: the manifest describes a portrait, full-screen app with
// the project's own icons, and after one visit the service worker serves the whole page.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { BaseUrl, GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

let browser;
before(async () => {
    browser = await LaunchBrowser();
});
after(async () => {
    await browser?.close();
});

test("the manifest asks for a portrait full-screen app with icons served by the page", async () => {
    const context = await NewPhone(browser);
    const page = await context.newPage();
    const response = await page.goto(new URL("manifest.webmanifest", BaseUrl).href);
    assert.match(response.headers()["content-type"], /^application\/manifest\+json/);
    const manifest = await response.json();
    assert.equal(manifest.display, "fullscreen");
    assert.equal(manifest.orientation, "portrait");
    const sizes = manifest.icons.map((i) => i.sizes);
    assert.ok(sizes.includes("192x192") && sizes.includes("512x512"));
    for (const icon of manifest.icons) {
        const r = await page.request.get(new URL(icon.src, BaseUrl).href);
        assert.equal(r.status(), 200, icon.src);
        assert.equal(r.headers()["content-type"], icon.type, icon.src);
    }
    const wasm = await page.request.get(new URL("flinch.wasm", BaseUrl).href);
    assert.equal(wasm.headers()["content-type"], "application/wasm");
    assert.match(wasm.headers()["content-security-policy"], /script-src 'self' 'wasm-unsafe-eval'/);
    await context.close();
});

test("after one visit the page starts and plays without a network", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    await game.WaitFor(() => navigator.serviceWorker.controller !== null, "the service worker to take over");
    await game.WaitForScene("MainScene");
    await context.setOffline(true);
    game.problems = [];
    await game.Reload();
    await game.WaitForScene("MainScene");
    await game.WaitForTrace(/^anim Canvas\/MainMenu Idle$/);
    assert.deepEqual(game.problems, []);
    await context.close();
});
