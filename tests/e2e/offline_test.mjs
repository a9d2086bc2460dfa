// Installable and playable offline: the manifest describes a portrait, full-screen app with
// the project's own icons, and after one visit the service worker serves the whole page from
// its copy at once, however bad the network, while a new build comes in the background.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";

import { BaseUrl, GamePage, LaunchBrowser, NewPhone, Patience, Phone, Root, StartPageServer } from "./harness.mjs";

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
    await game.WaitForMenu();
    assert.deepEqual(game.problems, []);
    await context.close();
});

// A server of this test's own on a copy of the page, which it may stall or restage.
async function OwnCopy() {
    const site = mkdtempSync(join(tmpdir(), "flinch-site-"));
    cpSync(process.env.FLINCH_SITE || join(Root, "build", "web", "site"), site, { recursive: true });
    const server = StartPageServer(["--root", site]);
    const child = server.child;
    const url = (await server.match)[1];
    return {
        site,
        url,
        stop() {
            child.kill("SIGCONT");
            child.kill();
            rmSync(site, { recursive: true, force: true });
        },
        stall: () => child.kill("SIGSTOP"),
    };
}

test("on a network that answers nothing the offline copy starts at once", async () => {
    const copy = await OwnCopy();
    const context = await NewPhone(browser);
    try {
        const game = new GamePage(await context.newPage());
        await game.Goto("?trace", copy.url);
        await game.WaitFor(() => navigator.serviceWorker.controller !== null, "the service worker to take over");
        await game.WaitForScene("MainScene");
        // The server takes connections and never answers: a weak network's stalled requests.
        copy.stall();
        game.trace = [];
        await game.Goto("?trace", copy.url);
        await game.WaitForMenu();
    } finally {
        await context.close();
        copy.stop();
    }
});

test("a new build comes in the background and the next start runs all of it", async () => {
    const copy = await OwnCopy();
    // At three device pixels the software-drawn canvas keeps this headless Chromium's page so
    // busy that it never gets round to the service worker's update check; one will do.
    const context = await browser.newContext({
        viewport: { width: Phone.width, height: Phone.height }, isMobile: true, hasTouch: true,
    });
    const page = mkdtempSync(join(tmpdir(), "flinch-page-"));
    try {
        const game = new GamePage(await context.newPage());
        await game.Goto("?trace", copy.url);
        await game.WaitFor(() => navigator.serviceWorker.controller !== null, "the service worker to take over");
        const before = await game.page.evaluate(() => document.querySelector('link[rel="stylesheet"]').getAttribute("href"));

        // The next build: another style sheet, so another name, and a mark on the page.
        cpSync(join(Root, "web"), page, { recursive: true });
        writeFileSync(join(page, "style.css"), readFileSync(join(page, "style.css"), "utf8") + "\n/* next build */\n");
        writeFileSync(join(page, "index.html"), readFileSync(join(page, "index.html"), "utf8")
            .replace("<title>", '<meta name="flinch-build" content="next">\n<title>'));
        execFileSync(process.execPath, [join(Root, "tools", "web", "stage.mjs"), "--page", page,
            "--build", join(dirname(process.env.FLINCH_SITE || join(Root, "build", "web", "site")), "out"), "--site", copy.site]);

        // This start is still the cached build, whole; the new one installs meanwhile.
        await game.Goto("?trace", copy.url);
        assert.equal(await game.page.evaluate(() => document.querySelector('meta[name="flinch-build"]')), null);
        const deadline = Date.now() + Patience;
        while (!(await game.page.evaluate(async () => {
            const r = await navigator.serviceWorker.getRegistration();
            return !!(r && r.active && !r.installing && !r.waiting && (await caches.keys()).length === 2);
        }))) {
            assert.ok(Date.now() < deadline, "the new build's offline copy did not come");
            await game.page.waitForTimeout(100);
        }

        // Offline, the next start is the new build, from its own files only.
        await context.setOffline(true);
        game.problems = [];
        await game.Goto("?trace", copy.url);
        assert.equal(await game.page.evaluate(() => document.querySelector('meta[name="flinch-build"]').content), "next");
        const after = await game.page.evaluate(() => document.querySelector('link[rel="stylesheet"]').getAttribute("href"));
        assert.notEqual(after, before);
        await game.WaitForScene("MainScene");
        assert.deepEqual(game.problems, []);
    } finally {
        await context.close();
        copy.stop();
        rmSync(page, { recursive: true, force: true });
    }
});

test("the module compiles as it downloads, from the network and from the offline copy", async () => {
    const context = await NewPhone(browser);
    const page = await context.newPage();
    const lines = [];
    page.on("console", (m) => lines.push(m.text()));
    const game = new GamePage(page);
    await game.Goto("?trace");
    await game.WaitFor(() => navigator.serviceWorker.controller !== null, "the service worker to take over");
    await game.WaitForScene("MainScene");
    const type = await page.evaluate(async () => {
        const wasm = performance.getEntriesByType("resource").find((r) => r.name.endsWith(".wasm"));
        return (await fetch(wasm.name)).headers.get("content-type");
    });
    assert.equal(type, "application/wasm", "the offline copy keeps the module's type");
    await context.setOffline(true);
    await game.Reload();
    await game.WaitForScene("MainScene");
    // Emscripten says so when it has to fall back to compiling the downloaded whole.
    assert.deepEqual(lines.filter((l) => /streaming compile failed|ArrayBuffer instantiation/.test(l)), []);
    await context.close();
});

test("a scene pack that is missing or damaged is said on the page, not waited for", async () => {
    for (const [what, damage, says] of [
        ["missing", (file) => rmSync(file), /could not load its scenes/],
        ["damaged", (file) => writeFileSync(file, "<html>a proxy's error page</html>"), /could not read its scenes/],
    ]) {
        const copy = await OwnCopy();
        const context = await NewPhone(browser);
        try {
            const pack = readdirSync(copy.site).find((n) => /^flinch\.[0-9a-f]{10}\.data$/.test(n));
            assert.ok(pack, "the staged page has a scene pack");
            for (const packed of [`${pack}.br`, `${pack}.gz`]) {
                rmSync(join(copy.site, packed), { force: true });
            }
            damage(join(copy.site, pack));
            const page = await context.newPage();
            await page.goto(copy.url);
            await page.waitForFunction(() => !document.getElementById("status").hidden &&
                /scenes/.test(document.getElementById("status").textContent), null, { timeout: Patience });
            assert.match(await page.textContent("#status"), says, what);
        } finally {
            await context.close();
            copy.stop();
        }
    }
});
