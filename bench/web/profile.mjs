// Where a page's frame time goes on the main thread, in Debian's headless Chromium on the phone
// profile: a DevTools trace over a few seconds of frames, summed per frame by what the
// renderer's main thread did (script, animation-frame callbacks, paint, raster, layout, ...),
// and the script's own time per function from the sampling profiler. For looking, not a row.
//   node bench/web/profile.mjs --site DIR [--query "?scene=Level&players=2&seed=7"]
//                              [--dpr 3] [--seconds 3] [--throttle 1] [--top 25]
import { LaunchChromium, NewPhone, Serve } from "./chromium.mjs";

function Options(argv) {
    const o = { site: null, query: "?scene=Level&players=2&seed=7", dpr: 3, seconds: 3, throttle: 1, top: 25 };
    for (let i = 0; i < argv.length; i += 2) {
        const name = argv[i].replace(/^--/, "");
        if (!(name in o) || i + 1 >= argv.length) {
            throw new Error(`unknown option or missing value: ${argv[i]}`);
        }
        o[name] = typeof o[name] === "number" ? Number(argv[i + 1]) : argv[i + 1];
    }
    if (!o.site) {
        throw new Error("--site DIR is required");
    }
    return o;
}

async function Main() {
    const o = Options(process.argv.slice(2));
    const server = await Serve(o.site);
    const browser = await LaunchChromium();
    try {
        const context = await NewPhone(browser, o.dpr);
        const page = await context.newPage();
        await page.addInitScript(() => {
            window.__frames = 0;
            const tick = () => {
                ++window.__frames;
                requestAnimationFrame(tick);
            };
            requestAnimationFrame(tick);
        });
        await page.goto(server.url + o.query);
        const scene = new URLSearchParams(o.query).get("scene");
        await page.waitForFunction(
            (n) => typeof Module === "object" && Module.flinch && Module.flinch.scene && (!n || Module.flinch.scene() === n),
            scene,
            { timeout: 60000, polling: 100 }
        );
        const cdp = await context.newCDPSession(page);
        await cdp.send("Emulation.setCPUThrottlingRate", { rate: o.throttle });
        await page.waitForTimeout(1500);

        const events = [];
        cdp.on("Tracing.dataCollected", (d) => events.push(...d.value));
        const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
        await cdp.send("Profiler.enable");
        await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
        const f0 = await page.evaluate(() => window.__frames);
        await cdp.send("Tracing.start", {
            traceConfig: {
                includedCategories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "blink", "cc", "gpu", "toplevel", "v8", "skia"],
            },
            transferMode: "ReportEvents",
        });
        await cdp.send("Profiler.start");
        await page.waitForTimeout(o.seconds * 1000);
        const { profile } = await cdp.send("Profiler.stop");
        await cdp.send("Tracing.end");
        await done;
        const frames = Math.max(1, (await page.evaluate(() => window.__frames)) - f0);
        await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
        await context.close();

        // The renderer's main thread: the thread named CrRendererMain of the page's process.
        const names = new Map();
        for (const e of events) {
            if (e.ph === "M" && e.name === "thread_name") {
                names.set(`${e.pid}:${e.tid}`, e.args.name);
            }
        }
        const perThread = new Map();
        for (const e of events) {
            if (e.ph === "X" && e.name === "ThreadControllerImpl::RunTask") {
                const k = `${e.pid}:${e.tid}`;
                perThread.set(k, (perThread.get(k) || 0) + (e.dur || 0));
            }
        }
        const busiest = [...perThread.entries()].filter(([k]) => names.get(k) === "CrRendererMain").sort((a, b) => b[1] - a[1])[0];
        console.log(`${frames} frames in ${o.seconds} s at DPR ${o.dpr}, CPU ${o.throttle}x (${o.query})`);
        console.log("busy per thread, ms per frame:");
        for (const [k, us] of [...perThread.entries()].sort((a, b) => b[1] - a[1]).slice(0, 8)) {
            console.log(`  ${(us / 1000 / frames).toFixed(3)}  ${names.get(k) || k}`);
        }
        if (busiest) {
            // Self time of each event on the main thread (its time less its children's).
            const main = events.filter((e) => `${e.pid}:${e.tid}` === busiest[0] && e.ph === "X" && e.dur > 0).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
            const self = new Map();
            const total = new Map();
            const stack = [];
            for (const e of main) {
                while (stack.length && stack[stack.length - 1].ts + stack[stack.length - 1].dur <= e.ts) {
                    stack.pop();
                }
                if (stack.length) {
                    const parent = stack[stack.length - 1];
                    self.set(parent.name, (self.get(parent.name) || 0) - e.dur);
                }
                self.set(e.name, (self.get(e.name) || 0) + e.dur);
                total.set(e.name, (total.get(e.name) || 0) + e.dur);
                stack.push(e);
            }
            console.log("main thread by event, ms per frame (self / with children):");
            for (const [name, us] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, o.top)) {
                console.log(`  ${(us / 1000 / frames).toFixed(3)} / ${(total.get(name) / 1000 / frames).toFixed(3)}  ${name}`);
            }
        }
        // The sampling profile: each node's self time is its samples times the interval.
        const byId = new Map(profile.nodes.map((n) => [n.id, n]));
        const hits = new Map();
        const dt = profile.timeDeltas || [];
        for (let i = 0; i < profile.samples.length; ++i) {
            const n = byId.get(profile.samples[i]);
            const f = n.callFrame;
            const key = `${f.functionName || "(anonymous)"} ${f.url ? f.url.split("/").pop() : ""}:${f.lineNumber + 1}`;
            hits.set(key, (hits.get(key) || 0) + (dt[i + 1] || 0));
        }
        console.log("script by function (self), ms per frame:");
        for (const [key, us] of [...hits.entries()].sort((a, b) => b[1] - a[1]).slice(0, o.top)) {
            console.log(`  ${(us / 1000 / frames).toFixed(3)}  ${key}`);
        }
    } finally {
        await browser.close();
        server.child.kill();
    }
}

Main().catch((e) => {
    process.stderr.write(`profile: ${e.stack || e.message}\n`);
    process.exit(1);
});
