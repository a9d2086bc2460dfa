// What the page's module is made of: its functions by size, and the sizes of its parts (the
// engine's and the game's code by namespace and class, rapidjson, std::function's wrappers,
// the rest of libc++, the C library), each also packed with brotli on its own (a part packs a
// little worse alone than inside the whole module, so the column adds up to more than is sent).
// It needs a module that keeps its function names:
//   cmake --preset web -B build/web-names -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs \
//         -DRAPIDJSON_INCLUDE_DIR=$PWD/build/web-include && cmake --build build/web-names -j4
//   node bench/web/wasm_map.mjs build/web-names/out/flinch.wasm [--top N]
import { readFileSync } from "node:fs";
import { brotliCompressSync, constants } from "node:zlib";

const args = process.argv.slice(2);
const file = args[0];
const topAt = args.indexOf("--top");
const top = topAt >= 0 ? Number(args[topAt + 1]) : 40;
if (!file || !Number.isInteger(top) || top < 0) {
    console.error("usage: node bench/web/wasm_map.mjs FILE.wasm [--top N]");
    process.exit(2);
}

const bytes = readFileSync(file);
let at = 8;
const Leb = () => {
    let value = 0, shift = 0, b;
    do {
        b = bytes[at++];
        value += (b & 0x7f) * 2 ** shift;
        shift += 7;
    } while (b & 0x80);
    return value;
};
const Skip = (n) => {
    at += n;
};
let imported = 0;
const bodies = []; // [start, end] of each function body
const names = new Map();
const sections = [];
while (at < bytes.length) {
    const id = bytes[at++];
    const size = Leb();
    const start = at;
    const end = at + size;
    let title = ["custom", "type", "import", "function", "table", "memory", "global", "export",
        "start", "elem", "code", "data", "datacount"][id];
    if (id === 0) {
        const length = Leb();
        title = bytes.subarray(at, at + length).toString();
        Skip(length);
        while (title === "name" && at < end) {
            const sub = bytes[at++];
            const subEnd = Leb() + at;
            if (sub === 1) {
                for (let n = Leb(); n > 0; --n) {
                    const index = Leb();
                    const l = Leb();
                    names.set(index, bytes.subarray(at, at + l).toString());
                    Skip(l);
                }
            }
            at = subEnd;
        }
    } else if (id === 2) {
        for (let n = Leb(); n > 0; --n) {
            Skip(Leb());
            Skip(Leb());
            const kind = bytes[at++];
            if (kind === 0) {
                ++imported;
                Leb();
            } else if (kind === 1) {
                ++at;
                const flags = bytes[at++];
                Leb();
                if (flags & 1) Leb();
            } else if (kind === 2) {
                const flags = bytes[at++];
                Leb();
                if (flags & 1) Leb();
            } else {
                Skip(2);
            }
        }
    } else if (id === 10) {
        for (let n = Leb(); n > 0; --n) {
            const length = Leb();
            bodies.push([at, at + length]);
            Skip(length);
        }
    }
    sections.push({ title, start, size, end });
    at = end;
}
if (names.size === 0) {
    console.error(`${file} keeps no function names: link it with --profiling-funcs (see the top of this file)`);
    process.exit(1);
}

const Packed = (buffer) =>
    brotliCompressSync(buffer, { params: { [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY } }).length;
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

// The part of the module a function belongs to, from its name.
function Part(name) {
    if (/^std::__2::__function::__func</.test(name)) return "std::function's wrappers";
    if (/rapidjson::/.test(name) && !/^(engine|game)::/.test(name)) return "rapidjson";
    const own = /^(?:[\w:<>, ]*? )?((engine|game)::(?:\(anonymous namespace\)::)?[A-Za-z_]\w*)/.exec(name);
    if (own) return own[1].replace(/::\(anonymous namespace\)/, "");
    if (/^(std::|__cxxabiv1|void std::|bool std::|unsigned long std::)/.test(name)) return "libc++ (with its templates made for the game's types)";
    if (/^(main|\(anonymous namespace\)::)/.test(name)) return "app/web_main.cpp";
    if (/^flinch_/.test(name)) return "the page's exports (flinch_*)";
    return "the C library and compiler runtime";
}

const functions = bodies.map(([start, end], i) => ({ name: names.get(imported + i) || `function ${imported + i}`, start, end, size: end - start }));
const parts = new Map();
for (const f of functions) {
    const p = Part(f.name);
    if (!parts.has(p)) parts.set(p, []);
    parts.get(p).push(f);
}

console.log(`${file}: ${kb(bytes.length)}, ${kb(Packed(bytes))} with brotli; ${functions.length} functions`);
for (const s of sections.filter((s) => s.size > 1024)) {
    console.log(`  section ${s.title}: ${kb(s.size)}${s.title === "name" ? " (not in the shipped module)" : `, ${kb(Packed(bytes.subarray(s.start, s.end)))} alone with brotli`}`);
}
console.log(`\n${"parts (code only)".padEnd(58)} bytes  brotli alone  functions`);
const rows = [...parts].map(([p, fs]) => ({
    p,
    count: fs.length,
    size: fs.reduce((a, f) => a + f.size, 0),
    packed: Packed(Buffer.concat(fs.map((f) => bytes.subarray(f.start, f.end)))),
}));
rows.sort((a, b) => b.size - a.size);
for (const r of rows.slice(0, Math.max(top, 20))) {
    console.log(`  ${r.p.slice(0, 56).padEnd(56)} ${String(r.size).padStart(7)}  ${kb(r.packed).padStart(10)}  ${String(r.count).padStart(6)}`);
}
console.log(`\nthe ${top} biggest functions`);
for (const f of [...functions].sort((a, b) => b.size - a.size).slice(0, top)) {
    console.log(`  ${String(f.size).padStart(6)}  ${f.name.length > 150 ? `${f.name.slice(0, 147)}...` : f.name}`);
}
