// The page's link to the duel relay: the real relay (the desktop build's --serve-duels) and the
// page's own WebSocket, binary messages both ways, and the page's policy letting it reach the
// relay only when the server was told of that relay.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

const Root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

// The desktop build that serves duels (built with libwebsockets).
function RelayProgram() {
    const candidates = [process.env.FLINCH_NATIVE, ...["debug", "play", "release"].map((b) => join(Root, "build", b, "app", "flinch"))];
    const found = candidates.find((c) => c && existsSync(c));
    if (!found) {
        throw new Error("no desktop build to serve duels: build one (cmake --preset debug) or set FLINCH_NATIVE");
    }
    return found;
}

// Starts a program and waits for the line `pattern` matches on its standard output.
function Start(program, args, pattern) {
    const child = spawn(program, args, { stdio: ["ignore", "pipe", "inherit"] });
    const match = new Promise((resolve, reject) => {
        let text = "";
        child.stdout.on("data", (d) => {
            text += d;
            const m = pattern.exec(text);
            if (m) {
                resolve(m);
            }
        });
        child.on("exit", (code) => reject(new Error(`${program} stopped (${code}) before saying ${pattern}: ${text}`)));
    });
    return { child, match };
}

let browser, relay, relayUrl, server, servedUrl;
before(async () => {
    browser = await LaunchBrowser();
    relay = Start(RelayProgram(), ["--serve-duels", "--port", "0"], /on (ws:\/\/\S+)/);
    relayUrl = (await relay.match)[1];
    const site = process.env.FLINCH_SITE || join(Root, "build", "web", "site");
    server = Start(process.execPath, [join(Root, "tools", "web", "serve.mjs"), "--root", site, "--port", "0", "--relay", relayUrl], /^serving (\S+)/m);
    servedUrl = (await server.match)[1];
});
after(async () => {
    await browser?.close();
    server?.child.kill();
    relay?.child.kill();
});

async function Poll(game, pattern) {
    await game.WaitFor((p) => new RegExp(p).test(Module.flinch.duelProbe.poll()), `the duel link to say ${pattern}`, pattern.source);
    return game.page.evaluate(() => Module.flinch.duelProbe.poll());
}

test("the page asks the relay for a room over its own WebSocket and reads the code back", async () => {
    const context = await NewPhone(browser);
    const game = new GamePage(await context.newPage());
    await game.page.goto(servedUrl);
    await game.WaitFor(() => document.documentElement.classList.contains("running"), "the game to start");
    const policy = await game.page.evaluate(() => document.querySelector("meta[http-equiv=Content-Security-Policy]").content);
    assert.match(policy, new RegExp(`connect-src 'self' ${relayUrl};`));
    assert.ok(await game.page.evaluate((u) => Module.flinch.duelProbe.open(u), relayUrl));
    assert.match(await Poll(game, /^(Created|closed)/), /^Created [A-HJ-NP-Z2-9]{6}$/);
    assert.deepEqual(game.problems, []);
    await context.close();
});

test("a relay the page's policy does not name is not reached, and the link says it closed", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context);
    assert.ok(await game.page.evaluate((u) => Module.flinch.duelProbe.open(u), relayUrl));
    assert.match(await Poll(game, /^closed/), /^closed: .*relay/);
    await context.close();
});

test("an address that is not a relay's is refused before anything is opened", async () => {
    const context = await NewPhone(browser);
    const game = await GamePage.Open(context, "?trace");
    for (const address of ["http://127.0.0.1:8765", "wss://127.0.0.1:8765", "ws://127.0.0.1", "ws://127.0.0.1:99999", "ws://a b:1"]) {
        assert.equal(await game.page.evaluate((u) => Module.flinch.duelProbe.open(u), address), false, address);
    }
    await context.close();
});

test("the server takes a relay's origin only, nothing that would change its policy", async () => {
    for (const relayArg of ["ws://127.0.0.1:1/x", "ws://h:1; script-src *", "http://h:1", "ws://h:0"]) {
        const s = Start(process.execPath, [join(Root, "tools", "web", "serve.mjs"), "--root", Root, "--port", "0", "--relay", relayArg], /^serving/m);
        s.match.catch(() => {});
        const code = await new Promise((resolve) => s.child.on("exit", resolve));
        assert.equal(code, 2, relayArg);
    }
});

