// The page's policy for a duel relay that listens on every address (tools/serve_web.sh --host
// 0.0.0.0): ws://0.0.0.0 is no address a phone can open, so the server names the relay on the
// host the page was asked for, and only when that host is one of this machine's own addresses
// or names; a Host header naming anything else, or carrying more than a host, adds nothing.
// Plain HTTP against tools/web/serve.mjs serving the real page source (web/index.html), and
// the built page in Chromium, opened at this machine's network address as a phone would,
// making a room on the relay that listens on every address.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdtempSync, rmSync } from "node:fs";
import { request } from "node:http";
import { hostname, networkInterfaces, tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";

import { DuelState, GamePage, LaunchBrowser, NewPhone, Root, Start, StartPageServer, WaitForCode } from "./harness.mjs";

const RelayPort = 47931;

// Starts serve.mjs; `port` resolves with its port once it says where it serves.
function Serve(args) {
    const server = StartPageServer(args);
    return { child: server.child, port: server.match.then((m) => Number(new URL(m[1]).port)) };
}

// GET / with the Host header set as a browser that opened http://HOST/ would.
function Get(port, host, path = "/") {
    return new Promise((resolve, reject) => {
        const r = request({ host: "127.0.0.1", port, path, headers: { Host: host } }, (response) => {
            const parts = [];
            response.on("data", (d) => parts.push(d));
            response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(parts).toString() }));
        });
        r.on("error", reject);
        r.end();
    });
}

function ConnectSrc(policy) {
    return (/connect-src ([^;]*)/.exec(policy || "") || [])[1];
}

let site, server, port;
before(async () => {
    site = mkdtempSync(join(tmpdir(), "flinch-policy-"));
    copyFileSync(join(Root, "web", "index.html"), join(site, "index.html"));
    server = Serve(["--root", site, "--host", "0.0.0.0", "--relay", `ws://0.0.0.0:${RelayPort}`]);
    port = await server.port;
});
after(() => {
    server?.child.kill();
    rmSync(site, { recursive: true, force: true });
});

test("a relay on every address is named on the host the page was asked for, header and page alike", async () => {
    const own = ["127.0.0.1", "localhost"];
    const lan = Object.values(networkInterfaces())
        .flat()
        .find((a) => a && !a.internal && (a.family === "IPv4" || a.family === 4));
    if (lan) {
        own.push(lan.address); // what a phone on the same network opens
    }
    for (const host of own) {
        const r = await Get(port, `${host}:${port}`);
        assert.equal(r.status, 200, host);
        const want = `'self' ws://${host}:${RelayPort}`;
        assert.equal(ConnectSrc(r.headers["content-security-policy"]), want, host);
        const meta = /http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(r.body)[1];
        assert.equal(ConnectSrc(meta), want, `the page's own policy, asked for as ${host}`);
        assert.doesNotMatch(r.headers["content-security-policy"], /0\.0\.0\.0|\*/, host);
    }
    // The same page under two names is two pages to a cache.
    const a = await Get(port, `127.0.0.1:${port}`);
    const b = await Get(port, `localhost:${port}`);
    assert.notEqual(a.headers.etag, b.headers.etag);
});

test("a Host header that is not this machine, or more than a host, puts no relay in the policy", async () => {
    const foreign = ["evil.example", "evil.example:80", "0.0.0.0", `${hostname()}.evil.example`, "127.0.0.1@evil.example", "127.0.0.2", "[::2]"];
    for (const host of foreign) {
        const r = await Get(port, host);
        assert.equal(r.status, 200, host);
        assert.equal(ConnectSrc(r.headers["content-security-policy"]), "'self'", host);
        assert.match(r.body, /connect-src 'self';/, host);
        assert.doesNotMatch(r.body, /ws:\/\//, host);
    }
    // Files other than the page carry the policy too, named the same way.
    const icon = await Get(port, `localhost:${port}`, "/nothing-here");
    assert.equal(ConnectSrc(icon.headers["content-security-policy"]), `'self' ws://localhost:${RelayPort}`);
});

test("a relay on one address is named as it is, whatever the Host header says", async () => {
    const fixed = Serve(["--root", site, "--relay", `ws://127.0.0.1:${RelayPort}`]);
    try {
        const p = await fixed.port;
        for (const host of [`127.0.0.1:${p}`, "evil.example"]) {
            const r = await Get(p, host);
            assert.equal(ConnectSrc(r.headers["content-security-policy"]), `'self' ws://127.0.0.1:${RelayPort}`, host);
        }
    } finally {
        fixed.child.kill();
    }
});

test("a page opened at this machine's network address makes a room on the relay listening on every address", async (t) => {
    const lan = Object.values(networkInterfaces())
        .flat()
        .find((a) => a && !a.internal && (a.family === "IPv4" || a.family === 4));
    const native = ["debug", "play", "release"].map((b) => join(Root, "build", b, "app", "flinch")).find((p) => existsSync(p));
    const site = process.env.FLINCH_SITE || join(Root, "build", "web", "site");
    if (!lan || !native || !existsSync(join(site, "index.html"))) {
        t.skip("no network address, desktop build or built page here");
        return;
    }
    const relay = Start(native, ["--serve-duels", "--host", "0.0.0.0", "--port", "0"], /on (ws:\/\/0\.0\.0\.0:[0-9]+)/);
    const browser = await LaunchBrowser();
    let page;
    try {
        const relayUrl = (await relay.match)[1];
        page = Serve(["--root", site, "--host", "0.0.0.0", "--relay", relayUrl]);
        const pagePort = await page.port;
        const context = await NewPhone(browser);
        const game = await GamePage.Open(context, "?duel=host", `http://${lan.address}:${pagePort}/`);
        await WaitForCode(game, "a room's code from the relay");
        const state = await DuelState(game);
        assert.match(state.code, /^[A-HJ-NP-Z2-9]{6}$/, JSON.stringify(state));
        const meta = await game.page.evaluate(() => document.querySelector("meta[http-equiv=Content-Security-Policy]").content);
        assert.equal(ConnectSrc(meta), `'self' ws://${lan.address}:${relayUrl.split(":").pop()}`);
        await context.close();
    } finally {
        await browser.close();
        page?.child.kill();
        relay.child.kill();
    }
});
