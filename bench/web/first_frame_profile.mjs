// Where a fresh load of the page spends its time up to its first drawn frame: the DevTools
// CPU profiler (sampling every 100 µs by default) over fresh phone-sized loads in Debian's headless
// Chromium, the samples split by the page's start phases (app/web_pack.js and app/web_main.js
// mark them) and, inside `main` and the first animation frame, by the functions they ran.
// Function names need a module built with them, e.g.
//   cmake --preset web -B build/web-prof -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
//   node bench/web/first_frame_profile.mjs --page build/web-prof/site [--loads 5] [--depth 3]
// Prints, per phase, the median of the loads in ms, and the heaviest calls below main and
// below the first frame (inclusive ms, median over the loads) as an indented tree.
import { LaunchChromium, Median, NewPhone, Serve, WatchFirstFrame } from "./chromium.mjs";

function Options(argv) {
    const o = { page: null, loads: 5, depth: 3, min: 0.5, query: "", interval: 100 };
    for (let i = 0; i < argv.length; i += 2) {
        const [a, v] = [argv[i], argv[i + 1]];
        if (v === undefined) {
            throw new Error(`${a} needs a value`);
        }
        if (a === "--page") {
            o.page = v;
        } else if (a === "--query") {
            o.query = v;
        } else if (a === "--loads" || a === "--depth" || a === "--min" || a === "--interval") {
            o[a.slice(2)] = Number(v);
        } else {
            throw new Error(`unknown option ${a}`);
        }
    }
    if (!o.page) {
        throw new Error("--page DIR is required");
    }
    return o;
}

// The profile's samples as [time in ms on the profile's clock, stack of names from the root].
function Samples(profile) {
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const parent = new Map();
    for (const n of profile.nodes) {
        for (const c of n.children || []) {
            parent.set(c, n.id);
        }
    }
    const stacks = new Map();
    const stackOf = (id) => {
        if (stacks.has(id)) {
            return stacks.get(id);
        }
        const names = [];
        for (let at = id; at !== undefined; at = parent.get(at)) {
            const f = byId.get(at).callFrame;
            names.push(f.functionName || `(anonymous ${f.url.slice(f.url.lastIndexOf("/") + 1)}:${f.lineNumber})`);
        }
        names.reverse();
        stacks.set(id, names);
        return names;
    };
    const out = [];
    let t = profile.startTime;
    for (let i = 0; i < profile.samples.length; ++i) {
        t += profile.timeDeltas[i];
        out.push([t / 1000, stackOf(profile.samples[i])]);
    }
    return out;
}

// Inclusive ms per call path below the first frame whose name matches `rootName`, over the
// samples that fall within [from, to).
function Tree(samples, rootName, from, to) {
    const tree = new Map();
    let total = 0;
    for (let i = 0; i < samples.length; ++i) {
        const [t, stack] = samples[i];
        if (t < from || t >= to) {
            continue;
        }
        const next = i + 1 < samples.length ? samples[i + 1][0] : t;
        const dt = Math.min(next - t, 1);
        const at = stack.findIndex((n) => rootName.test(n));
        if (at < 0) {
            continue;
        }
        total += dt;
        let path = "";
        for (let d = at + 1; d < stack.length; ++d) {
            path += (path ? "\u0001" : "") + stack[d];
            tree.set(path, (tree.get(path) || 0) + dt);
        }
    }
    return { total, tree };
}

async function Load(browser, url, interval) {
    const context = await NewPhone(browser);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval });
    // The profile's clock and the page's are tied by a mark taken on both: the first frame's
    // console line is a call to console.debug in the profile.
    const { drawn } = await WatchFirstFrame(page);
    await cdp.send("Profiler.start");
    await page.goto(url, { waitUntil: "commit" });
    await drawn;
    await page.waitForTimeout(300); // a few frames after the first, for the second's cost
    const { profile } = await cdp.send("Profiler.stop");
    const marks = await page.evaluate(() => {
        const m = {};
        for (const e of performance.getEntriesByType("mark")) {
            m[e.name] = e.startTime;
        }
        return m;
    });
    await context.close();
    return { profile, marks };
}

async function Main() {
    const o = Options(process.argv.slice(2));
    const server = await Serve(o.page);
    // e.g. FLINCH_CHROMIUM_ARGS=--js-flags=--no-wasm-lazy-compilation: the work without the
    // compilation of each function on its first call
    const browser = await LaunchChromium((process.env.FLINCH_CHROMIUM_ARGS || "").split(" ").filter(Boolean));
    const phases = {};
    const trees = {};
    const totals = {};
    try {
        await Load(browser, server.url + o.query, o.interval); // the browser's own first start
        for (let i = 0; i < o.loads; ++i) {
            const { profile, marks } = await Load(browser, server.url + o.query, o.interval);
            const samples = Samples(profile);
            // The profile clock of the first frame's mark: the sample in which the observer
            // logged it, less the observer's delay (the mark is taken at the end of the frame).
            const order = ["flinch-script", "flinch-script-done", "flinch-module-ready", "flinch-main", "flinch-main-done", "flinch-first-frame"];
            for (let k = 1; k < order.length; ++k) {
                if (marks[order[k]] !== undefined && marks[order[k - 1]] !== undefined) {
                    (phases[`${order[k - 1]} -> ${order[k]}`] ??= []).push(marks[order[k]] - marks[order[k - 1]]);
                }
            }
            (phases["navigation -> flinch-first-frame"] ??= []).push(marks["flinch-first-frame"]);
            // The profile's clock against the page's: main's first sample is main's mark.
            const mainRe = /^(__original_main|__main_void|main)$/;
            const frameRe = /Frame\(double, void\*\)/;
            const firstMain = samples.find(([, s]) => s.some((n) => mainRe.test(n)));
            const offset = firstMain ? firstMain[0] - marks["flinch-main"] : 0;
            const at = (mark) => (marks[mark] === undefined ? NaN : marks[mark] + offset);
            const add = (key, { total, tree }) => {
                (totals[key] ??= []).push(total);
                trees[key] ??= new Map();
                for (const [p, ms] of tree) {
                    (trees[key].get(p) || trees[key].set(p, []).get(p)).push(ms);
                }
            };
            add("main", Tree(samples, mainRe, -Infinity, Infinity));
            // The first frame: from main's end to the first frame's mark, everything the page
            // ran (the frame's own tick and what the browser did around it).
            add("main done to first frame, all", Tree(samples, /^\(root\)$/, at("flinch-main-done"), at("flinch-first-frame") + 0.5));
            add("first frame's tick", Tree(samples, frameRe, at("flinch-main-done"), at("flinch-first-frame") + 0.5));
            add("module ready to main, all", Tree(samples, /^\(root\)$/, at("flinch-module-ready"), at("flinch-main")));
            add("after the first frame (300 ms), tick", Tree(samples, frameRe, at("flinch-first-frame") + 0.5, Infinity));
        }
    } finally {
        await browser.close();
        server.child.kill();
    }
    console.log(`phases (median ms of ${o.loads} loads):`);
    for (const [name, v] of Object.entries(phases)) {
        console.log(`  ${name}: ${Median(v).toFixed(1)}  [${v.map((x) => x.toFixed(1)).join(" ")}]`);
    }
    for (const key of Object.keys(trees)) {
        console.log(`\n${key}: ${Median(totals[key]).toFixed(1)} ms sampled (median)`);
        const rows = [...trees[key]]
            .map(([p, v]) => [p.split("\u0001"), Median([...v, ...Array(o.loads - v.length).fill(0)])])
            .filter(([p, ms]) => p.length <= o.depth && ms >= o.min)
            .sort((a, b) => (a[0].join("\u0001") < b[0].join("\u0001") ? -1 : 1));
        for (const [p, ms] of rows) {
            console.log(`  ${"  ".repeat(p.length - 1)}${ms.toFixed(1).padStart(6)}  ${p[p.length - 1].slice(0, 150)}`);
        }
    }
}

Main().catch((e) => {
    console.error(e.stack || e.message);
    process.exit(1);
});
