// The browser measurements of bench/web_bench.sh, in Debian's headless Chromium through
// playwright-core on a phone-sized page. Each staged page is served from localhost by
// tools/web/serve.mjs. Prints one line per measurement on stdout:
//   ROW|<measure>|<figure>|<goal>|<anchor>|<yes/no>
// and what it sees on the way on stderr.
//   node bench/web/bench.mjs --page DIR --empty DIR [--bots DIR] [--size BYTES --empty-size BYTES]
//                            [--loads N] [--taps N] [--matches N] [--only 1,3,frame,sound]
//                            [--compare DIR]
// --compare: another build of the game's page (the one before a change, say), loaded in turn
// with the two others in row 1 and measured after the game's page in each frame measurement,
// so that both are measured in the same run on the same machine.
import { LaunchChromium, Median, NewPhone, Phone, Serve as ServeSite, WatchFirstFrame } from "./chromium.mjs";

const Patience = 60000;
const Budget = 150 * 1024;

function Options(argv) {
    const o = { page: null, empty: null, bots: null, compare: null, size: -1, emptySize: -1, loads: 10, taps: 1000, matches: 10, only: "1,2,3,4,frame,sound" };
    const names = { "--page": "page", "--empty": "empty", "--bots": "bots", "--only": "only", "--compare": "compare" };
    const numbers = { "--size": "size", "--empty-size": "emptySize", "--loads": "loads", "--taps": "taps", "--matches": "matches" };
    for (let i = 0; i < argv.length; ++i) {
        const a = argv[i];
        if (i + 1 >= argv.length || !(a in names || a in numbers)) {
            throw new Error(`unknown option or missing value: ${a}`);
        }
        const v = argv[++i];
        if (a in names) {
            o[names[a]] = v;
        } else {
            o[numbers[a]] = Number(v);
            if (!Number.isFinite(o[numbers[a]])) {
                throw new Error(`${a} needs a number, got '${v}'`);
            }
        }
    }
    if (!o.page || !o.empty) {
        throw new Error("--page DIR and --empty DIR are required");
    }
    for (const count of ["loads", "taps", "matches"]) {
        if (!Number.isInteger(o[count]) || o[count] < 1) {
            throw new Error(`--${count} needs a whole number from 1 up`);
        }
    }
    o.rows = new Set(o.only.split(",").map((r) => r.trim()));
    return o;
}

function Say(line) {
    process.stderr.write(line + "\n");
}

function Row(measure, figure, goal, anchor, met) {
    const clean = (s) => String(s).replaceAll("|", "/");
    process.stdout.write(`ROW|${clean(measure)}|${clean(figure)}|${clean(goal)}|${clean(anchor)}|${met ? "yes" : "no"}\n`);
}

const Servers = [];
async function Serve(site) {
    const server = await ServeSite(site);
    Servers.push(server.child);
    return server.url;
}

function Watch(page, problems) {
    // Failed loads show as responses (the browser's own console line has no address, and a
    // page without an icon is asked for /favicon.ico).
    page.on("console", (m) => {
        if (m.type() === "error" && !m.text().startsWith("Failed to load resource")) {
            problems.push(`console error: ${m.text()}`);
        }
    });
    page.on("pageerror", (e) => problems.push(`uncaught: ${e.message}`));
    page.on("requestfailed", (r) => problems.push(`request failed: ${r.url()}`));
    page.on("response", (r) => {
        if (r.status() >= 400 && !r.url().endsWith("/favicon.ico")) {
            problems.push(`HTTP ${r.status()} for ${r.url()}`);
        }
    });
}

// 1. Navigation start to the first frame on the canvas, each load in a fresh context (nothing
// cached, no service worker yet).
async function FirstFrame(browser, url) {
    const context = await NewPhone(browser);
    const page = await context.newPage();
    const problems = [];
    Watch(page, problems);
    const { drawn } = await WatchFirstFrame(page);
    await page.goto(url, { waitUntil: "commit" });
    let timer;
    await Promise.race([
        drawn,
        new Promise((_, reject) => {
            timer = setTimeout(() => reject(new Error(`${url}: no first frame within ${Patience / 1000} s; ${problems.join("; ")}`)), Patience);
        }),
    ]);
    clearTimeout(timer);
    const t = await page.evaluate(() => {
        const files = {};
        for (const r of performance.getEntriesByType("resource")) {
            files[r.name.slice(r.name.lastIndexOf("/") + 1)] = Math.round(r.responseEnd);
        }
        const nav = performance.getEntriesByType("navigation")[0];
        const marks = {};
        for (const m of performance.getEntriesByType("mark")) {
            marks[m.name] = m.startTime;
        }
        return {
            frame: performance.getEntriesByName("flinch-first-frame")[0].startTime,
            html: Math.round(nav.responseEnd),
            files,
            marks,
        };
    });
    await context.close();
    if (problems.length) {
        throw new Error(`${url}: ${problems.join("; ")}`);
    }
    return t;
}

// The page's start as app/web_pack.js and app/web_main.js mark it: [phase, from, to].
const Phases = [
    ["script evaluation", "flinch-script", "flinch-script-done"],
    ["until the module is ready (wasm download and compile)", "flinch-script-done", "flinch-module-ready"],
    ["module ready to main (scene pack, runtime set-up)", "flinch-module-ready", "flinch-main"],
    ["main", "flinch-main", "flinch-main-done"],
    ["main to the first frame drawn (first tick)", "flinch-main-done", "flinch-first-frame"],
];

async function NavigationRow(browser, options, pageUrl, emptyUrl, compareUrl) {
    await FirstFrame(browser, emptyUrl); // the browser's own first start is not the page's
    await FirstFrame(browser, pageUrl);
    if (compareUrl) {
        await FirstFrame(browser, compareUrl);
    }
    const game = [];
    const empty = [];
    const compared = [];
    const phases = {};
    const comparedPhases = {};
    let last = null;
    for (let i = 0; i < options.loads; ++i) {
        empty.push((await FirstFrame(browser, emptyUrl)).frame);
        if (compareUrl) {
            const other = await FirstFrame(browser, compareUrl);
            compared.push(other.frame);
            for (const [name, from, to] of Phases) {
                if (other.marks[from] !== undefined && other.marks[to] !== undefined) {
                    (comparedPhases[name] ??= []).push(other.marks[to] - other.marks[from]);
                }
            }
        }
        last = await FirstFrame(browser, pageUrl);
        game.push(last.frame);
        for (const [name, from, to] of Phases) {
            if (last.marks[from] !== undefined && last.marks[to] !== undefined) {
                (phases[name] ??= []).push(last.marks[to] - last.marks[from]);
            }
        }
    }
    const g = Median(game);
    const e = Median(empty);
    const ratio = g / e;
    Say(`first frame, game page (ms):  ${game.map((v) => v.toFixed(1)).join(" ")}`);
    Say(`first frame, empty page (ms): ${empty.map((v) => v.toFixed(1)).join(" ")}`);
    Say(`start phases, median ms: ${Phases.filter(([name]) => phases[name])
        .map(([name]) => `${name} ${Median(phases[name]).toFixed(1)}`).join(", ")}`);
    if (compareUrl) {
        const c = Median(compared);
        Say(`first frame, compared page (ms): ${compared.map((v) => v.toFixed(1)).join(" ")}`);
        Say(`compared page: median ${c.toFixed(1)} ms, ratio ${(c / e).toFixed(2)} to the empty page; its phases: ` +
            Phases.filter(([name]) => comparedPhases[name])
                .map(([name]) => `${name} ${Median(comparedPhases[name]).toFixed(1)}`).join(", "));
    }
    const spread = (v) => `${Math.min(...v).toFixed(0)}-${Math.max(...v).toFixed(0)} ms`;
    Say(`spread: game page ${spread(game)}, empty page ${spread(empty)}`);
    Say(`last game load: document ${last.html} ms, files done at ${JSON.stringify(last.files)}, frame ${last.frame.toFixed(1)} ms`);
    Row(
        `navigation to first drawn frame vs an empty Emscripten page (median of ${options.loads} fresh loads)`,
        `ratio ${ratio.toFixed(2)} (${g.toFixed(0)} ms)`,
        "ratio <= 1.5 and < 400 ms",
        `empty page ${e.toFixed(0)} ms`,
        ratio <= 1.5 && g < 400
    );
}

function SizeRow(options) {
    if (options.size < 0) {
        return;
    }
    const kb = (b) => `${(b / 1024).toFixed(1)} KB`;
    Row(
        "everything the page loads, as sent compressed (brotli where staged)",
        kb(options.size),
        `<= ${Budget / 1024} KB`,
        options.emptySize >= 0 ? `empty page ${kb(options.emptySize)}` : "-",
        options.size <= Budget
    );
}

// 3. Bot matches played inside the module; the wasm memory after the first and after the last.
async function MemoryRow(browser, options, botsUrl) {
    const context = await NewPhone(browser);
    const page = await context.newPage();
    const problems = [];
    Watch(page, problems);
    page.on("console", (m) => {
        if (m.type() === "log" || m.type() === "warning") {
            Say(`  page: ${m.text()}`);
        }
    });
    await page.goto(botsUrl);
    await page.waitForFunction(() => typeof Module === "object" && Module.calledRun && Module._flinch_bench_bot_matches, null, {
        timeout: Patience,
        polling: 50,
    });
    const Play = (count, seed) =>
        page.evaluate(
            ([count, seed]) => {
                const p = Module._flinch_bench_bot_matches(count, seed) >> 3;
                return {
                    memory: HEAPF64[p],
                    heap: HEAPF64[p + 1],
                    finished: HEAPF64[p + 2],
                    failed: HEAPF64[p + 3],
                    buffer: HEAP8.buffer.byteLength,
                };
            },
            [count, seed]
        );
    const start = await page.evaluate(() => HEAP8.buffer.byteLength);
    const after = [await Play(1, 1)];
    for (let i = 1; i < options.matches; ++i) {
        after.push(await Play(1, 1 + i));
    }
    await context.close();
    const first = after[0];
    const lastOne = after[after.length - 1];
    Say(`wasm memory: ${start} bytes at the start; after each match: ${after.map((a) => a.buffer).join(" ")}`);
    Say(`heap in use after each match: ${after.map((a) => a.heap).join(" ")}`);
    Say(`matches finished: ${lastOne.finished} of ${options.matches}; with a broken rule: ${lastOne.failed}`);
    if (problems.length) {
        Say(`problems: ${problems.join("; ")}`);
    }
    // The module's own count of its memory and the page's view of it must agree.
    const agree = after.every((a) => a.memory === a.buffer);
    const growth = lastOne.buffer - first.buffer;
    const played = lastOne.finished === options.matches && problems.length === 0 && agree;
    const notes = [];
    if (!played) {
        notes.push("not every match was played to its end");
    }
    if (lastOne.failed > 0) {
        notes.push(`${lastOne.failed} broke a rule of the game`);
    }
    Row(
        `wasm memory growth from bot match 1 to bot match ${options.matches} in the page's module`,
        `${growth} bytes${notes.length ? ` (${notes.join("; ")})` : ""}`,
        "0 bytes",
        `${first.buffer} bytes after match 1`,
        growth === 0 && played
    );
}

// 4. Taps as DevTools touch events into a two-player "Level" match: for every finger that
// lands, the frame the page was in when the event arrived and the frame in which the game's
// button took the press. Both fingers land together on every tap, so the attacker's slap is
// always dodged and the match never ends.
async function InputRow(browser, options, pageUrl) {
    const context = await NewPhone(browser);
    const page = await context.newPage();
    const problems = [];
    Watch(page, problems);
    await page.addInitScript(() => {
        const frame = () => (typeof Module === "object" && Module._flinch_test_frame ? Module._flinch_test_frame() : -1);
        const seen = { downs: [], presses: [], anims: [] };
        window.__bench = seen;
        window.addEventListener(
            "pointerdown",
            (e) => {
                seen.downs.push({ frame: frame(), y: e.clientY });
            },
            { capture: true }
        );
        const log = console.log;
        console.log = function (text) {
            if (typeof text === "string") {
                const m = /^\s*[\d.]+ press (Canvas\/ClickableAreaPlayer[12])$/.exec(text);
                if (m) {
                    seen.presses.push({ frame: frame(), what: m[1] });
                } else if (/ anim Canvas\/MatchMenu Shown$/.test(text)) {
                    seen.anims.push(text);
                }
            }
            return log.apply(console, arguments);
        };
    });
    await page.goto(pageUrl + "?scene=Level&players=2&seed=7&trace");
    await page.waitForFunction(() => window.__bench.anims.length > 0, null, { timeout: Patience, polling: 50 });
    const centre = (path) =>
        page.evaluate((p) => {
            const r = Module.flinch.rect(p);
            return Module.flinch.toPage(r.x + r.w / 2, r.y + r.h / 2);
        }, path);
    const p1 = await centre("Canvas/ClickableAreaPlayer1");
    const p2 = await centre("Canvas/ClickableAreaPlayer2");
    const middle = (p1.y + p2.y) / 2;
    const cdp = await context.newCDPSession(page);
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    // A seeded walk over the frame: fingers held 0..40 ms, 5..45 ms between taps.
    let seed = 12345;
    const random = () => {
        seed = (seed * 1103515245 + 12345) >>> 0;
        return seed / 4294967296;
    };
    const pairs = Math.ceil(options.taps / 2);
    for (let i = 0; i < pairs; ++i) {
        const touchPoints = [
            { x: p1.x, y: p1.y, id: 1, radiusX: 4, radiusY: 4, force: 1 },
            { x: p2.x, y: p2.y, id: 2, radiusX: 4, radiusY: 4, force: 1 },
        ];
        if (2 * i + 1 >= options.taps) {
            touchPoints.pop();
        }
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints });
        await wait(random() * 40);
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        await wait(5 + random() * 40);
    }
    await wait(500);
    const seen = await page.evaluate(() => ({ ...window.__bench, scene: Module.flinch.scene() }));
    await context.close();

    // The n-th finger on a half goes with the n-th press of that half's button.
    const downs = { "Canvas/ClickableAreaPlayer1": [], "Canvas/ClickableAreaPlayer2": [] };
    for (const d of seen.downs) {
        downs[d.y > middle ? "Canvas/ClickableAreaPlayer1" : "Canvas/ClickableAreaPlayer2"].push(d.frame);
    }
    const presses = { "Canvas/ClickableAreaPlayer1": [], "Canvas/ClickableAreaPlayer2": [] };
    for (const p of seen.presses) {
        presses[p.what].push(p.frame);
    }
    let next = 0;
    let later = 0;
    let lost = 0;
    const delays = {};
    for (const area of Object.keys(downs)) {
        downs[area].forEach((arrived, i) => {
            const taken = presses[area][i];
            if (taken === undefined) {
                ++lost;
                return;
            }
            const d = taken - arrived;
            delays[d] = (delays[d] || 0) + 1;
            if (d === 1) {
                ++next;
            } else {
                ++later;
            }
        });
    }
    const total = seen.downs.length;
    Say(`taps: ${options.taps} sent, ${total} pointer-downs seen by the page, ${seen.presses.length} presses; ` +
        `frames from arrival to press: ${JSON.stringify(delays)}; never pressed: ${lost}; scene at the end: ${seen.scene}`);
    if (problems.length) {
        Say(`problems: ${problems.join("; ")}`);
    }
    const share = total > 0 ? (100 * next) / options.taps : 0;
    Row(
        `taps (DevTools touch events) into a two-player Level match handled in the first frame after they arrived`,
        `${share.toFixed(1)} % (${next} of ${options.taps})`,
        "100 %",
        `${later} later, ${lost + options.taps - total} never`,
        next === options.taps
    );
}

// Frame cost: the main thread's work per animation frame, from DevTools' Performance metrics
// (TaskDuration and ScriptDuration are running totals in seconds) over the frames the page
// counts with its own animation-frame loop in the same time. Each measurement is a fresh
// phone-sized context at the given device pixel ratio, with the CPU slowed `throttle` times.
const FrameSeconds = 5;

// `ready` is [a function, its argument] that the page runs until it returns true. With
// `sound`, a finger first taps the bottom of the screen (a page starts its audio only from a
// gesture) and the audio callbacks' take from the mixer is counted over the same seconds.
// `during(page, cdp, ms)`, where given, is what happens in the measured seconds instead of
// waiting them out.
async function FrameCost(browser, url, ready, dpr, throttle, sound = false, during = null) {
    const context = await NewPhone(browser, dpr);
    const page = await context.newPage();
    const problems = [];
    Watch(page, problems);
    await page.addInitScript(() => {
        const seen = { frames: 0, longest: 0 };
        window.__frameBench = seen;
        const tick = () => {
            ++seen.frames;
            requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        try {
            new PerformanceObserver((list) => {
                for (const e of list.getEntries()) {
                    seen.longest = Math.max(seen.longest, e.duration);
                }
            }).observe({ type: "longtask" });
        } catch (e) {
            // no long-task entries in this browser: the longest task stays unknown (0)
        }
    });
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    await page.goto(url);
    await page.waitForFunction(ready[0], ready[1], { timeout: Patience, polling: 100 });
    const cdp = await context.newCDPSession(page);
    if (sound) {
        const touchPoints = [{ x: Phone.width / 2, y: Phone.height - 40, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints });
        await wait(60);
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        await page.waitForFunction(() => Module.flinch.audio && Module.flinch.audio.state === "running", null, {
            timeout: Patience,
            polling: 100,
        });
    }
    await cdp.send("Performance.enable", { timeDomain: "timeTicks" });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: throttle });
    await wait(1500); // the scene settles, the throttle takes hold
    const metrics = async () => {
        const { metrics } = await cdp.send("Performance.getMetrics");
        const m = {};
        for (const { name, value } of metrics) {
            m[name] = value;
        }
        return m;
    };
    const frames = () => page.evaluate(() => window.__frameBench.frames);
    // What the page drew (its repaint counts, where it has them) and fed its sound.
    const drawn = () =>
        page.evaluate(() => ({
            stats: typeof Module === "object" && Module.flinch && Module.flinch.stats ? { ...Module.flinch.stats } : null,
            pixels: typeof Module === "object" && Module.flinch && Module.flinch.canvas ? Module.flinch.canvas.width * Module.flinch.canvas.height : 0,
            // Frames the page's audio path handed to the speaker (the worklet or the script
            // processor), how far ahead of the speaker it mixed and how long its plays took to
            // reach the audio thread, where it says.
            audio: typeof Module === "object" && Module.flinch && Module.flinch.framesPlayed ? Module.flinch.framesPlayed : 0,
            ahead: typeof Module === "object" && Module.flinch && Module.flinch.audioAhead ? Module.flinch.audioAhead : 0,
            lag: typeof Module === "object" && Module.flinch && Module.flinch.audioLag ? { ...Module.flinch.audioLag } : null,
            clock: performance.now(),
            rate: typeof Module === "object" && Module.flinch && Module.flinch.audio ? Module.flinch.audio.sampleRate : 0,
            // The context's time as of the frames-played count (the worklet sends both at once).
            played: typeof Module === "object" && Module.flinch && Module.flinch.audio
                ? (typeof Module.flinch.audioClock === "number" ? Module.flinch.audioClock : Module.flinch.audio.currentTime)
                : 0,
            // The browser's own count of the audio output's underruns, where it keeps one.
            underruns: typeof Module === "object" && Module.flinch && Module.flinch.audio && Module.flinch.audio.playbackStats
                ? Module.flinch.audio.playbackStats.toJSON()
                : null,
            missing: typeof Module === "object" && Module.flinch && Module.flinch.audioMissing ? Module.flinch.audioMissing : 0,
            // The worklet's own count of the frames that came out silent for want of sound
            // (gaps), and of those it left unplayed, queued too far ahead.
            silent: typeof Module === "object" && Module.flinch && Module.flinch.framesSilent ? Module.flinch.framesSilent : 0,
            dropped: typeof Module === "object" && Module.flinch && Module.flinch.framesDropped ? Module.flinch.framesDropped : 0,
            path: typeof Module === "object" && Module.flinch && Module.flinch.audioPath ? Module.flinch.audioPath : "-",
        }));
    await page.evaluate(() => {
        window.__frameBench.longest = 0;
    });
    const m0 = await metrics();
    const f0 = await frames();
    const d0 = await drawn();
    await (during ? during(page, cdp, FrameSeconds * 1000) : wait(FrameSeconds * 1000));
    const d1 = await drawn();
    const f1 = await frames();
    const m1 = await metrics();
    const longest = await page.evaluate(() => window.__frameBench.longest);
    const scene = await page.evaluate(() => (typeof Module === "object" && Module.flinch && Module.flinch.scene ? Module.flinch.scene() : "-"));
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    await context.close();
    if (problems.length) {
        throw new Error(`${url}: ${problems.join("; ")}`);
    }
    const n = Math.max(1, f1 - f0);
    const seconds = m1.Timestamp - m0.Timestamp;
    const r = {
        frames: f1 - f0,
        fps: (f1 - f0) / seconds,
        script: ((m1.ScriptDuration - m0.ScriptDuration) * 1000) / n,
        tasks: ((m1.TaskDuration - m0.TaskDuration) * 1000) / n,
        longest,
        scene,
        audioRate: (d1.audio - d0.audio) / ((d1.clock - d0.clock) / 1000),
        // Frames played per frame of the context's clock: 1 when the callbacks keep up.
        audioShare: d1.played > d0.played && d1.rate > 0 ? (d1.audio - d0.audio) / ((d1.played - d0.played) * d1.rate) : 0,
        contextRate: d1.rate,
        silent: d1.silent - d0.silent,
        dropped: d1.dropped - d0.dropped,
        audioPath: d1.path,
        ahead: d1.ahead,
        lag: d1.lag,
        underrunSeconds: d0.underruns && d1.underruns ? d1.underruns.underrunDuration - d0.underruns.underrunDuration : -1,
        underrunEvents: d0.underruns && d1.underruns ? d1.underruns.underrunEvents - d0.underruns.underrunEvents : -1,
        missing: d1.missing - d0.missing,
    };
    Say(`frame cost ${url} at DPR ${dpr}, CPU ${throttle}x: ${r.frames} frames in ${seconds.toFixed(2)} s (${r.fps.toFixed(1)} fps), ` +
        `script ${r.script.toFixed(3)} ms, tasks ${r.tasks.toFixed(3)} ms per frame, longest task ${longest.toFixed(0)} ms, scene ${scene}`);
    if (d0.stats && d1.stats) {
        const n = (k) => d1.stats[k] - d0.stats[k];
        const painted = n("frames") - n("unchanged") > 0 ? n("pixels") / (n("frames") - n("unchanged")) : 0;
        Say(`  drawn: ${n("frames")} lists, ${n("unchanged")} left as they were, ${n("partial")} repainted in part, ${n("whole")} whole; ` +
            `${(painted / 1000).toFixed(0)} kpx (${((100 * painted) / Math.max(1, d1.pixels)).toFixed(1)} % of the canvas) and ` +
            `${(n("commands") / Math.max(1, n("frames") - n("unchanged"))).toFixed(0)} commands per repaint; ` +
            `${n("sprites")} moving groups made, ${n("spritesRepainted") || 0} painted again in their canvases, ${n("spritesDropped")} let go, ${(n("spritePixels") / Math.max(1, n("frames")) / 1000).toFixed(0)} kpx a frame painted in their canvases`);
    }
    if (sound) {
        Say(`  sound: ${r.audioRate.toFixed(0)} frames a second of the page's clock played, ` +
            `${(100 * r.audioShare).toFixed(1)} % of what the context played meanwhile; the context plays ${r.contextRate} a second`);
    }
    return r;
}

function FrameFigure(r) {
    return `script ${r.script.toFixed(2)} ms, tasks ${r.tasks.toFixed(2)} ms per frame, ${r.fps.toFixed(1)} fps`;
}

// With `compareUrl` (the --compare page), each measurement of the game's page is followed by
// the same one of the compared page, said on stderr ("compared page: ..."): a before and after
// in the same run.
async function FrameRows(browser, pageUrl, emptyUrl, compareUrl = null) {
    // Functions, not strings: the game's page forbids evaluating strings.
    const emptyReady = [() => window.__frameBench.frames > 10, null];
    const inScene = (name) => [
        (n) => typeof Module === "object" && Module.flinch && Module.flinch.scene && Module.flinch.scene() === n,
        name,
    ];
    const measure = async (query, ready, dpr, throttle, sound = false) => {
        const r = await FrameCost(browser, pageUrl + query, ready, dpr, throttle, sound);
        if (compareUrl) {
            const c = await FrameCost(browser, compareUrl + query, ready, dpr, throttle, sound);
            Say(`compared page: ${query} at DPR ${dpr}, CPU ${throttle}x: ${FrameFigure(c)}` +
                (throttle > 1 ? `; longest task ${c.longest.toFixed(0)} ms` : "") + ` (this page: ${FrameFigure(r)})`);
        }
        return r;
    };
    const match = pageUrl + "?scene=Level&players=2&seed=7";
    const menu = pageUrl + "?scene=MainScene";
    const selection = pageUrl + "?scene=HandSelectionScene&players=2";
    const empty = {};
    for (const dpr of [1, 3]) {
        empty[dpr] = await FrameCost(browser, emptyUrl, emptyReady, dpr, 1);
        const anchor = `empty page's animation-frame loop: ${FrameFigure(empty[dpr])}`;
        const inMatch = await measure(match.slice(pageUrl.length), inScene("Level"), dpr, 1);
        const goals = dpr === 3 ? "script <= 0.5 ms and tasks <= 4 ms per frame" : "script <= 0.5 ms per frame";
        Row(
            `page frame, two-player Level match, ${Phone.width}x${Phone.height} at DPR ${dpr} (${FrameSeconds} s, DevTools Performance metrics)`,
            FrameFigure(inMatch),
            goals,
            anchor,
            inMatch.script <= 0.5 && (dpr !== 3 || inMatch.tasks <= 4)
        );
        const idle = await measure(menu.slice(pageUrl.length), inScene("MainScene"), dpr, 1);
        Row(
            `page frame, idle main menu, ${Phone.width}x${Phone.height} at DPR ${dpr}`,
            FrameFigure(idle),
            "near zero: tasks within 0.5 ms per frame of the empty page",
            anchor,
            idle.tasks <= empty[dpr].tasks + 0.5
        );
        // The hand selection stands still once its cards are in: every frame shows the
        // picture already on the canvas.
        const still = await measure(selection.slice(pageUrl.length), inScene("HandSelectionScene"), dpr, 1);
        Row(
            `page frame, hand selection standing still, ${Phone.width}x${Phone.height} at DPR ${dpr}`,
            FrameFigure(still),
            "near zero: tasks within 0.5 ms per frame of the empty page",
            anchor,
            still.tasks <= empty[dpr].tasks + 0.5
        );
    }
    const slowEmpty = await FrameCost(browser, emptyUrl, emptyReady, 3, 4);
    const slow = await measure(match.slice(pageUrl.length), inScene("Level"), 3, 4, true);
    Row(
        `page frame with the CPU slowed 4x (Emulation.setCPUThrottlingRate), two-player Level match at DPR 3`,
        `${slow.fps.toFixed(1)} fps (${FrameFigure(slow)}; longest task ${slow.longest.toFixed(0)} ms)`,
        ">= 55 fps",
        `empty page at 4x: ${slowEmpty.fps.toFixed(1)} fps, tasks ${slowEmpty.tasks.toFixed(2)} ms per frame`,
        slow.fps >= 55
    );
}

// Sound in a two-player match with the CPU slowed 4x and 6x (DPR 3, the frame rows' 5 s, both
// players slapping): the frames the audio output had to play as silence for want of sound (a
// gap), those played against the context's clock, and what the page's audio path adds to a
// tap's delay (how far ahead of the speaker it mixes, and how long a play takes from the page
// to the audio thread).
async function SoundRows(browser, pageUrl) {
    const ready = [
        (n) => typeof Module === "object" && Module.flinch && Module.flinch.scene && Module.flinch.scene() === n,
        "Level",
    ];
    // The two players slap in turn, about three taps a second, so that plays are made while
    // the frames are slow.
    const slaps = async (page, cdp, ms) => {
        const end = Date.now() + ms;
        for (let i = 0; Date.now() < end; ++i) {
            const y = i % 2 === 0 ? Phone.height - 60 : 60;
            const touchPoints = [{ x: Phone.width / 2, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
            await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints });
            await new Promise((r) => setTimeout(r, 60));
            await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
            await new Promise((r) => setTimeout(r, Math.max(0, Math.min(270, end - Date.now()))));
        }
    };
    for (const throttle of [4, 6]) {
        const r = await FrameCost(browser, pageUrl + "?scene=Level&players=2&seed=7", ready, 3, throttle, true, slaps);
        const ms = (frames) => (r.contextRate > 0 ? (1000 * frames) / r.contextRate : 0).toFixed(0);
        const way = r.lag && r.lag.count > 0
            ? `its ${r.lag.count} plays reached the audio thread ${(1000 * r.lag.mean).toFixed(1)} ms of the context's clock after they were made (longest ${(1000 * r.lag.max).toFixed(1)} ms)`
            : "no word from the audio thread on its plays";
        const underruns = r.underrunEvents < 0
            ? "the browser keeps no count of the output's underruns"
            : `${r.underrunEvents} underruns of the audio output (${(1000 * r.underrunSeconds).toFixed(0)} ms, the browser's count)`;
        Row(
            `sound with the CPU slowed ${throttle}x, two-player Level match at DPR 3 (${FrameSeconds} s at ${r.fps.toFixed(0)} fps): silence the audio output had to play for want of sound, frames played against the context's clock, and the delay the audio path adds to a tap`,
            `${r.silent} frames the worklet had nothing to play for (${ms(r.silent)} ms), ${underruns}, ${r.dropped} dropped, ${r.missing} plays of unsent clips, through the ${r.audioPath}; ` +
                `${(100 * r.audioShare).toFixed(1)} % played; mixed ${ms(r.ahead)} ms ahead of the speaker, ${way}`,
            "no silence, no underruns; >= 99 % played",
            `the context plays ${r.contextRate} frames a second`,
            r.silent === 0 && r.underrunEvents <= 0 && r.missing === 0 && r.audioShare >= 0.99
        );
    }
}

async function Main() {
    const options = Options(process.argv.slice(2));
    const browser = await LaunchChromium();
    try {
        const pageUrl = await Serve(options.page);
        const emptyUrl = await Serve(options.empty);
        Say(`game page ${pageUrl}, empty page ${emptyUrl}`);
        if (options.rows.has("1")) {
            await NavigationRow(browser, options, pageUrl, emptyUrl, options.compare ? await Serve(options.compare) : null);
        }
        if (options.rows.has("2")) {
            SizeRow(options);
        }
        if (options.rows.has("3") && options.bots) {
            await MemoryRow(browser, options, await Serve(options.bots));
        }
        if (options.rows.has("4")) {
            await InputRow(browser, options, pageUrl);
        }
        if (options.rows.has("frame")) {
            await FrameRows(browser, pageUrl, emptyUrl, options.compare ? await Serve(options.compare) : null);
        }
        if (options.rows.has("sound")) {
            await SoundRows(browser, pageUrl);
        }
    } finally {
        await browser.close();
        for (const s of Servers) {
            s.kill();
        }
    }
}

Main().catch((e) => {
    Say(`web bench: ${e.stack || e.message}`);
    for (const s of Servers) {
        s.kill();
    }
    process.exit(1);
});
