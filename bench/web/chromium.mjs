// What the page's browser measurements share (bench.mjs, profile.mjs, first_frame_profile.mjs):
// Debian's headless Chromium through playwright-core, a phone-sized fresh context, a staged page
// served from localhost by tools/web/serve.mjs, and the moment of the page's first drawn frame.
import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");
const require = createRequire(join(root, "tools", "web", "package.json"));
const { chromium } = require("playwright-core");

// A phone held upright: the size of a common 6.1" screen.
export const Phone = { width: 390, height: 844, deviceScaleFactor: 3 };

// FLINCH_CHROMIUM names another browser; `args` go to it after --no-sandbox.
export function LaunchChromium(args = []) {
    return chromium.launch({
        executablePath: process.env.FLINCH_CHROMIUM || "/usr/bin/chromium",
        args: ["--no-sandbox", ...args],
    });
}

// A fresh context (nothing cached, no service worker) with a phone's screen and touch.
export function NewPhone(browser, deviceScaleFactor = Phone.deviceScaleFactor) {
    return browser.newContext({
        viewport: { width: Phone.width, height: Phone.height },
        deviceScaleFactor,
        isMobile: true,
        hasTouch: true,
    });
}

// Serves `site` on a free port: { url, child } once the server says where.
export async function Serve(site) {
    const child = spawn(process.execPath, [join(root, "tools", "web", "serve.mjs"), "--root", site, "--port", "0"], {
        stdio: ["ignore", "pipe", "inherit"],
    });
    const url = await new Promise((resolve, reject) => {
        let text = "";
        child.stdout.on("data", (chunk) => {
            text += chunk;
            const m = /^serving (http\S+)$/m.exec(text);
            if (m) {
                resolve(m[1]);
            }
        });
        child.on("exit", (code) => reject(new Error(`the server for ${site} stopped (${code})`)));
    });
    return { url, child };
}

// Watches for the page's first drawn frame (its "flinch-first-frame" mark); call it before the
// page is opened. `drawn` resolves once the frame is on the canvas. Nothing runs in the page
// before then but an observer of marks, which tells of that one as a console line (a poll
// would take the page's time; a profile sees the line as a call to console.debug).
export async function WatchFirstFrame(page) {
    const line = "measure: first frame";
    await page.addInitScript((said) => {
        new PerformanceObserver((list) => {
            for (const e of list.getEntries()) {
                if (e.name === "flinch-first-frame") {
                    console.debug(said);
                }
            }
        }).observe({ type: "mark" });
    }, line);
    const drawn = new Promise((resolve) => {
        page.on("console", (m) => {
            if (m.text() === line) {
                resolve();
            }
        });
    });
    return { drawn };
}

export function Median(values) {
    const v = [...values].sort((a, b) => a - b);
    if (!v.length) {
        return 0;
    }
    const m = Math.floor(v.length / 2);
    return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}
