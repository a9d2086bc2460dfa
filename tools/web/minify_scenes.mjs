// Copies the scene folder for the page with comments and the whitespace between tokens left
// out: the scene library reads the result the same way (comments and trailing commas are
// allowed there), and the page downloads about 40% less after compression. With --pack, the
// same files also go into one scene pack (engine/core/file_io.hpp says its shape), which the
// page fetches and mounts at /scenes in place of a file system. --without leaves a file out of
// both (the page has no use for the engine's widget showcase).
//   node tools/web/minify_scenes.mjs SCENES_DIR OUT_DIR [--pack FILE] [--without NAME]...
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";

export function Minify(text) {
    let out = "";
    let i = 0;
    const n = text.length;
    while (i < n) {
        const c = text[i];
        if (c === '"') {
            let j = i + 1;
            while (j < n && text[j] !== '"') {
                j += text[j] === "\\" ? 2 : 1;
            }
            out += text.slice(i, j + 1);
            i = j + 1;
        } else if (c === "/" && text[i + 1] === "/") {
            const end = text.indexOf("\n", i);
            i = end < 0 ? n : end;
        } else if (c === "/" && text[i + 1] === "*") {
            const end = text.indexOf("*/", i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c === " " || c === "\t" || c === "\r" || c === "\n") {
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

function* Files(dir) {
    for (const name of readdirSync(dir).sort()) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) {
            yield* Files(path);
        } else {
            yield path;
        }
    }
}

const [from, to, ...rest] = process.argv.slice(2);
let packFile = "";
const without = new Set(); // files of SCENES_DIR (as "Sample.json") the page goes without
for (let i = 0; i < rest.length; i += 2) {
    if (!["--pack", "--without"].includes(rest[i]) || !rest[i + 1]) {
        packFile = null;
        break;
    }
    if (rest[i] === "--pack") {
        packFile = rest[i + 1];
    } else {
        without.add(rest[i + 1]);
    }
}
if (!from || !to || packFile === null) {
    console.error("usage: node minify_scenes.mjs SCENES_DIR OUT_DIR [--pack FILE] [--without NAME]...");
    process.exit(2);
}
rmSync(to, { recursive: true, force: true });
const pack = [Buffer.from("FLINCH-PACK 1\n")];
for (const file of Files(from)) {
    const name = relative(from, file).split(sep).join("/");
    if (without.delete(name)) {
        continue;
    }
    const target = join(to, name);
    mkdirSync(join(target, ".."), { recursive: true });
    const raw = readFileSync(file);
    const bytes = file.endsWith(".json") ? Buffer.from(Minify(raw.toString("utf8"))) : raw;
    writeFileSync(target, bytes);
    pack.push(Buffer.from(`${name}\n${bytes.length}\n`), bytes);
}
if (without.size > 0) {
    console.error(`minify_scenes: ${[...without].join(", ")}: no such file in ${from}`);
    process.exit(1);
}
if (packFile) {
    mkdirSync(dirname(packFile), { recursive: true });
    writeFileSync(packFile, Buffer.concat(pack));
}
