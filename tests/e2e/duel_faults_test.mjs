// What a page playing an online duel does when the other end goes wrong mid-match: the desktop
// bot it plays killed, or frozen (a program hung, a phone gone from the network without a
// word), or the relay killed under both and started again on its port. Each ends with words
// on the page and the game back at its main menu, never a waiting screen for ever; the bot
// whose relay went away says so and leaves too; the relay started again takes the next duel.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";

import { GamePage, LaunchBrowser, NewPhone } from "./harness.mjs";

const Root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
// The relay lets a silent player go after this long (--silent-seconds).
const SilentSeconds = 4;

function NativeProgram() {
    const candidates = [process.env.FLINCH_NATIVE, ...["debug", "play", "release"].map((b) => join(Root, "build", b, "app", "flinch"))];
    const found = candidates.find((c) => c && existsSync(c));
    if (!found) {
        throw new Error("no desktop build to serve duels: build one (cmake --preset debug) or set FLINCH_NATIVE");
    }
    return found;
}

// Starts a program; `output()` is what it printed so far, `match` waits for `pattern`.
function Start(program, args, pattern) {
    const child = spawn(program, args, { stdio: ["ignore", "pipe", "pipe"] });
    let text = "";
    const match = new Promise((resolve, reject) => {
        const read = (d) => {
            text += d;
            const m = pattern.exec(text);
            if (m) {
                resolve(m);
            }
        };
        child.stdout.on("data", read);
        child.stderr.on("data", read);
        child.on("exit", (code) => reject(new Error(`${program} stopped (${code}) before saying ${pattern}: ${text}`)));
    });
    match.catch(() => {});
    const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));
    return { child, match, exited, output: () => text };
}

let browser, relay, relayPort, server, servedUrl;

// The relay on the same port every time, so that the page's policy (which names it) holds
// for a relay started again.
async function StartRelay(port) {
    relay = Start(NativeProgram(), ["--serve-duels", "--port", String(port), "--silent-seconds", String(SilentSeconds)], /on ws:\/\/127\.0\.0\.1:([0-9]+)/);
    return Number((await relay.match)[1]);
}

before(async () => {
    browser = await LaunchBrowser();
    relayPort = await StartRelay(0);
    const site = process.env.FLINCH_SITE || join(Root, "build", "web", "site");
    server = Start(process.execPath, [join(Root, "tools", "web", "serve.mjs"), "--root", site, "--port", "0", "--relay", `ws://127.0.0.1:${relayPort}`], /^serving (\S+)/m);
    servedUrl = (await server.match)[1];
});
after(async () => {
    await browser?.close();
    server?.child.kill();
    relay?.child.kill("SIGKILL");
});

async function DuelState(game) {
    return game.page.evaluate(() => Module.flinch.duel.state());
}

async function WaitForDuel(game, test, what, patience = 30000) {
    const deadline = Date.now() + patience;
    for (;;) {
        const s = await DuelState(game);
        if (test(s)) {
            return s;
        }
        if (Date.now() > deadline) {
            throw new Error(`waited ${patience} ms for ${what}; the duel is ${JSON.stringify(s)}`);
        }
        await game.page.waitForTimeout(100);
    }
}

test("a page whose opponent or relay goes away mid-match says so and comes back to its menu", { timeout: 240000 }, async () => {
    const cases = [
        { what: "the bot killed", fault: "bot", signal: "SIGKILL", end: "opponent left", says: /opponent left/, botSays: null },
        { what: "the bot frozen", fault: "bot", signal: "SIGSTOP", end: "opponent left", says: /opponent left/, botSays: null },
        { what: "the relay killed", fault: "relay", signal: "SIGKILL", end: "connection lost", says: /connection to the duel relay was lost/, botSays: /connection to the duel relay was lost/ },
    ];
    for (const c of cases) {
        const context = await NewPhone(browser);
        const game = new GamePage(await context.newPage());
        await game.page.goto(servedUrl + "?duel=host");
        await game.WaitFor(() => document.documentElement.classList.contains("running"), "the page to start");
        const waiting = await WaitForDuel(game, (s) => s.code !== "", `${c.what}: the room's code`);
        const bot = Start(NativeProgram(), ["--headless", "--duel-join", waiting.code, "--relay", `ws://127.0.0.1:${relayPort}`, "--seed", "5", "--trace"], /input Player2 down/);
        await bot.match;
        await WaitForDuel(game, (s) => s.phase === "playing" && s.seconds > 1, `${c.what}: the match to be on`);
        (c.fault === "bot" ? bot : relay).child.kill(c.signal);
        const s = await WaitForDuel(game, (s) => s.phase === "over" || s.phase === "none", `${c.what}: the page to see it`, 30000);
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
            await relay.exited;
            assert.equal(await StartRelay(relayPort), relayPort);
        }
        await context.close();
    }
    // The relay started again on its port takes a new duel from a page.
    const context = await NewPhone(browser);
    const game = new GamePage(await context.newPage());
    await game.page.goto(servedUrl + "?duel=host");
    const s = await WaitForDuel(game, (s) => s.code !== "", "a room from the relay started again");
    assert.match(s.code, /^[A-HJ-NP-Z2-9]{6}$/);
    await context.close();
});
