// A small static server for the page: the right types (application/wasm above all), the
// content security policy as a header, nothing outside the site folder, and caching as a real
// host should do it. The staged .br/.gz copies beside a file are sent to browsers that take
// them (other compressible files are gzipped on the fly); every answer carries validators
// (ETag, Last-Modified) and a repeat request gets 304 Not Modified. Names with a content hash
// (flinch.3fa9c01b2e.wasm) never change, so they may be kept for a year; everything else is
// revalidated on each use, so a rebuild shows on the next reload.
//   node tools/web/serve.mjs --root build/web/site [--host 127.0.0.1] [--port 8000]
//                            [--relay ws://HOST:PORT]
// Port 0 picks a free one. --relay lets the page reach that duel relay: its address joins
// connect-src in the policy, the header's and the page's own. A relay listening on every
// address (ws://0.0.0.0:PORT, ws://[::]:PORT) is no address a browser can open: the policy then
// names the relay on the host the page was asked for (a phone that opened
// http://192.168.1.20:8000/ may reach ws://192.168.1.20:PORT), provided that host is one of
// this machine's own addresses or names; a page asked for under any other name gets no relay
// in its policy. The first line printed is "serving http://HOST:PORT/".
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { hostname, networkInterfaces } from "node:os";
import { extname, join, normalize, resolve, sep } from "node:path";
import { gzipSync } from "node:zlib";

const Types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json; charset=utf-8",
    ".webmanifest": "application/manifest+json; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".txt": "text/plain; charset=utf-8",
};
const Compressible = new Set([".html", ".js", ".mjs", ".css", ".wasm", ".data", ".json", ".webmanifest", ".svg", ".txt"]);
const PagePolicy = "connect-src 'self'";
function PolicyFor(relay) {
    return (
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; " +
        `connect-src 'self'${relay ? " " + relay : ""}; worker-src 'self'; manifest-src 'self'; object-src 'none'; ` +
        "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"
    );
}
// A relay's origin and nothing else: it goes into the policy as it is, so no path, no spaces,
// no quotes or semicolons.
const RelayOrigin = /^ws:\/\/(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\]):([0-9]{1,5})$/;

function Options(argv) {
    const o = { root: null, host: "127.0.0.1", port: 8000, relay: "" };
    for (let i = 0; i < argv.length; ++i) {
        const a = argv[i];
        const value = () => {
            if (i + 1 >= argv.length) {
                throw new Error(`${a} needs a value`);
            }
            return argv[++i];
        };
        if (a === "--root") {
            o.root = value();
        } else if (a === "--host") {
            o.host = value();
        } else if (a === "--port") {
            o.port = Number(value());
            if (!Number.isInteger(o.port) || o.port < 0 || o.port > 65535) {
                throw new Error("--port needs a whole number from 0 to 65535");
            }
        } else if (a === "--relay") {
            o.relay = value();
            const m = RelayOrigin.exec(o.relay);
            if (!m || Number(m[1]) < 1 || Number(m[1]) > 65535) {
                throw new Error(`--relay needs a relay's origin like ws://127.0.0.1:8765, not '${o.relay}'`);
            }
        } else {
            throw new Error(`unknown option '${a}'`);
        }
    }
    if (!o.root) {
        throw new Error("--root DIR is required");
    }
    return o;
}

// The names this machine answers to, as they appear in a Host header: its addresses (IPv6 in
// brackets), localhost and its own host name (also as a .local mDNS name). Read at each
// request, since a laptop's addresses come and go.
function OwnHosts() {
    const own = new Set(["localhost", "127.0.0.1", "[::1]"]);
    const name = hostname().toLowerCase();
    if (/^[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$/.test(name)) {
        own.add(name);
        own.add(`${name}.local`);
    }
    for (const list of Object.values(networkInterfaces())) {
        for (const a of list || []) {
            own.add(a.family === "IPv6" || a.family === 6 ? `[${a.address.toLowerCase()}]` : a.address);
        }
    }
    return own;
}

// The relay's origin for one request: --relay as it is, or for a relay on every address, the
// relay's port on the host the page was asked for when that host is this machine's own; ""
// when there is none to name.
function RelayFor(request) {
    if (!wildcardRelay) {
        return options.relay;
    }
    let host;
    try {
        host = new URL(`http://${request.headers.host || ""}/`).hostname.toLowerCase();
    } catch {
        return "";
    }
    if (!host || !OwnHosts().has(host)) {
        return "";
    }
    return `ws://${host}:${wildcardRelay}`;
}

let options;
try {
    options = Options(process.argv.slice(2));
} catch (e) {
    console.error(`serve: ${e.message}\nusage: node serve.mjs --root DIR [--host ADDR] [--port N] [--relay ws://HOST:PORT]`);
    process.exit(2);
}
const root = resolve(options.root);
// The relay's port when it listens on every address (its policy is then made per request).
const wildcardRelay = (/^ws:\/\/(?:0\.0\.0\.0|\[::\]):([0-9]+)$/.exec(options.relay) || [])[1] || "";
const gzipped = new Map(); // path -> {mtime, body}
// A name that carries its content's hash (tools/web/stage.mjs): the same name is always the
// same bytes.
const HashedName = /\.[0-9a-f]{10}\.[a-z]+$/;

// The encodings the browser takes, from Accept-Encoding ("br;q=0" refuses brotli).
function Accepted(header) {
    const taken = new Set();
    for (const part of (header || "").split(",")) {
        const [name, ...params] = part.trim().toLowerCase().split(";");
        const q = params.map((p) => p.trim()).find((p) => p.startsWith("q="));
        if (name && !(q && Number(q.slice(2)) === 0)) {
            taken.add(name);
        }
    }
    return taken;
}

// One answer for a file: the staged packed copy the browser takes, else gzip made here for a
// compressible file, else the file itself.
async function Representation(file, info, ext, accepted) {
    if (Compressible.has(ext)) {
        for (const [encoding, suffix] of [["br", ".br"], ["gzip", ".gz"]]) {
            if (!accepted.has(encoding)) {
                continue;
            }
            const packed = await stat(file + suffix).catch(() => null);
            if (packed && packed.isFile() && packed.mtimeMs >= info.mtimeMs) {
                return { encoding, path: file + suffix, size: packed.size };
            }
        }
        if (accepted.has("gzip")) {
            let hit = gzipped.get(file);
            if (!hit || hit.mtime !== info.mtimeMs) {
                hit = { mtime: info.mtimeMs, body: gzipSync(await readFile(file), { level: 6 }) };
                gzipped.set(file, hit);
            }
            return { encoding: "gzip", body: hit.body, size: hit.body.length };
        }
    }
    return { encoding: "identity", path: file, size: info.size };
}

async function PageWithRelay(file, relay) {
    const page = (await readFile(file)).toString();
    return Buffer.from(page.split(PagePolicy + ";").join(relay ? `${PagePolicy} ${relay};` : `${PagePolicy};`));
}

async function Respond(request, response) {
    const relay = RelayFor(request);
    const headers = {
        "Content-Security-Policy": PolicyFor(relay),
        "X-Content-Type-Options": "nosniff",
        "Referrer-Policy": "no-referrer",
        "Cache-Control": "no-cache",
    };
    if (request.method !== "GET" && request.method !== "HEAD") {
        response.writeHead(405, { ...headers, Allow: "GET, HEAD" }).end();
        return;
    }
    let path;
    try {
        path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    } catch {
        response.writeHead(400, headers).end("bad address\n");
        return;
    }
    let file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) {
        response.writeHead(404, headers).end("not found\n");
        return;
    }
    let info = await stat(file).catch(() => null);
    if (info && info.isDirectory()) {
        file = join(file, "index.html");
        info = await stat(file).catch(() => null);
    }
    if (!info || !info.isFile()) {
        response.writeHead(404, { ...headers, "Content-Type": "text/plain; charset=utf-8" }).end("not found\n");
        return;
    }
    const ext = extname(file).toLowerCase();
    headers["Content-Type"] = Types[ext] || "application/octet-stream";
    if (HashedName.test(file)) {
        headers["Cache-Control"] = "public, max-age=31536000, immutable";
    }
    // The page carries the policy too (for hosts that send no headers): with a relay, the page
    // is sent with the relay in it, as it is (its staged copies do not have it).
    const withRelay = options.relay && ext === ".html";
    const chosen = withRelay
        ? { encoding: "identity", body: await PageWithRelay(file, relay), size: 0 }
        : await Representation(file, info, ext, Accepted(request.headers["accept-encoding"]));
    if (Compressible.has(ext)) {
        headers["Vary"] = "Accept-Encoding";
    }
    if (chosen.encoding !== "identity") {
        headers["Content-Encoding"] = chosen.encoding;
    }
    // Each encoding is its own representation with its own tag.
    // A page that names a relay is another page for each relay it names.
    const relayTag = withRelay ? `-relay-${Buffer.from(relay).toString("base64url")}` : "";
    const tag = `"${Math.floor(info.mtimeMs).toString(36)}-${info.size.toString(36)}-${chosen.encoding}${relayTag}"`;
    const modified = new Date(Math.floor(info.mtimeMs / 1000) * 1000);
    headers["ETag"] = tag;
    headers["Last-Modified"] = modified.toUTCString();
    const ifNoneMatch = request.headers["if-none-match"];
    const ifModifiedSince = Date.parse(request.headers["if-modified-since"] || "");
    const fresh = ifNoneMatch !== undefined
        ? ifNoneMatch.split(",").some((t) => t.trim().replace(/^W\//, "") === tag || t.trim() === "*")
        : Number.isFinite(ifModifiedSince) && modified.getTime() <= ifModifiedSince;
    if (fresh) {
        // Only what describes the stored copy: no body, so nothing about one.
        delete headers["Content-Type"];
        delete headers["Content-Encoding"];
        response.writeHead(304, headers).end();
        return;
    }
    const body = chosen.body || (await readFile(chosen.path));
    headers["Content-Length"] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === "HEAD" ? undefined : body);
}

const server = createServer((request, response) => {
    Respond(request, response).catch((e) => {
        console.error(`serve: ${request.url}: ${e.message}`);
        if (!response.headersSent) {
            response.writeHead(500).end();
        }
    });
});
server.on("error", (e) => {
    console.error(
        e.code === "EADDRINUSE"
            ? `serve: ${options.host}:${options.port} is taken; pick another port with --port`
            : `serve: ${e.message}`
    );
    process.exit(1);
});
server.listen(options.port, options.host, () => {
    const { port } = server.address();
    const shown = options.host.includes(":") ? `[${options.host}]` : options.host;
    console.log(`serving http://${shown}:${port}/`);
    if (options.host === "0.0.0.0" || options.host === "::") {
        for (const list of Object.values(networkInterfaces())) {
            for (const a of list || []) {
                if (!a.internal && a.family === "IPv4") {
                    console.log(`  on the network: http://${a.address}:${port}/`);
                }
            }
        }
    }
});
for (const signal of ["SIGINT", "SIGTERM"]) {
    process.on(signal, () => server.close(() => process.exit(0)));
}
