// Writes the page's names for the packed draw words: every enum of the C++ headers given as a
// JavaScript library object, so js/canvas.js reads f[o + DrawWord.Alpha] where the backend
// wrote w[DrawWord::Alpha], and neither side keeps a copy of the other's numbers.
//   node tools/web/draw_words.mjs OUT.js HEADER...
// An enum Foo becomes $DrawFoo (DrawCmd's Kind becomes $DrawKind); one already named Draw...
// keeps its name.
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { dirname, relative } from "node:path";

const [out, ...headers] = process.argv.slice(2);
if (!out || headers.length === 0) {
    console.error("usage: node tools/web/draw_words.mjs OUT.js HEADER...");
    process.exit(2);
}

const objects = {};
for (const header of headers) {
    const text = readFileSync(header, "utf8").replace(/\/\/[^\n]*/g, "").replace(/\/\*[\s\S]*?\*\//g, "");
    const found = text.matchAll(/enum\s+(?:class\s+)?(\w+)\s*(?::\s*[\w:]+\s*)?\{([^}]*)\}/g);
    for (const [, name, body] of found) {
        const jsName = name.startsWith("Draw") ? name : `Draw${name}`;
        if (objects[jsName]) {
            console.error(`${header}: a second enum ${name} (${jsName} is already taken); rename one`);
            process.exit(1);
        }
        const values = {};
        let next = 0;
        for (const entry of body.split(",").map((e) => e.trim()).filter((e) => e)) {
            const m = entry.match(/^(\w+)\s*(?:=\s*(\d+|0x[0-9a-fA-F]+))?$/);
            if (!m) {
                console.error(`${header}: enum ${name}: cannot read '${entry}'; write a name or name = number`);
                process.exit(1);
            }
            const value = m[2] !== undefined ? Number(m[2]) : next;
            values[m[1]] = value;
            next = value + 1;
        }
        objects[jsName] = values;
    }
}

const from = headers.map((h) => relative(process.cwd(), h)).join(", ");
let js = `// Made by tools/web/draw_words.mjs from ${from}; do not edit.\n`;
js += "mergeInto(LibraryManager.library, {\n";
for (const [name, values] of Object.entries(objects)) {
    js += `    $${name}: ${JSON.stringify(values)},\n`;
}
js += "});\n";
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, js);
