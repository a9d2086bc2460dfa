// Minifies the linked flinch.js (Emscripten without its Closure pass leaves it as written):
// terser's safe compression, and short names for everything but what other scripts reach by
// name, the page's Module object and the heap views the benchmark page reads. The file is
// rewritten in place; the unminified sources stay in the tree as they are.
//   node tools/web/minify_js.mjs FILE.js
// terser comes from tools/web/node_modules (tools/setup.sh's need_web_modules installs it).
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";

const file = process.argv[2];
if (!file || process.argv.length > 3) {
    console.error("usage: node tools/web/minify_js.mjs FILE.js");
    process.exit(2);
}
const require = createRequire(import.meta.url);
let terser;
try {
    terser = require("terser");
} catch {
    console.error("minify_js: terser is not installed: run (cd tools/web && npm ci)");
    process.exit(1);
}

// Names other scripts use: web.js makes Module before flinch.js runs, and bench/web reads the
// heap through HEAP8 and HEAPF64 (the views are kept alike).
const kept = ["Module", "HEAP8", "HEAPU8", "HEAP16", "HEAPU16", "HEAP32", "HEAPU32", "HEAPF32", "HEAPF64"];

const source = readFileSync(file, "utf8");
const result = await terser.minify(source, {
    ecma: 2020,
    toplevel: true,
    compress: { passes: 2, top_retain: kept },
    mangle: { reserved: kept },
});
// The output must parse again, and still define what other scripts look for.
const out = result.code;
const again = await terser.minify(out, { compress: false, mangle: false });
for (const name of kept) {
    if (!new RegExp(`\\b${name}\\b`).test(again.code)) {
        console.error(`minify_js: ${name} is gone from the minified ${file}`);
        process.exit(1);
    }
}
writeFileSync(`${file}.tmp`, out);
renameSync(`${file}.tmp`, file);
