// Shared by the browser tests: Debian's Chromium through playwright-core, a phone-sized page,
// touches through the DevTools protocol (one id per finger), and the page's test hooks
// (Module.flinch.find / rect / scene / toPage). tools/web_test.sh serves the build and sets
// FLINCH_URL; screenshots go to FLINCH_SHOTS.
import { mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");
const require = createRequire(join(root, "tools", "web", "package.json"));
const { chromium } = require("playwright-core");

export const BaseUrl = process.env.FLINCH_URL || "http://127.0.0.1:8000/";
export const ShotsDir = process.env.FLINCH_SHOTS || join(root, "build", "web", "shots");
// A phone held upright: the size of a common 6.1" screen.
export const Phone = { width: 390, height: 844, deviceScaleFactor: 3 };
// Generous: a slow machine runs the page's frames slowly, and nothing here measures speed.
export const Patience = 20000;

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

    static async Open(context, query = "") {
        const g = new GamePage(await context.newPage());
        await g.Goto(query);
        return g;
    }

    async Goto(query = "") {
        this.trace = [];
        await this.page.goto(BaseUrl + query);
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
