// Gives the local names of the linked flinch.js one or two letters (Emscripten without its
// Closure pass leaves them whole): about 15% off the page's JavaScript, 1.5 KB with brotli.
// Names outside any function stay as they are, so web.js, the page's Module object and the
// tests see the same globals; the file is rewritten in place.
//   node tools/web/mangle_js.mjs EMSCRIPTEN_ROOT FILE.js
// It uses the parser and the minifier that come with Emscripten (acorn from Debian's node
// packages, terser from Emscripten's own third_party folder).
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";

const [root, file] = process.argv.slice(2);
if (!root || !file) {
    console.error("usage: node tools/web/mangle_js.mjs EMSCRIPTEN_ROOT FILE.js");
    process.exit(2);
}
const require = createRequire(join(root, "tools", "acorn-optimizer.js"));
const terser = require("../third_party/terser");
let acorn;
try {
    acorn = require("acorn"); // on NODE_PATH, as for Emscripten's own optimiser
} catch {
    acorn = require("/usr/share/nodejs/acorn");
}

const source = readFileSync(file, "utf8");
const tree = terser.AST_Node.from_mozilla_ast(acorn.parse(source, { ecmaVersion: 2021 }));
tree.figure_out_scope();
tree.compute_char_frequency();
tree.mangle_names();
const out = tree.print_to_string();
// The output must parse again: a minifier that cannot print what it read is not trusted.
acorn.parse(out, { ecmaVersion: 2021 });
writeFileSync(`${file}.tmp`, out);
renameSync(`${file}.tmp`, file);
