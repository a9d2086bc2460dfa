// The lint stage's rules for the browser JavaScript (tools/lint.sh runs Debian's eslint).
"use strict";

// What Emscripten's runtime gives a --js-library file.
const emscripten = [
    "mergeInto", "LibraryManager", "Module", "HEAP8", "HEAPU8", "HEAP16", "HEAPU16", "HEAP32",
    "HEAPU32", "HEAPF32", "HEAPF64", "UTF8ToString", "stringToUTF8", "lengthBytesUTF8",
    "allocateUTF8", "getValue", "setValue", "wasmTable", "autoAddDeps", "addToLibrary",
];

module.exports = {
    root: true,
    extends: "eslint:recommended",
    parserOptions: { ecmaVersion: 2022, sourceType: "script" },
    env: { es2020: true },
    rules: {
        "no-unused-vars": ["error", { args: "none", caughtErrors: "none" }],
        "no-empty": ["error", { allowEmptyCatch: true }],
        eqeqeq: ["error", "always", { null: "ignore" }],
    },
    overrides: [
        {
            files: ["web/*.js"],
            env: { browser: true },
            // web.js sets the Module object that the generated flinch.js reads.
            rules: { "no-unused-vars": ["error", { args: "none", varsIgnorePattern: "^Module$" }] },
        },
        {
            files: ["engine/platform/web/js/*.js", "app/*.js"],
            env: { browser: true },
            globals: Object.fromEntries(emscripten.map((name) => [name, "readonly"])),
            rules: {
                // A library file calls the C side's exports (_flinch_web_*) and the $-symbols of
                // other library entries, which exist only once Emscripten links them.
                "no-undef": "off",
                // Its lookup tables are plain {} objects made in the same file.
                "no-prototype-builtins": "off",
            },
        },
        {
            files: ["*.mjs"],
            parserOptions: { sourceType: "module" },
            env: { node: true },
        },
        {
            // Browser tests and benchmarks pass functions to page.evaluate: they run in the page.
            files: ["tests/e2e/*.mjs", "bench/web/*.mjs"],
            env: { browser: true },
            globals: { Module: "readonly", HEAP8: "readonly", HEAPF64: "readonly" },
        },
    ],
};
