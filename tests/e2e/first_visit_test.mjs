// What a phone downloads: the page's first visit fetches each of its files from the network
// once (the service worker's offline copy of the hashed files comes out of the browser's cache
// that the page's own fetches just filled), packed as staged; the next start downloads none of
// them again. Counted by a pass-through server of this test's own in front of the page's.
import assert from "node:assert/strict";
import { request as httpRequest, createServer } from "node:http";
import { after, before, test } from "node:test";

import { BaseUrl, GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

let browser;
let counter;
before(async () => {
    browser = await LaunchBrowser();
    counter = await CountingServer(new URL(BaseUrl));
});
after(async () => {
    await browser?.close();
    counter?.close();
});

// Passes every request on to the page's server and notes each answer: path, status, encoding
// and the bytes of its body.
function CountingServer(upstream) {
    const answers = [];
    const server = createServer((req, res) => {
        const forward = httpRequest(
            { host: upstream.hostname, port: upstream.port, path: req.url, method: req.method, headers: { ...req.headers, host: upstream.host } },
            (up) => {
                let bytes = 0;
                up.on("data", (d) => {
                    bytes += d.length;
                });
                up.on("end", () => {
                    answers.push({ path: new URL(req.url, "http://x").pathname, status: up.statusCode, encoding: up.headers["content-encoding"] || "", bytes });
                });
                res.writeHead(up.statusCode, up.headers);
                up.pipe(res);
            },
        );
        forward.on("error", () => res.destroy());
        req.pipe(forward);
    });
    return new Promise((resolve) => {
        server.listen(0, "127.0.0.1", () => {
            resolve({
                url: `http://127.0.0.1:${server.address().port}/`,
                answers,
                close: () => server.close(),
            });
        });
    });
}

const Hashed = /^\/(flinch|web|style|sound_worklet)\.[0-9a-f]{10}\.(js|wasm|data|css)$/;

test("a first visit downloads each file once, brotli-packed, and the next start none of them", async () => {
    const context = await NewPhone(browser);
    const game = new GamePage(await context.newPage());
    await game.page.goto(counter.url);
    await game.WaitFor(() => document.documentElement.classList.contains("running"), "the game to start");
    await game.WaitFor(() => navigator.serviceWorker.controller !== null, "the service worker to take over");

    const downloads = (path) => counter.answers.filter((a) => a.path === path && a.status === 200);
    const first = counter.answers.slice();
    const hashed = [...new Set(first.map((a) => a.path).filter((p) => Hashed.test(p)))];
    assert.deepEqual(hashed.map((p) => p.replace(/\.[0-9a-f]{10}\./, ".")).sort(),
        ["/flinch.data", "/flinch.js", "/flinch.wasm", "/sound_worklet.js", "/style.css", "/web.js"]);
    for (const path of hashed) {
        const got = downloads(path);
        assert.equal(got.length, 1, `${path} was downloaded ${got.length} times`);
        assert.equal(got[0].encoding, "br", `${path} came ${got[0].encoding || "unpacked"}`);
    }
    // index.html: the visit's own, and the service worker's copy asked again without the cache.
    assert.ok(downloads("/").length + downloads("/index.html").length <= 2, JSON.stringify(first));

    const seen = counter.answers.length;
    await game.Reload();
    const again = counter.answers.slice(seen).filter((a) => a.status === 200 && Hashed.test(a.path));
    assert.deepEqual(again, [], "the next start downloaded these again");
    assert.deepEqual(game.problems, []);
    await context.close();
});
