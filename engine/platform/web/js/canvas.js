// Drawing on the canvas with Canvas 2D: one frame of the draw list (the packed words of
// draw_words.hpp, read by their names), texts in the runs the engine laid out (with widths
// measured here) rasterised into cached bitmaps, glyphs and emoji scaled to their box, shapes
// with their fill cuts, clips. Canvas 2D is smaller than a WebGL renderer (no shaders, no
// tessellation: the browser fills paths with anti-aliasing) and fast enough for the few
// hundred shapes a frame of this game draws.
mergeInto(LibraryManager.library, {
    flinch_web_canvas_init__deps: ["$DrawWord", "$DrawFlag", "$DrawShape", "$DrawFillMethod",
                                   "$DrawTextRunWord", "$DrawKind"],
    flinch_web_canvas_init: function() {
        var F = Module["flinch"];
        var W = DrawWord;
        var canvas = F.canvas;
        F.ctx = canvas.getContext("2d", {alpha: false});
        F.measure = document.createElement("canvas").getContext("2d");
        F.cache = new Map();
        F.cachePixels = 0;
        F.metricCache = {};
        F.family = "\"DejaVu Sans\", Roboto, \"Segoe UI\", \"Helvetica Neue\", Arial, sans-serif";

        // The canvas backing store follows the element's size times the device pixel ratio,
        // measured once and again only after the window or the viewport says it changed (a
        // measure may have to lay the page out first).
        var sized = 0;
        F.size = function() {
            if (sized) {
                return sized;
            }
            var d = window.devicePixelRatio || 1;
            var r = canvas.getBoundingClientRect();
            var w = Math.max(1, Math.round(r.width * d));
            var h = Math.max(1, Math.round(r.height * d));
            if (canvas.width !== w || canvas.height !== h) {
                canvas.width = w;
                canvas.height = h;
            }
            sized = w + h * 65536;
            return sized;
        };
        var resized = function() {
            sized = 0;
            _flinch_web_redraw();
        };
        window.addEventListener("resize", resized);
        window.addEventListener("orientationchange", resized);
        if (window.visualViewport) {
            window.visualViewport.addEventListener("resize", resized);
        }
        // A new pixel ratio (a zoom, another screen) may come without a resize.
        var ratio = function() {
            var q = window.matchMedia && window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
            if (q && q.addEventListener) {
                q.addEventListener("change", function() {
                    resized();
                    ratio();
                }, {once: true});
            }
        };
        ratio();

        var clamp = function(v) {
            return v > 0 ? (v < 1 ? v : 1) : 0;
        };
        F.rgba = function(r, g, b, a) {
            return "rgba(" + Math.round(clamp(r) * 255) + "," + Math.round(clamp(g) * 255) + "," +
                   Math.round(clamp(b) * 255) + "," + clamp(a) + ")";
        };
        // Sizes up to 64 px exactly, above that in 4% steps: a growing text opens a handful of
        // bitmaps rather than one a frame.
        F.bucket = function(px) {
            if (!(px >= 1)) {
                return 1;
            }
            if (px <= 64) {
                return Math.round(px);
            }
            var steps = Math.round(Math.log(px / 64) / Math.log(1.04));
            return Math.min(Math.round(64 * Math.pow(1.04, steps)), 512);
        };
        F.font = function(bold, italic, px) {
            return (italic ? "italic " : "") + (bold ? "bold " : "") + px + "px " + F.family;
        };
        // Ascent and descent of a face, per pixel of size.
        F.metrics = function(bold, italic) {
            var k = (bold ? "b" : "") + (italic ? "i" : "");
            var m = F.metricCache[k];
            if (!m) {
                F.measure.font = F.font(bold, italic, 100);
                var t = F.measure.measureText("Hg");
                var a = t.fontBoundingBoxAscent;
                var d = t.fontBoundingBoxDescent;
                m = {a: (a > 0 ? a : 93) / 100, d: (d > 0 ? d : 24) / 100};
                F.metricCache[k] = m;
            }
            return m;
        };
        // Rich text as the engine reads it for its layout (engine/render/rich_text.hpp), for the
        // page's tests to look at. Styles: {b, i, c (colour or null: the command's), s (size in
        // local units)}.
        F.rich = function(text, base) {
            var bytes = lengthBytesUTF8(text);
            var at = _flinch_web_rich_buffer(bytes);
            stringToUTF8(text, at, bytes + 1);
            var p = _flinch_web_rich(at, base.b ? 1 : 0, base.i ? 1 : 0, base.s) >> 2;
            var f = HEAPF32, count = f[p], joined = HEAPU32[p + 1];
            var spans = [];
            for (var k = 0; k < count; ++k) {
                var w = p + 2 + 10 * k;
                spans.push({t: F.str(joined + f[w], f[w + 1]),
                            st: {b: f[w + 2] !== 0, i: f[w + 3] !== 0,
                                 c: f[w + 4] !== 0 ? [f[w + 5], f[w + 6], f[w + 7], f[w + 8]] : null,
                                 s: f[w + 9]}});
            }
            return spans;
        };

        // Bitmaps are kept by everything that shapes them, least recently used go first.
        F.cached = function(key, make) {
            var e = F.cache.get(key);
            if (e) {
                F.cache.delete(key);
                F.cache.set(key, e);
                return e;
            }
            e = make();
            F.cache.set(key, e);
            F.cachePixels += e.c.width * e.c.height;
            while (F.cache.size > 1 && (F.cache.size > 400 || F.cachePixels > 24000000)) {
                var oldest = F.cache.keys().next().value;
                var victim = F.cache.get(oldest);
                F.cachePixels -= victim.c.width * victim.c.height;
                F.cache.delete(oldest);
            }
            return e;
        };
        // Work to do once the frame being drawn is on the screen, one task each, the same work
        // asked for twice done once.
        F.pending = new Map();
        F.later = function(key, work) {
            if (F.pending.has(key)) {
                return;
            }
            F.pending.set(key, work);
            if (F.pending.size === 1) {
                var next = function() {
                    var first = F.pending.keys().next();
                    if (first.done) {
                        return;
                    }
                    var todo = F.pending.get(first.value);
                    F.pending.delete(first.value);
                    todo();
                    if (F.pending.size) {
                        setTimeout(next, 0);
                    }
                };
                setTimeout(next, 0);
            }
        };
        F.bitmap = function(w, h) {
            var c = document.createElement("canvas");
            c.width = Math.max(1, Math.min(4096, Math.ceil(w)));
            c.height = Math.max(1, Math.min(4096, Math.ceil(h)));
            return c;
        };

        // A text's bitmap, laid out and rasterised the first time it is asked for (null when
        // it shows nothing); its x, y, w, h are where it goes in the command's local box.
        F.textBitmap = function(f, u, o) {
            var text = F.str(u[o + W.Text], u[o + W.TextBytes]);
            var alpha = f[o + W.Alpha];
            var fontSize = f[o + W.FontSize];
            var C = f[o + W.MatrixC], D = f[o + W.MatrixD];
            var pixelsPerLocal = Math.sqrt(C * C + D * D);
            if (!text || !(alpha > 0) || !(fontSize > 0) || !(pixelsPerLocal > 0)) {
                return null;
            }
            var basePx = F.bucket(fontSize * pixelsPerLocal);
            var scale = basePx / fontSize;
            var w = f[o + W.Width], h = f[o + W.Height], flags = f[o + W.Flags];
            var rgb = F.rgba(f[o + W.Red], f[o + W.Green], f[o + W.Blue], 1);
            var hAlign = f[o + W.HAlign], vAlign = f[o + W.VAlign];
            var key = "t" + basePx + "," + fontSize + "," + w + "," + h + "," + hAlign + vAlign + flags +
                      rgb + "|" + text.length + "|" + text;
            // The engine laid the text out (engine/render/text_layout.hpp) with widths it asked
            // of flinch_web_text_width: the runs stand at their baselines in local units.
            var e = F.cached(key, function() {
                var R = DrawTextRunWord;
                var first = f[o + W.RunStart], count = f[o + W.RunCount];
                var pad = fontSize * 0.3;
                var b = {x0: f[o + W.TextLeft], y0: f[o + W.TextTop],
                         x1: f[o + W.TextRight], y1: f[o + W.TextBottom]};
                var rs = Math.min(scale, 4000 / (b.x1 - b.x0 + 2 * pad),
                                  4000 / (b.y1 - b.y0 + 2 * pad));
                var c = F.bitmap((b.x1 - b.x0 + 2 * pad) * rs, (b.y1 - b.y0 + 2 * pad) * rs);
                var g = c.getContext("2d");
                for (var k = 0; k < count; ++k) {
                    var r = F.runs + (first + k) * R.Count;
                    var runFlags = f[r + R.Flags];
                    g.font = F.font((runFlags & DrawFlag.Bold) !== 0, (runFlags & DrawFlag.Italic) !== 0,
                                    f[r + R.Size] * rs);
                    g.fillStyle = (runFlags & DrawFlag.OwnColor) !== 0 ?
                        F.rgba(f[r + R.Red], f[r + R.Green], f[r + R.Blue], f[r + R.Alpha]) : rgb;
                    g.fillText(F.str(u[r + R.Text], u[r + R.TextBytes]), (f[r + R.X] - b.x0 + pad) * rs,
                               (f[r + R.Baseline] - b.y0 + pad) * rs);
                }
                return {c: c, x: b.x0 - pad, y: b.y0 - pad, w: c.width / rs, h: c.height / rs};
            });
            return e;
        };
        F.text = function(f, u, o, e) {
            e = e || F.textBitmap(f, u, o);
            if (!e) {
                return;
            }
            var ctx = F.ctx;
            ctx.setTransform(f[o + W.MatrixA], f[o + W.MatrixB], f[o + W.MatrixC], f[o + W.MatrixD],
                             f[o + W.MatrixE], f[o + W.MatrixF]);
            ctx.globalAlpha = Math.min(1, f[o + W.Alpha]);
            ctx.drawImage(e.c, e.x, e.y, e.w, e.h);
            ctx.globalAlpha = 1;
        };

        // A glyph's width per pixel of size, measured once (setting a font and measuring cost
        // more than the drawing).
        F.glyphWidths = new Map();
        F.glyphWidth = function(text, bold, italic) {
            var key = (bold ? "b" : "") + (italic ? "i" : "") + "|" + text;
            var width = F.glyphWidths.get(key);
            if (width === undefined) {
                if (F.glyphWidths.size >= 2000) {
                    F.glyphWidths.clear();
                }
                F.measure.font = F.font(bold, italic, 100);
                width = F.measure.measureText(text).width / 100;
                F.glyphWidths.set(key, width);
            }
            return width;
        };

        // One glyph or emoji scaled to fit its box, centred; tinted by multiplying, so a white
        // command leaves an emoji's own colours alone.
        F.glyph = function(f, u, o) {
            var text = F.str(u[o + W.Text], u[o + W.TextBytes]);
            var alpha = f[o + W.Alpha];
            var A = f[o + W.MatrixA], B = f[o + W.MatrixB];
            var C = f[o + W.MatrixC], D = f[o + W.MatrixD];
            var E = f[o + W.MatrixE], G = f[o + W.MatrixF];
            var w = f[o + W.Width], h = f[o + W.Height];
            var boxW = w * Math.sqrt(A * A + B * B), boxH = h * Math.sqrt(C * C + D * D);
            if (!text || !(alpha > 0) || !(boxW >= 0.5) || !(boxH >= 0.5)) {
                return;
            }
            var flags = f[o + W.Flags];
            var r = f[o + W.Red], g = f[o + W.Green], b = f[o + W.Blue];
            // A glyph wholly outside the clip (one waiting off the screen to fly in) is not
            // drawn, and the frame does not stop to measure or rasterise it: that is done in a
            // task right after the frame is on the screen, before the glyph comes in.
            var clip = F.clip;
            if (clip) {
                var xs = [E, A * w + E, A * w + C * h + E, C * h + E];
                var ys = [G, B * w + G, B * w + D * h + G, D * h + G];
                if (Math.max.apply(null, xs) <= clip[0] || Math.min.apply(null, xs) >= clip[2] ||
                    Math.max.apply(null, ys) <= clip[1] || Math.min.apply(null, ys) >= clip[3]) {
                    F.later([text, flags, boxW, boxH, r, g, b].join("|"), function() {
                        F.glyphBitmap(text, flags, boxW, boxH, r, g, b);
                    });
                    return;
                }
            }
            var e = F.glyphBitmap(text, flags, boxW, boxH, r, g, b);
            if (!e) {
                return;
            }
            var k = Math.min(w / e.c.width, h / e.c.height);
            var dw = e.c.width * k, dh = e.c.height * k;
            var ctx = F.ctx;
            ctx.setTransform(A, B, C, D, E, G);
            ctx.globalAlpha = Math.min(1, alpha);
            ctx.drawImage(e.c, (w - dw) / 2, (h - dh) / 2, dw, dh);
            ctx.globalAlpha = 1;
        };
        // The cached bitmap of a glyph for a box of boxW x boxH pixels; null when it has no width.
        F.glyphBitmap = function(text, flags, boxW, boxH, r, g, b) {
            var bold = (flags & DrawFlag.Bold) !== 0, italic = (flags & DrawFlag.Italic) !== 0;
            var m = F.metrics(bold, italic);
            var natural = F.glyphWidth(text, bold, italic);
            if (!(natural > 0)) {
                return null;
            }
            var px = F.bucket(Math.min(boxW / natural, boxH / (m.a + m.d)));
            var white = r >= 1 && g >= 1 && b >= 1;
            var tint = F.rgba(r, g, b, 1);
            var key = "g" + px + "," + flags + (white ? "" : tint) + "|" + text.length + "|" + text;
            return F.cached(key, function() {
                var font = F.font(bold, italic, px);
                F.measure.font = font;
                var c = F.bitmap(F.measure.measureText(text).width, (m.a + m.d) * px);
                var x = c.getContext("2d");
                x.font = font;
                x.fillStyle = "#fff";
                x.fillText(text, 0, m.a * px);
                if (!white) {
                    x.globalCompositeOperation = "multiply";
                    x.fillStyle = tint;
                    x.fillRect(0, 0, c.width, c.height);
                    x.globalCompositeOperation = "destination-in";
                    x.fillText(text, 0, m.a * px);
                }
                return {c: c};
            });
        };

        var PI = Math.PI;
        // The fill amount cuts the shape: horizontal keeps a band from the left (right from the
        // end), vertical from the bottom (top from the end), radial a pie from 12 o'clock
        // clockwise (anticlockwise from the end), measured in the box's normalised space so
        // that a quarter is one quadrant of any box.
        F.cut = function(ctx, fill, amount, fromEnd, w, h) {
            var big = 10 * (Math.abs(w) + Math.abs(h)) + 1000;
            if (fill === DrawFillMethod.Horizontal) {
                if (fromEnd) {
                    ctx.rect(w * (1 - amount), -big, big, 2 * big);
                } else {
                    ctx.rect(-big, -big, big + w * amount, 2 * big);
                }
            } else if (fill === DrawFillMethod.Vertical) {
                if (fromEnd) {
                    ctx.rect(-big, -big, 2 * big, big + h * amount);
                } else {
                    ctx.rect(-big, h * (1 - amount), 2 * big, big);
                }
            } else {
                var turn = fromEnd ? -1 : 1, sweep = amount * 360, far = 1000;
                ctx.moveTo(w / 2, h / 2);
                for (var deg = 0;; deg += 15) {
                    var rad = Math.min(deg, sweep) * PI / 180;
                    ctx.lineTo(w / 2 + turn * Math.sin(rad) * w / 2 * far,
                               h / 2 - Math.cos(rad) * h / 2 * far);
                    if (deg >= sweep) {
                        break;
                    }
                }
                ctx.closePath();
            }
        };
        F.shape = function(f, o, points, pointCount) {
            var alpha = f[o + W.Alpha];
            var fill = f[o + W.Fill];
            var amount = f[o + W.FillAmount];
            amount = amount > 0 ? (amount < 1 ? amount : 1) : 0;
            if (!(alpha > 0) || (fill && amount <= 0)) {
                return;
            }
            var ctx = F.ctx;
            var w = f[o + W.Width], h = f[o + W.Height], shape = f[o + W.Shape];
            ctx.setTransform(f[o + W.MatrixA], f[o + W.MatrixB], f[o + W.MatrixC], f[o + W.MatrixD],
                             f[o + W.MatrixE], f[o + W.MatrixF]);
            var cut = fill && amount < 1;
            if (cut) {
                ctx.save();
                ctx.beginPath();
                F.cut(ctx, fill, amount, (f[o + W.Flags] & DrawFlag.FillFromEnd) !== 0, w, h);
                ctx.clip();
            }
            ctx.beginPath();
            if (shape === DrawShape.RoundedRect) {
                var r = Math.min(f[o + W.Radius], w / 2, h / 2);
                if (r > 0) {
                    ctx.moveTo(r, 0);
                    ctx.arc(w - r, r, r, -PI / 2, 0);
                    ctx.arc(w - r, h - r, r, 0, PI / 2);
                    ctx.arc(r, h - r, r, PI / 2, PI);
                    ctx.arc(r, r, r, PI, PI * 1.5);
                    ctx.closePath();
                } else {
                    ctx.rect(0, 0, w, h);
                }
            } else if (shape === DrawShape.Circle) {
                if (w > 0 && h > 0) {
                    ctx.ellipse(w / 2, h / 2, w / 2, h / 2, 0, 0, 2 * PI);
                }
            } else if (shape === DrawShape.Polygon) {
                var start = f[o + W.PolyStart], count = f[o + W.PolyCount];
                if (start + count > pointCount) {
                    F.warn("draw: a polygon refers to points " + start + ".." + (start + count) +
                           " but the list has only " + pointCount + "; skipped");
                    count = 0;
                }
                for (var k = 0; k < count; ++k) {
                    ctx.lineTo(f[points + 2 * (start + k)], f[points + 2 * (start + k) + 1]);
                }
                ctx.closePath();
            } else {
                ctx.rect(0, 0, w, h);
            }
            ctx.fillStyle = F.rgba(f[o + W.Red], f[o + W.Green], f[o + W.Blue], alpha);
            ctx.fill();
            if (cut) {
                ctx.restore();
            }
        };

        // What the canvas shows (F.shown): per command its fingerprint, mixed with the clip it
        // is drawn in, and the canvas pixels it may paint, [x0, y0, x1, y1) (0 wide: none);
        // the canvas size, clear colour and area. The frame before is kept for the next one.
        F.frameRecord = function(count) {
            var n = Math.max(64, count * 2);
            return {hashLow: new Uint32Array(n), hashHigh: new Uint32Array(n), box: new Int32Array(4 * n),
                    age: new Uint32Array(n)};
        };
        F.shown = null;
        F.spare = null;
        F.bitmaps = [];
        F.damage = [];
        // Set to paint the next frame whole (the browser tests compare the two ways).
        F.repaintAll = false;
        // What the frames drew: counts of frames left as they were, repainted in part and
        // whole; the pixels and the commands repainted.
        F.stats = {frames: 0, unchanged: 0, partial: 0, whole: 0, pixels: 0, commands: 0, layers: 0};
        // The settled layer (see flinch_web_draw): its canvas, how many commands it holds (0:
        // none), the frames since it was made, and the canvas size, clear colour and area then.
        // A command belongs in it once it has stood unchanged for `settleFrames`.
        F.layer = {c: null, g: null, count: 0, frames: 0};
        F.settleFrames = 30;
        canvas.addEventListener("contextrestored", function() {
            F.shown = null;
            _flinch_web_redraw();
        });

        // A screen clip: the command's box on the canvas in whole pixels, within `outer`.
        F.clipRect = function(f, o, outer) {
            var A = f[o + W.MatrixA], B = f[o + W.MatrixB];
            var C = f[o + W.MatrixC], D = f[o + W.MatrixD];
            var E = f[o + W.MatrixE], G = f[o + W.MatrixF];
            var w = f[o + W.Width], h = f[o + W.Height];
            var xs = [E, A * w + E, A * w + C * h + E, C * h + E];
            var ys = [G, B * w + G, B * w + D * h + G, D * h + G];
            return [Math.max(Math.floor(Math.min.apply(null, xs)), outer[0]),
                    Math.max(Math.floor(Math.min.apply(null, ys)), outer[1]),
                    Math.min(Math.ceil(Math.max.apply(null, xs)), outer[2]),
                    Math.min(Math.ceil(Math.max.apply(null, ys)), outer[3])];
        };
        F.rectKey = function(c) {
            var k = Math.imul(c[0] + 0x9e3779b9, 0x85ebca6b) ^ Math.imul(c[1] + 0x7f4a7c15, 0xc2b2ae35);
            k = Math.imul(k ^ (k >>> 15), 0x27d4eb2f) ^ Math.imul(c[2] + 0x165667b1, 0x9e3779b1);
            k = Math.imul(k ^ (k >>> 13), 0x85ebca6b) ^ Math.imul(c[3] + 0x61c88647, 0xc2b2ae35);
            return (k ^ (k >>> 16)) >>> 0;
        };
        // The canvas pixels that the local rectangle (lx0, ly0)-(lx1, ly1) of a command covers,
        // widened by two for smoothing and anti-aliasing and cut to its clip, into out[at..].
        // A transform that is not a number covers the whole clip.
        F.bounds = function(f, o, lx0, ly0, lx1, ly1, clip, out, at) {
            var A = f[o + W.MatrixA], B = f[o + W.MatrixB];
            var C = f[o + W.MatrixC], D = f[o + W.MatrixD];
            var E = f[o + W.MatrixE], G = f[o + W.MatrixF];
            var ax0 = A * lx0, ax1 = A * lx1, cy0 = C * ly0, cy1 = C * ly1;
            var bx0 = B * lx0, bx1 = B * lx1, dy0 = D * ly0, dy1 = D * ly1;
            var minX = E + Math.min(ax0, ax1) + Math.min(cy0, cy1);
            var maxX = E + Math.max(ax0, ax1) + Math.max(cy0, cy1);
            var minY = G + Math.min(bx0, bx1) + Math.min(dy0, dy1);
            var maxY = G + Math.max(bx0, bx1) + Math.max(dy0, dy1);
            F.clipped(minX, minY, maxX, maxY, clip, out, at);
        };
        F.polygonBounds = function(f, o, pts, pointCount, clip, out, at) {
            var start = f[o + W.PolyStart], n = f[o + W.PolyCount];
            if (!(n > 0) || start + n > pointCount) {
                out[at] = out[at + 2] = 0;
                return;
            }
            var A = f[o + W.MatrixA], B = f[o + W.MatrixB];
            var C = f[o + W.MatrixC], D = f[o + W.MatrixD];
            var E = f[o + W.MatrixE], G = f[o + W.MatrixF];
            var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
            for (var k = 0; k < n; ++k) {
                var px = f[pts + 2 * (start + k)], py = f[pts + 2 * (start + k) + 1];
                var x = A * px + C * py + E, y = B * px + D * py + G;
                minX = Math.min(minX, x);
                maxX = Math.max(maxX, x);
                minY = Math.min(minY, y);
                maxY = Math.max(maxY, y);
            }
            F.clipped(minX, minY, maxX, maxY, clip, out, at);
        };
        F.clipped = function(minX, minY, maxX, maxY, clip, out, at) {
            var known = minX <= maxX && minY <= maxY;
            var cx0 = known ? Math.max(Math.floor(minX) - 2, clip[0]) : clip[0];
            var cy0 = known ? Math.max(Math.floor(minY) - 2, clip[1]) : clip[1];
            var cx1 = known ? Math.min(Math.ceil(maxX) + 2, clip[2]) : clip[2];
            var cy1 = known ? Math.min(Math.ceil(maxY) + 2, clip[3]) : clip[3];
            if (cx1 <= cx0 || cy1 <= cy0) {
                out[at] = out[at + 2] = 0;
                return;
            }
            out[at] = cx0;
            out[at + 1] = cy0;
            out[at + 2] = cx1;
            out[at + 3] = cy1;
        };
        // Adds a box to the damage: boxes that touch or nearly touch are joined (one part
        // repainted costs less than two that meet); past a dozen apart, all of it is one box.
        F.damaged = function(b, at) {
            if (b[at + 2] <= b[at]) {
                return;
            }
            var d = [b[at], b[at + 1], b[at + 2], b[at + 3]];
            var list = F.damage, near = 8;
            for (var k = 0; k < list.length; ++k) {
                var e = list[k];
                if (d[0] <= e[2] + near && e[0] <= d[2] + near && d[1] <= e[3] + near && e[1] <= d[3] + near) {
                    d = [Math.min(d[0], e[0]), Math.min(d[1], e[1]), Math.max(d[2], e[2]), Math.max(d[3], e[3])];
                    list.splice(k, 1);
                    k = -1;
                }
            }
            list.push(d);
            if (list.length > 12) {
                var all = list.reduce(function(s, e) {
                    return [Math.min(s[0], e[0]), Math.min(s[1], e[1]), Math.max(s[2], e[2]), Math.max(s[3], e[3])];
                });
                list.length = 0;
                list.push(all);
            }
        };
        // The one walk over a frame's commands [first, end), for recording what each paints
        // and for painting: it keeps the clip stack (axis-aligned screen rectangles, each
        // within the one outside it, the list's area at the bottom) and tells the visitor
        // `v`: each(i, o, kind, depth) for every command first, then push(c, i) or pop(top, i, depth)
        // for a clip that opens or closes, else draw(kind, f, u, o, clip, i). o is the
        // command's first word in HEAPF32 and HEAPU32, read afresh for each command (reading
        // rich text may grow the module's memory, which gives it new views).
        F.walk = function(words, first, end, area, v) {
            var clips = [area];
            for (var i = first; i < end; ++i) {
                var f = HEAPF32, u = HEAPU32;
                var o = (words >> 2) + i * W.Count;
                var kind = f[o + W.Kind];
                if (v.each) {
                    v.each(i, o, kind, clips.length);
                }
                if (kind === DrawKind.PushClip) {
                    var c = F.clipRect(f, o, clips[clips.length - 1]);
                    clips.push(c);
                    v.push(c, i);
                } else if (kind === DrawKind.PopClip) {
                    if (clips.length <= 1) {
                        F.warn("draw: PopClip without a matching PushClip; ignored");
                    } else {
                        clips.pop();
                        v.pop(clips[clips.length - 1], i, clips.length);
                    }
                } else {
                    v.draw(kind, f, u, o, clips[clips.length - 1], i);
                }
            }
            return clips.length;
        };
        // The canvas's pixels at (x, y), w x h, as RGBA rows from the top (the browser tests
        // compare pictures with it).
        F.pixels = function(x, y, w, h) {
            return F.ctx.getImageData(x, y, w, h).data;
        };
    },

    // One frame. The canvas keeps its last picture, so a frame repaints only where it differs
    // from the one before: each command comes with its fingerprint, and a command that is not
    // the one at the same place in the last list (or that is clipped elsewhere) damages the
    // pixels it paints now and the ones it painted then. Inside the damage the frame is drawn as a whole one
    // would be: black, the list's screen area (the reference screen and the margins it was
    // built for) in the clear colour, then every command that reaches it, in order. A pixel
    // outside it is painted by the same commands in the same order as before, so it keeps its
    // colour. A new canvas size, clear colour or area repaints everything. Clips are
    // axis-aligned rectangles on screen, each within the one outside it.
    flinch_web_draw__deps: ["$DrawWord", "$DrawKind", "$DrawShape"],
    flinch_web_draw: function(words, count, points, pointCount, r, g, b, scale, ox, oy, area) {
        var F = Module["flinch"];
        var W = DrawWord, K = DrawKind;
        var ctx = F.ctx;
        var width = F.canvas.width, height = F.canvas.height;
        var a = area >> 2;
        var x0 = Math.max(0, Math.round(ox + HEAPF32[a] * scale));
        var y0 = Math.max(0, Math.round(oy + HEAPF32[a + 1] * scale));
        var x1 = Math.min(width, Math.round(ox + HEAPF32[a + 2] * scale));
        var y1 = Math.min(height, Math.round(oy + HEAPF32[a + 3] * scale));
        F.stats.frames += 1;
        var clear = F.rgba(r, g, b, 1);
        var last = F.shown;
        var fresh = !last || last.width !== width || last.height !== height || last.clear !== clear ||
                    last.x0 !== x0 || last.y0 !== y0 || last.x1 !== x1 || last.y1 !== y1;
        var whole = fresh || F.repaintAll;
        var now = F.spare && F.spare.hashLow.length >= count ? F.spare : F.frameRecord(count);
        F.spare = last;
        F.shown = now;
        now.width = width;
        now.height = height;
        now.clear = clear;
        now.x0 = x0;
        now.y0 = y0;
        now.x1 = x1;
        now.y1 = y1;
        now.count = count;

        // Where each command paints and what it is, beside what stood at its place last time.
        var pts = points >> 2;
        var box = now.box, bitmaps = F.bitmaps;
        var clipKey = 0;
        var damage = F.damage;
        damage.length = 0;
        var lastCount = fresh ? 0 : last.count;
        // The settled layer may reach up to the first command that changed a short while ago
        // and stands outside every clip.
        var changed = count, settled = 0, young = false;
        var same = false;
        var depth = F.walk(words, 0, count, [x0, y0, x1, y1], {
            each: function(i, o, kind, depth) {
                var low = (HEAPU32[o + W.HashLow] ^ clipKey) >>> 0, high = HEAPU32[o + W.HashHigh];
                now.hashLow[i] = low;
                now.hashHigh[i] = high;
                same = i < lastCount && last.hashLow[i] === low && last.hashHigh[i] === high;
                now.age[i] = same ? Math.min(last.age[i] + 1, 1e6) : 0;
                if (!same && changed === count) {
                    changed = i;
                }
                if (!young && depth === 1) {
                    settled = i;
                }
                young = young || now.age[i] < F.settleFrames;
                if (kind === K.PushClip || kind === K.PopClip) {
                    box[4 * i] = box[4 * i + 2] = 0;
                }
            },
            push: function(c) {
                clipKey = F.rectKey(c);
            },
            pop: function(top, i, depth) {
                clipKey = depth > 1 ? F.rectKey(top) : 0;
            },
            draw: function(kind, f, u, o, clip, i) {
                var q = 4 * i;
                if (same) {
                    box[q] = last.box[q];
                    box[q + 1] = last.box[q + 1];
                    box[q + 2] = last.box[q + 2];
                    box[q + 3] = last.box[q + 3];
                    return;
                }
                bitmaps[i] = null;
                var shape = f[o + W.Shape];
                if (kind !== K.Text && !(f[o + W.Alpha] > 0)) {
                    box[q] = box[q + 2] = 0; // paints nothing
                } else if (kind === K.Text) {
                    var e = F.textBitmap(f, u, o);
                    f = HEAPF32;
                    bitmaps[i] = e;
                    if (e) {
                        F.bounds(f, o, e.x, e.y, e.x + e.w, e.y + e.h, clip, box, q);
                    } else {
                        box[q] = box[q + 2] = 0;
                    }
                } else if (kind === K.Shape && shape === DrawShape.Polygon) {
                    F.polygonBounds(f, o, pts, pointCount, clip, box, q);
                } else {
                    F.bounds(f, o, 0, 0, f[o + W.Width], f[o + W.Height], clip, box, q);
                }
                if (!whole) {
                    F.damaged(box, q);
                }
            },
        });
        if (!young && depth === 1) {
            settled = count;
        }
        if (!whole) {
            for (var j = 0; j < lastCount; ++j) {
                if (j >= count || last.hashLow[j] !== now.hashLow[j] || last.hashHigh[j] !== now.hashHigh[j]) {
                    F.damaged(last.box, 4 * j);
                }
            }
        }
        if (!whole && !damage.length) {
            F.stats.unchanged += 1;
            bitmaps.length = 0;
            return;
        }

        // Paints commands [first, end) into `g`: the whole canvas (region null) or one part of
        // the damage on its own, under a plain rectangle clip (the browser then fills every shape
        // there as in a whole frame; a clip of several rectangles can take another rasteriser).
        // Below them goes the settled layer's copy (`layered`), else black and the area in the
        // clear colour, as a whole frame starts.
        var paint = function(g, region, first, end, layered) {
            g.setTransform(1, 0, 0, 1, 0, 0);
            g.globalAlpha = 1;
            g.save();
            if (region) {
                var rw = region[2] - region[0], rh = region[3] - region[1];
                g.beginPath();
                g.rect(region[0], region[1], rw, rh);
                g.clip();
                F.stats.pixels += rw * rh;
            }
            if (layered) {
                if (region) {
                    g.drawImage(F.layer.c, region[0], region[1], rw, rh, region[0], region[1], rw, rh);
                } else {
                    g.drawImage(F.layer.c, 0, 0);
                }
            } else {
                g.fillStyle = "#000";
                g.fillRect(0, 0, width, height);
                g.fillStyle = clear;
                g.fillRect(x0, y0, x1 - x0, y1 - y0);
            }
            g.beginPath();
            g.rect(x0, y0, x1 - x0, y1 - y0);
            g.clip();
            var open = F.walk(words, first, end, [x0, y0, x1, y1], {
                push: function(c) {
                    g.save();
                    g.setTransform(1, 0, 0, 1, 0, 0);
                    g.beginPath();
                    g.rect(c[0], c[1], Math.max(0, c[2] - c[0]), Math.max(0, c[3] - c[1]));
                    g.clip();
                },
                pop: function() {
                    g.restore();
                },
                draw: function(kind, f, u, o, top, i) {
                    if (top[2] <= top[0] || top[3] <= top[1]) {
                        return;
                    }
                    var q = 4 * i;
                    if (region && !(box[q] < region[2] && region[0] < box[q + 2] && box[q + 1] < region[3] &&
                                    region[1] < box[q + 3])) {
                        return;
                    }
                    F.stats.commands += 1;
                    F.clip = top;
                    if (kind === K.Shape) {
                        F.shape(f, o, pts, pointCount);
                    } else if (kind === K.Text) {
                        F.text(f, u, o, bitmaps[i]);
                    } else if (kind === K.Glyph) {
                        F.glyph(f, u, o);
                    }
                },
            });
            F.clip = null;
            while (open--) {
                g.restore();
            }
        };

        // The settled layer: the commands from the first up to the first that changed lately,
        // painted whole once into a canvas of their own; a repaint starts from a copy of it
        // and paints only the commands after it. It holds while none of its commands changes.
        var L = F.layer;
        var plain = F.repaintAll;
        F.repaintAll = false;
        if (L.count > 0 && (fresh || L.width !== width || L.height !== height || changed < L.count ||
                            L.count > count)) {
            L.count = 0;
        }
        L.frames += 1;
        var grow = L.count > 0 && settled >= L.count + 4 && L.frames > 2 * F.settleFrames;
        if (!plain && settled >= 4 && (L.count === 0 || grow)) {
            if (!L.c || L.c.width !== width || L.c.height !== height) {
                L.c = F.bitmap(width, height);
                L.g = L.c.getContext("2d", {alpha: false});
            }
            F.ctx = L.g;
            paint(L.g, null, 0, settled, false);
            F.ctx = ctx;
            L.count = settled;
            L.frames = 0;
            L.width = width;
            L.height = height;
            L.clear = clear;
            L.x0 = x0;
            L.y0 = y0;
            L.x1 = x1;
            L.y1 = y1;
            F.stats.layers += 1;
        }
        // Painted whole on request: from the first command, as without the layer.
        var from = L.count > 0 && !plain ? L.count : 0;
        if (!whole) {
            var painted = 0;
            damage.forEach(function(d) {
                painted += (d[2] - d[0]) * (d[3] - d[1]);
            });
            // Most of the screen: one plain repaint is cheaper than the clips.
            whole = painted > 0.6 * width * height;
        }
        if (whole) {
            F.stats.whole += 1;
            F.stats.pixels += width * height;
            paint(ctx, null, from, count, from > 0);
        } else {
            F.stats.partial += 1;
            damage.forEach(function(region) {
                paint(ctx, region, from, count, from > 0);
            });
        }
        bitmaps.length = 0;
    },

    flinch_web_canvas_size: function() {
        return Module["flinch"].size();
    },

    // Measuring for the engine's text layout, with the fonts the runs are drawn in.
    flinch_web_text_width: function(text, bytes, bold, italic, px) {
        var F = Module["flinch"];
        F.measure.font = F.font(bold !== 0, italic !== 0, px);
        return F.measure.measureText(F.str(text, bytes)).width;
    },
    flinch_web_font_metrics: function(bold, italic, out) {
        var m = Module["flinch"].metrics(bold !== 0, italic !== 0);
        HEAPF32[out >> 2] = m.a;
        HEAPF32[(out >> 2) + 1] = m.d;
    },
    flinch_web_text_runs: function(words) {
        Module["flinch"].runs = words >> 2;
    },
});
