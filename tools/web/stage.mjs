// Stages the page: the build's flinch.js / flinch.wasm / flinch.data and the page shell's
// web.js, style.css and sound_worklet.js (the scripts minified) under names that carry a hash
// of their contents (flinch.3fa9c01b2e.wasm), index.html pointing at them, the rest of the
// shell as it is, the service worker stamped with this version and its file list and
// minified, and a brotli (.br) and a gzip (.gz) copy beside every file that compresses. A new build therefore never shares a file name with an old one, and a
// server can hand out the packed copies as they are (tools/web/serve.mjs, README).
//   node tools/web/stage.mjs --page web --build build/web/out --site build/web/site
// The icons are drawn into SITE/icons before this runs (tools/web/stage_site.cmake).
import { createHash } from "node:crypto";
import { createRequire } from "node:module";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { basename, dirname, extname, join, relative, sep } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";

function Options(argv) {
    const o = {};
    for (let i = 0; i < argv.length; i += 2) {
        const name = argv[i].replace(/^--/, "");
        if (!["page", "build", "site"].includes(name) || i + 1 >= argv.length) {
            throw new Error(`unknown or incomplete option '${argv[i]}'`);
        }
        o[name] = argv[i + 1];
    }
    for (const need of ["page", "build", "site"]) {
        if (!o[need]) {
            throw new Error(`--${need} DIR is required`);
        }
    }
    return o;
}

// The files whose names carry their hash, and where they come from.
const Hashed = [
    ["build", "flinch.js"],
    ["build", "flinch.wasm"],
    ["build", "flinch.data"],
    ["page", "web.js"],
    ["page", "style.css"],
    ["page", "sound_worklet.js"],
];
// Names of this shape are this script's: any not staged now belongs to an older build.
const HashedName = /^(flinch|web|style|sound_worklet)\.[0-9a-f]{10}\.(js|wasm|data|css)$/;
const Packed = new Set([".html", ".js", ".css", ".wasm", ".data", ".json", ".webmanifest", ".svg", ".txt"]);

// The page shell's scripts go out minified (terser, tools/web/package.json): compressed, local
// names shortened, their global names (web.js's Module) left as they are. The sources in web/
// stay as written.
let terser = null;
async function MinifiedScript(bytes, name) {
    if (!terser) {
        try {
            terser = createRequire(import.meta.url)("terser");
        } catch {
            throw new Error("terser is not installed: run (cd tools/web && npm ci)");
        }
    }
    const result = await terser.minify(bytes.toString("utf8"), { ecma: 2020, compress: { passes: 2 }, mangle: true });
    if (!result.code) {
        throw new Error(`terser made nothing of ${name}`);
    }
    return Buffer.from(result.code);
}

function Hash(bytes, length = 10) {
    return createHash("sha256").update(bytes).digest("hex").slice(0, length);
}

// Writes only when the bytes differ, through a temporary file, so that an unchanged build
// keeps its files' times (and the server's validators) as they were.
function Put(path, bytes) {
    if (existsSync(path) && readFileSync(path).equals(bytes)) {
        return;
    }
    mkdirSync(dirname(path), { recursive: true });
    const temporary = `${path}.tmp`;
    writeFileSync(temporary, bytes);
    renameSync(temporary, path);
}

function Walk(dir, out = []) {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
        const path = join(dir, entry.name);
        if (entry.isDirectory()) {
            Walk(path, out);
        } else if (entry.isFile()) {
            out.push(path);
        }
    }
    return out;
}

async function Stage({ page, build, site }) {
    mkdirSync(site, { recursive: true });
    const names = {};
    for (const [from, name] of Hashed) {
        let bytes = readFileSync(join(from === "build" ? build : page, name));
        if (from === "page" && extname(name) === ".js") {
            bytes = await MinifiedScript(bytes, name);
        }
        const ext = extname(name);
        const staged = `${basename(name, ext)}.${Hash(bytes)}${ext}`;
        Put(join(site, staged), bytes);
        names[name] = staged;
    }

    // The page shell: index.html pointing at the hashed names, the rest as it is.
    for (const file of Walk(page)) {
        const name = relative(page, file).split(sep).join("/");
        if (name === "sw.js" || names[name]) {
            continue;
        }
        let bytes = readFileSync(file);
        if (name === "index.html") {
            let html = bytes.toString("utf8");
            for (const [plain, staged] of Object.entries(names)) {
                const quoted = new RegExp(`"${plain.replace(/\./g, "\\.")}"`, "g");
                if (!quoted.test(html)) {
                    throw new Error(`index.html never names "${plain}"`);
                }
                html = html.replace(quoted, `"${staged}"`);
            }
            bytes = Buffer.from(html);
        }
        Put(join(site, name), bytes);
    }

    // What earlier builds left: other hashed names, the plain names of an older layout, and
    // packed copies whose original is gone.
    const staged = new Set(Object.values(names));
    for (const file of Walk(site)) {
        const name = relative(site, file).split(sep).join("/");
        const original = name.replace(/\.(br|gz)$/, "");
        const stale =
            (HashedName.test(name) && !staged.has(name)) ||
            (names[name] !== undefined) ||
            name.endsWith(".tmp") ||
            (original !== name && !existsSync(join(site, original)));
        if (stale) {
            rmSync(file);
        }
    }

    // The service worker: this version's files, and a version that changes with any of them.
    const files = Walk(site)
        .map((f) => relative(site, f).split(sep).join("/"))
        .filter((n) => n !== "sw.js" && !/\.(br|gz)$/.test(n))
        .sort();
    const summary = files.map((n) => `${n}:${Hash(readFileSync(join(site, n)), 64)}\n`).join("");
    const version = Hash(Buffer.from(summary), 16);
    const list = ['"./"', ...files.map((n) => JSON.stringify(n))].join(",\n    ");
    let worker = readFileSync(join(page, "sw.js"), "utf8");
    worker = worker.replace("@VERSION@", version).replace('"@FILES@"', list);
    Put(join(site, "sw.js"), await MinifiedScript(Buffer.from(worker), "sw.js"));

    // Packed copies beside every file that gets smaller, redone only when the file changed.
    let packedCount = 0;
    for (const name of [...files, "sw.js"]) {
        const path = join(site, name);
        if (!Packed.has(extname(name))) {
            continue;
        }
        const bytes = readFileSync(path);
        const mtime = statSync(path).mtimeMs;
        const variants = [
            [".br", () => brotliCompressSync(bytes, {
                params: {
                    [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
                    [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
                },
            })],
            [".gz", () => gzipSync(bytes, { level: 9 })],
        ];
        for (const [suffix, pack] of variants) {
            const target = path + suffix;
            if (existsSync(target) && statSync(target).mtimeMs >= mtime) {
                continue;
            }
            const packed = pack();
            if (packed.length < bytes.length) {
                Put(target, packed);
                ++packedCount;
            } else if (existsSync(target)) {
                rmSync(target);
            }
        }
    }
    console.log(`staged version ${version}: ${files.length} files, ${packedCount} packed copies made`);
}

try {
    await Stage(Options(process.argv.slice(2)));
} catch (e) {
    console.error(`stage: ${e.message}`);
    process.exit(1);
}
