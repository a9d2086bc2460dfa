// Shared by the browser tests: Debian's Chromium through playwright-core, a phone-sized page,
// touches through the DevTools protocol (one id per finger), and the page's test hooks
// (Module.flinch.find / rect / scene / toPage). tools/web_test.sh serves the build and sets
// FLINCH_URL; screenshots go to FLINCH_SHOTS. DuelRig adds what the online duel's tests share:
// the relay, a page server told of it, and the page's duel state.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const Root = join(here, "..", "..");
const root = Root;
const require = createRequire(join(root, "tools", "web", "package.json"));
const { chromium } = require("playwright-core");

export const BaseUrl = process.env.FLINCH_URL || "http://127.0.0.1:8000/";
export const ShotsDir = process.env.FLINCH_SHOTS || join(root, "build", "web", "shots");
// A phone held upright: the size of a common 6.1" screen.
export const Phone = { width: 390, height: 844, deviceScaleFactor: 3 };
// Generous: a slow machine runs the page's frames slowly, and nothing here measures speed.
export const Patience = 20000;
// Today's reward: it opens over the main menu a moment after the menu, on a first start of the day.
export const DailyReward = "Canvas/PopUps/DailyReward";
export const CollectReward = `${DailyReward}/AnimationHolder/Body/CollectButton`;
// A two-player match straight from the address, the same every time.
export const TwoPlayerMatch = "?scene=Level&players=2&seed=7&trace";

export async function LaunchBrowser() {
    return chromium.launch({
        executablePath: process.env.FLINCH_CHROMIUM || "/usr/bin/chromium",
        args: ["--no-sandbox"],
    });
}

// A fresh profile (empty local storage) with a phone's screen and touch.
export async function NewPhone(browser) {
    return browser.newContext({
        viewport: { width: Phone.width, height: Phone.height },
        deviceScaleFactor: Phone.deviceScaleFactor,
        isMobile: true,
        hasTouch: true,
    });
}

// Settings as if saved by an earlier start (the settings file's text), put in the context's
// local storage before its first page loads; a reload reads what the game saved since.
export function SeedSettings(context, text) {
    return context.addInitScript((t) => {
        if (!sessionStorage.getItem("seeded")) {
            sessionStorage.setItem("seeded", "1");
            localStorage.setItem("flinch-settings", t);
        }
    }, text);
}

// A two-player match opened straight from the address, its menu button shown: the hands play.
export async function StartMatch(context, query = TwoPlayerMatch) {
    const game = await GamePage.Open(context, query);
    await game.WaitForScene("Level");
    await game.WaitForTrace(/^anim Canvas\/MatchMenu Shown$/);
    return game;
}

// One page of the game. `problems` collects console errors, uncaught exceptions and failed
// requests; `trace` the game's trace lines ("   1.234 press Canvas/Button") when the address
// asks for them with ?trace.
export class GamePage {
    constructor(page) {
        this.page = page;
        this.problems = [];
        this.trace = [];
        page.on("console", (m) => {
            if (m.type() === "error") {
                this.problems.push(`console error: ${m.text()}`);
            } else if (m.type() === "log") {
                const line = m.text().trim();
                const space = line.indexOf(" ");
                const time = Number(line.slice(0, space));
                if (space > 0 && Number.isFinite(time)) {
                    this.trace.push({ time, what: line.slice(space + 1) });
                }
            }
        });
        page.on("pageerror", (e) => this.problems.push(`uncaught: ${e.message}`));
        page.on("requestfailed", (r) => this.problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
        page.on("response", (r) => {
            if (r.status() >= 400) {
                this.problems.push(`HTTP ${r.status()} for ${r.url()}`);
            }
        });
    }

    // The page at `base` (the test runner's server unless told) with `query`, once it runs.
    static async Open(context, query = "", base = BaseUrl) {
        const g = new GamePage(await context.newPage());
        await g.Goto(query, base);
        return g;
    }

    async Goto(query = "", base = BaseUrl) {
        this.trace = [];
        await this.page.goto(base + query);
        await this.WaitFor(() => document.documentElement.classList.contains("running"), "the game to start");
    }

    async Reload() {
        this.trace = [];
        await this.page.reload();
        await this.WaitFor(() => document.documentElement.classList.contains("running"), "the game to start again");
    }

    async WaitFor(fn, what, arg) {
        try {
            await this.page.waitForFunction(fn, arg, { timeout: Patience, polling: 50 });
        } catch (e) {
            throw new Error(`waited ${Patience / 1000} s for ${what}; problems: ${JSON.stringify(this.problems)}; ` +
                `last trace: ${JSON.stringify(this.trace.slice(-8))}`);
        }
    }

    Scene() {
        return this.page.evaluate(() => Module.flinch.scene());
    }
    WaitForScene(name) {
        return this.WaitFor((n) => Module.flinch.scene() === n, `scene ${name}`, name);
    }
    // Whether an active object is at `path` (the engine's whole-scene look-up).
    Has(path) {
        return this.page.evaluate((p) => Module.flinch.find(p), path);
    }
    WaitForObject(path) {
        return this.WaitFor((p) => Module.flinch.find(p), `an active object at ${path}`, path);
    }
    async WaitForTrace(pattern, since = 0) {
        const deadline = Date.now() + Patience;
        for (;;) {
            const hit = this.trace.slice(since).find((t) => pattern.test(t.what));
            if (hit) {
                return hit;
            }
            if (Date.now() > deadline) {
                throw new Error(`no trace line like ${pattern} within ${Patience / 1000} s; ` +
                    `last: ${JSON.stringify(this.trace.slice(-8))}; problems: ${JSON.stringify(this.problems)}`);
            }
            await this.page.waitForTimeout(50);
        }
    }

    // The main menu up, its hand waving (the trace's "anim Canvas/MainMenu Idle"; ?trace).
    async WaitForMenu() {
        await this.WaitForScene("MainScene");
        await this.WaitForTrace(/^anim Canvas\/MainMenu Idle$/);
    }
    // Today's reward, if it is open, collected by a tap on COLLECT; whether it was.
    async CollectDailyReward() {
        if (!(await this.Has(DailyReward))) {
            return false;
        }
        await this.TapObject(CollectReward);
        await this.WaitFor((p) => !Module.flinch.find(p), "the daily reward to close", DailyReward);
        return true;
    }
    // The main menu at rest: up, and today's reward collected once it had its moment to open.
    // Whether there was a reward.
    async ReachMenu() {
        await this.WaitForMenu();
        await this.page.waitForTimeout(500);
        return this.CollectDailyReward();
    }

    // The page point (CSS pixels) at the centre of the object's box.
    async CentreOf(path) {
        const p = await this.page.evaluate((p) => {
            const r = Module.flinch.rect(p);
            return r && Module.flinch.toPage(r.x + r.w / 2, r.y + r.h / 2);
        }, path);
        if (!p) {
            throw new Error(`no active object at ${path} to touch`);
        }
        return p;
    }

    async Cdp() {
        if (!this.cdp) {
            this.cdp = await this.page.context().newCDPSession(this.page);
        }
        return this.cdp;
    }
    // Fingers down together (one touch event: the same frame), then up together.
    async Touch(points) {
        const cdp = await this.Cdp();
        const touchPoints = points.map((p, i) => ({ x: p.x, y: p.y, id: i + 1, radiusX: 4, radiusY: 4, force: 1 }));
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints });
        await this.page.waitForTimeout(60);
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    }
    async TapObject(path) {
        await this.Touch([await this.CentreOf(path)]);
    }

    async Screenshot(name) {
        mkdirSync(ShotsDir, { recursive: true });
        const file = join(ShotsDir, `${name}.png`);
        await this.page.screenshot({ path: file });
        return file;
    }

    // What the page's visibility looks like to the game after the user switches away: the
    // state and the event, as a browser sends them when a tab goes to the background.
    async SetHidden(hidden) {
        await this.page.evaluate((h) => {
            Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
            Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
            document.dispatchEvent(new Event("visibilitychange"));
        }, hidden);
    }
}

// The desktop build, which serves duels (--serve-duels) and plays them headless as a bot.
export function NativeProgram() {
    const candidates = [process.env.FLINCH_NATIVE, ...["debug", "play", "release"].map((b) => join(root, "build", b, "app", "flinch"))];
    const found = candidates.find((c) => c && existsSync(c));
    if (!found) {
        throw new Error("no desktop build to serve duels: build one (cmake --preset debug) or set FLINCH_NATIVE");
    }
    return found;
}

// Starts a program. `match` resolves with the first match of `pattern` in its standard output
// (and its standard error too with { stderr: "read" }; otherwise that goes to the test's own),
// and rejects if the program stops before; `exited` resolves with its exit code, or the signal
// that ended it; `output()` is what it printed so far.
export function Start(program, args, pattern, { stderr = "inherit" } = {}) {
    const child = spawn(program, args, { stdio: ["ignore", "pipe", stderr === "read" ? "pipe" : "inherit"] });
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
        child.stderr?.on("data", read);
        child.on("exit", (code) => reject(new Error(`${program} stopped (${code}) before saying ${pattern}: ${text}`)));
    });
    match.catch(() => {});
    const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));
    return { child, match, exited, output: () => text };
}

// The page server (tools/web/serve.mjs) on a free port; `match[1]` is the address it serves.
export function StartPageServer(args) {
    return Start(process.execPath, [join(root, "tools", "web", "serve.mjs"), "--port", "0", ...args], /^serving (\S+)/m);
}

// The duel's state as the page's hook tells it (phase, code, seat, seconds, end, winner...).
export function DuelState(game) {
    return game.page.evaluate(() => Module.flinch.duel.state());
}

// Polls the duel's state (as `read` gets it) until `test` holds; that state.
async function PollDuel(game, read, test, what, patience) {
    const deadline = Date.now() + patience;
    for (;;) {
        const s = await read();
        if (test(s)) {
            return s;
        }
        if (Date.now() > deadline) {
            throw new Error(`waited ${patience / 1000} s for ${what}; the duel is ${JSON.stringify(s)}; problems: ${JSON.stringify(game.problems)}`);
        }
        await game.page.waitForTimeout(100);
    }
}
export function WaitForDuel(game, test, what, patience = Patience) {
    return PollDuel(game, () => DuelState(game), test, what, patience);
}

// The room's code once the relay gave the page one (a page that hosts: ?duel=host).
export async function WaitForCode(game, what = "the room's code", patience = Patience) {
    return (await WaitForDuel(game, (s) => s.code !== "", what, patience)).code;
}

// A whole match at a person's pace is a minute or two of play; past this it is stuck.
export const MatchPatience = 240000;

// A page of the duel, its trace gathered from the page's hook as it goes.
export class DuelPage {
    constructor(game) {
        this.game = game;
        this.lines = [];
    }
    async State() {
        const [state, trace] = await this.game.page.evaluate(() => [Module.flinch.duel.state(), Module.flinch.duel.trace()]);
        this.lines.push(...trace.split("\n").filter((l) => l !== ""));
        return state;
    }
    WaitForState(test, what) {
        return PollDuel(this.game, () => this.State(), test, what, Patience);
    }
    // A finger on this phone's own lower half (the player's own hand), down for a moment.
    async TapOwnHalf(random) {
        const p = await this.game.page.evaluate(([x, y]) => Module.flinch.toPage(x, y), [300 + random() * 480, 1250 + random() * 450]);
        await this.game.Touch([p]);
    }
    // The match's own lines: not the duel's ("duel ...": what this side did and saw).
    MatchTrace() {
        return this.lines.filter((l) => !/^ *[0-9.]+ duel /.test(l));
    }
}

// Taps at a person's pace (0.5 to 1.3 s apart) until the duel is over; the state at the end.
export async function PlayByTouch(side, random) {
    const deadline = Date.now() + MatchPatience;
    for (;;) {
        const s = await side.State();
        if (s.phase === "over" || s.phase === "none") {
            return s;
        }
        if (Date.now() > deadline) {
            throw new Error(`the match did not end: ${JSON.stringify(s)}`);
        }
        if (s.phase === "playing") {
            await side.TapOwnHalf(random);
        }
        await side.game.page.waitForTimeout(440 + random() * 800);
    }
}

// The same taps every run: a seeded walk in [0, 1).
export function Seeded(seed) {
    let x = seed >>> 0;
    return () => {
        x = (x * 1664525 + 1013904223) >>> 0;
        return x / 4294967296;
    };
}

// Two sides' match traces the same, line for line, and each a whole match: up to the game-over
// pop-up. (How many lines a match takes depends on how it went: a quick 10-1 on a loaded
// machine, where the page taps late, took under 200.)
export function SameLines(a, b, what) {
    for (const [side, lines] of [["one side", a], ["the other", b]]) {
        assert.ok(lines.some((l) => /GameFinishedPopup Open/.test(l)),
            `${what}: ${side}'s trace (${lines.length} lines) has no game-over pop-up`);
    }
    for (let i = 0; i < Math.max(a.length, b.length); ++i) {
        assert.equal(a[i], b[i], `${what}: line ${i + 1} differs`);
    }
}

// What an online duel's browser test stands on: Chromium, the real relay (the desktop build's
// --serve-duels, on a free port unless told) and a page server whose policy lets its pages
// reach that relay (serve.mjs --relay), serving FLINCH_SITE. Bots and relays it starts are
// ended by Stop(), so a failed test leaves nothing running.
//
//   const rig = await DuelRig.Start();
//   after(() => rig?.Stop());
//   const host = await rig.Open(await rig.Phone(), "?duel=host");
//   const code = await WaitForCode(host);
//   const bot = rig.Bot(["--duel-join", code, "--seed", "4", "--trace"], /^duel over: .*$/m);
export class DuelRig {
    static async Start({ relayPort = 0, relayArgs = [] } = {}) {
        const rig = new DuelRig();
        rig.relayArgs = relayArgs;
        rig.browser = await LaunchBrowser();
        await rig.StartRelay(relayPort);
        const site = process.env.FLINCH_SITE || join(root, "build", "web", "site");
        rig.server = StartPageServer(["--root", site, "--relay", rig.relayUrl]);
        rig.servedUrl = (await rig.server.match)[1];
        return rig;
    }

    constructor() {
        this.started = [];
    }

    // The relay, on `port` (0: a free one): again on the same port after it was stopped, so
    // that the page's policy, which names it, holds for it.
    async StartRelay(port = this.relayPort) {
        this.relay = Start(NativeProgram(), ["--serve-duels", "--port", String(port), ...this.relayArgs], / on (ws:\/\/\S+:([0-9]+))\r?\n/);
        this.started.push(this.relay);
        const m = await this.relay.match;
        this.relayUrl = m[1];
        this.relayPort = Number(m[2]);
        return this.relayPort;
    }

    // The desktop build headless on this rig's relay, `args` as --duel-host or --duel-join take
    // them; `options` as Start's.
    Bot(args, pattern, options) {
        const bot = Start(NativeProgram(), ["--headless", ...args, "--relay", this.relayUrl], pattern, options);
        this.started.push(bot);
        return bot;
    }

    Phone() {
        return NewPhone(this.browser);
    }

    // A page of the game from this rig's server, once it runs.
    Open(context, query = "") {
        return GamePage.Open(context, query, this.servedUrl);
    }
    async OpenDuel(context, query) {
        return new DuelPage(await this.Open(context, query));
    }

    async Stop() {
        await this.browser?.close();
        this.server?.child.kill();
        for (const p of this.started) {
            p.child.kill("SIGKILL");
        }
    }
}
