// Draws Flinch's icon from code: a raised hand in a white disc on the game's yellow, as an
// SVG and as PNGs of any size (signed distances, so every size gets clean anti-aliased edges).
//   node tools/web/make_icons.mjs 192 out.png
//   node tools/web/make_icons.mjs svg out.svg
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

// The design, on a 512 x 512 square. Full bleed, with everything that matters inside the
// central 80% circle, so it also serves as a maskable icon.
const Colours = {
    background: [255, 210, 63],
    disc: [255, 255, 255],
    outline: [27, 35, 64],
    hand: [255, 176, 32],
};
const Disc = { x: 256, y: 256, r: 176 };
const Outline = 11;
const Palm = { x: 184, y: 236, w: 144, h: 136, r: 54 };
// Fingers and thumb as capsules: from (x1, y1) to (x2, y2) with radius r.
const Capsules = [
    { x1: 206, y1: 262, x2: 206, y2: 160, r: 20 },
    { x1: 245, y1: 252, x2: 245, y2: 128, r: 21 },
    { x1: 284, y1: 252, x2: 284, y2: 136, r: 21 },
    { x1: 318, y1: 266, x2: 318, y2: 170, r: 19 },
    { x1: 196, y1: 330, x2: 146, y2: 262, r: 21 },
];

// The gaps between the fingers, drawn over the hand.
const Creases = [
    { x1: 225.5, y1: 146, x2: 225.5, y2: 250, r: 4 },
    { x1: 264.5, y1: 122, x2: 264.5, y2: 244, r: 4 },
    { x1: 301, y1: 150, x2: 301, y2: 252, r: 4 },
];

function RoundedBoxDistance(px, py, b) {
    const hx = b.w / 2 - b.r, hy = b.h / 2 - b.r;
    const qx = Math.abs(px - (b.x + b.w / 2)) - hx, qy = Math.abs(py - (b.y + b.h / 2)) - hy;
    const outside = Math.hypot(Math.max(qx, 0), Math.max(qy, 0));
    return outside + Math.min(Math.max(qx, qy), 0) - b.r;
}

function CapsuleDistance(px, py, c) {
    const dx = c.x2 - c.x1, dy = c.y2 - c.y1;
    const t = Math.max(0, Math.min(1, ((px - c.x1) * dx + (py - c.y1) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(px - (c.x1 + t * dx), py - (c.y1 + t * dy)) - c.r;
}

function HandDistance(px, py) {
    let d = RoundedBoxDistance(px, py, Palm);
    for (const c of Capsules) {
        d = Math.min(d, CapsuleDistance(px, py, c));
    }
    return d;
}

function Svg() {
    const rgb = (c) => `rgb(${c.join(",")})`;
    const shapes = (attrs) =>
        `<rect x="${Palm.x}" y="${Palm.y}" width="${Palm.w}" height="${Palm.h}" rx="${Palm.r}" ${attrs}/>` +
        Capsules.map((c) => `<line x1="${c.x1}" y1="${c.y1}" x2="${c.x2}" y2="${c.y2}" ` +
            `stroke-width="${2 * c.r + (attrs.includes("outline") ? 2 * Outline : 0)}" stroke-linecap="round" ` +
            `stroke="${attrs.includes("outline") ? rgb(Colours.outline) : rgb(Colours.hand)}"/>`).join("");
    return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">` +
        `<rect width="512" height="512" fill="${rgb(Colours.background)}"/>` +
        `<circle cx="${Disc.x}" cy="${Disc.y}" r="${Disc.r}" fill="${rgb(Colours.disc)}"/>` +
        `<g class="outline">${shapes(`class="outline" fill="${rgb(Colours.outline)}" stroke="${rgb(Colours.outline)}" stroke-width="${2 * Outline}"`)}</g>` +
        `<g>${shapes(`fill="${rgb(Colours.hand)}"`)}</g>` +
        Creases.map((c) => `<line x1="${c.x1}" y1="${c.y1}" x2="${c.x2}" y2="${c.y2}" ` +
            `stroke-width="${2 * c.r}" stroke-linecap="round" stroke="${rgb(Colours.outline)}"/>`).join("") +
        `</svg>\n`;
}

function Png(size) {
    const k = 512 / size; // design units per pixel
    // Edge coverage in 16 steps: invisible at icon sizes, and it keeps the colours few enough
    // for a palette image, a third of the size of a full-colour one.
    const cover = (d) => Math.round(Math.max(0, Math.min(1, 0.5 - d / k)) * 16) / 16;
    const palette = new Map(); // "r,g,b" -> index
    const pixels = new Uint32Array(size * size);
    const colours = [];
    for (let y = 0; y < size; ++y) {
        for (let x = 0; x < size; ++x) {
            const px = (x + 0.5) * k, py = (y + 0.5) * k;
            let c = Colours.background.slice();
            const over = (colour, a) => {
                c = c.map((v, i) => v + (colour[i] - v) * a);
            };
            over(Colours.disc, cover(Math.hypot(px - Disc.x, py - Disc.y) - Disc.r));
            const hand = HandDistance(px, py);
            over(Colours.outline, cover(hand - Outline));
            over(Colours.hand, cover(hand));
            for (const crease of Creases) {
                over(Colours.outline, cover(CapsuleDistance(px, py, crease)));
            }
            c = c.map(Math.round);
            const key = c.join(",");
            if (!palette.has(key)) {
                palette.set(key, colours.length);
                colours.push(c);
            }
            pixels[y * size + x] = palette.get(key);
        }
    }
    const indexed = colours.length <= 256;
    const stride = indexed ? size : size * 3;
    const rows = Buffer.alloc(size * (stride + 1));
    for (let y = 0; y < size; ++y) {
        rows[y * (stride + 1)] = 0; // no filter
        for (let x = 0; x < size; ++x) {
            const at = y * (stride + 1) + 1;
            const p = pixels[y * size + x];
            if (indexed) {
                rows[at + x] = p;
            } else {
                rows.set(colours[p], at + x * 3);
            }
        }
    }
    const crcTable = Array.from({ length: 256 }, (_, n) => {
        let v = n;
        for (let i = 0; i < 8; ++i) {
            v = v & 1 ? 0xedb88320 ^ (v >>> 1) : v >>> 1;
        }
        return v >>> 0;
    });
    const crc = (buf) => {
        let v = 0xffffffff;
        for (const b of buf) {
            v = crcTable[(v ^ b) & 0xff] ^ (v >>> 8);
        }
        return (v ^ 0xffffffff) >>> 0;
    };
    const chunk = (type, data) => {
        const head = Buffer.alloc(8);
        head.writeUInt32BE(data.length, 0);
        head.write(type, 4, "ascii");
        const tail = Buffer.alloc(4);
        tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
        return Buffer.concat([head, data, tail]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header[8] = 8; // bits per sample
    header[9] = indexed ? 3 : 2; // palette or RGB
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        ...(indexed ? [chunk("PLTE", Buffer.from(colours.flat()))] : []),
        chunk("IDAT", deflateSync(rows, { level: 9 })),
        chunk("IEND", Buffer.alloc(0)),
    ]);
}

const [what, out] = process.argv.slice(2);
if (!what || !out) {
    console.error("usage: node make_icons.mjs SIZE|svg OUT");
    process.exit(2);
}
if (what === "svg") {
    writeFileSync(out, Svg());
} else {
    const size = Number(what);
    if (!Number.isInteger(size) || size < 16 || size > 2048) {
        console.error(`make_icons: size '${what}' is not a whole number from 16 to 2048`);
        process.exit(2);
    }
    writeFileSync(out, Png(size));
}
