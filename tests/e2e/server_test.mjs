// The project's server as a browser meets it: the staged brotli and gzip copies for browsers
// that take them, validators on every answer and 304 for a repeat, a year of caching for names
// that carry their content's hash and revalidation for the rest. Plain HTTP, no browser.
import assert from "node:assert/strict";
import { request } from "node:http";
import { test } from "node:test";
import { brotliDecompressSync, gunzipSync } from "node:zlib";

import { BaseUrl } from "./harness.mjs";

function Get(path, headers = {}, method = "GET") {
    return new Promise((resolve, reject) => {
        const r = request(new URL(path, BaseUrl), { method, headers }, (response) => {
            const parts = [];
            response.on("data", (d) => parts.push(d));
            response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(parts) }));
        });
        r.on("error", reject);
        r.end();
    });
}

async function StagedNames() {
    const html = (await Get("/")).body.toString();
    const names = [...html.matchAll(/"((?:flinch|web|style|sound_worklet)\.[0-9a-f]{10}\.(?:js|wasm|data|css))"/g)].map((m) => m[1]);
    return [...new Set(names)];
}

test("the page names its files by content hash and they are cached for good", async () => {
    const names = await StagedNames();
    for (const ext of ["js", "wasm", "data", "css"]) {
        assert.ok(names.some((n) => n.endsWith(`.${ext}`)), `index.html names a hashed .${ext}: ${names}`);
    }
    assert.equal((await Get("/flinch.wasm")).status, 404, "no unhashed copy to mix with");
    for (const name of names) {
        const r = await Get(`/${name}`, {}, "HEAD");
        assert.equal(r.status, 200, name);
        assert.match(r.headers["cache-control"], /max-age=31536000/, name);
        assert.match(r.headers["cache-control"], /immutable/, name);
    }
    const wasm = names.find((n) => n.endsWith(".wasm"));
    const r = await Get(`/${wasm}`, {}, "HEAD");
    assert.equal(r.headers["content-type"], "application/wasm");
    assert.match(r.headers["content-security-policy"], /script-src 'self' 'wasm-unsafe-eval'/);
    for (const plain of ["/", "/sw.js", "/manifest.webmanifest"]) {
        const p = await Get(plain, {}, "HEAD");
        assert.equal(p.headers["cache-control"], "no-cache", `${plain} is revalidated on each use`);
    }
});

test("browsers get the staged brotli copy, or gzip, or the file itself, as they ask", async () => {
    const wasm = (await StagedNames()).find((n) => n.endsWith(".wasm"));
    const plain = await Get(`/${wasm}`);
    assert.equal(plain.headers["content-encoding"], undefined);
    const cases = [
        ["br, gzip, deflate", "br", brotliDecompressSync],
        ["gzip, deflate", "gzip", gunzipSync],
        ["gzip, br;q=0", "gzip", gunzipSync],
    ];
    for (const [accept, want, unpack] of cases) {
        const r = await Get(`/${wasm}`, { "accept-encoding": accept });
        assert.equal(r.headers["content-encoding"], want, accept);
        assert.match(r.headers.vary, /Accept-Encoding/);
        assert.equal(Number(r.headers["content-length"]), r.body.length);
        assert.ok(r.body.length < plain.body.length / 2, `${want} is well under half the size`);
        assert.ok(unpack(r.body).equals(plain.body), `${want} unpacks to the file`);
    }
});

test("every answer has validators and a repeat request is answered 304 without a body", async () => {
    for (const path of ["/", "/sw.js", `/${(await StagedNames())[0]}`]) {
        for (const accept of ["br", "gzip", ""]) {
            const first = await Get(path, { "accept-encoding": accept });
            assert.equal(first.status, 200);
            assert.ok(first.headers.etag, `${path} has an ETag`);
            assert.ok(first.headers["last-modified"], `${path} has a Last-Modified`);
            const again = await Get(path, { "accept-encoding": accept, "if-none-match": first.headers.etag });
            assert.equal(again.status, 304, `${path} (${accept || "identity"}) by its tag`);
            assert.equal(again.body.length, 0);
            const since = await Get(path, { "accept-encoding": accept, "if-modified-since": first.headers["last-modified"] });
            assert.equal(since.status, 304, `${path} by its date`);
        }
    }
    // A tag of another encoding is another representation.
    const br = await Get("/", { "accept-encoding": "br" });
    const identity = await Get("/", { "if-none-match": br.headers.etag });
    assert.equal(identity.status, 200);
    const old = await Get("/", { "if-modified-since": "Thu, 01 Jan 1970 00:00:00 GMT" });
    assert.equal(old.status, 200);
});

test("nothing outside the site folder is served", async () => {
    for (const path of ["/../CMakeCache.txt", "/%2e%2e/CMakeCache.txt", "/icons/../../out/flinch.js"]) {
        const r = await Get(path);
        assert.equal(r.status, 404, path);
    }
});
