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
        // Where the browser can, the moving groups are painted out of the page and handed over
        // whole as bitmaps: a 2D canvas in the page is copied out again in every frame that
        // changes anything on the screen (a group moved included), a handed-over bitmap only
        // when it is new. (The page's own canvas stays one: handing over a picture that is
        // repainted in part means copying it back whole each time, dearer than the copy.)
        F.handOver = typeof OffscreenCanvas === "function" && typeof ImageBitmapRenderingContext === "function";
        // The page's canvas is copied out the same way while it stands still and something else
        // moves. After `stillAfter` frames in a row that leave it as it was, a copy of its picture
        // is shown in its place (`F.still`, handed over once) and the canvas is made transparent
        // (it still takes the fingers); the first frame that paints it shows it again.
        F.still = null;
        F.frozen = false;
        F.unchangedRun = 0;
        F.stillAfter = 8;
        if (F.handOver) {
            F.still = document.createElement("canvas");
            F.still.setAttribute("aria-hidden", "true");
            F.still.style.cssText = "position:fixed;left:0;top:0;width:100%;height:100%;pointer-events:none;display:none";
            F.stillShow = F.still.getContext("bitmaprenderer");
        }
        F.freeze = function() {
            if (!F.still || F.frozen) {
                return;
            }
            var w = canvas.width, h = canvas.height;
            if (!F.stillCopy || F.stillCopy.width !== w || F.stillCopy.height !== h) {
                F.stillCopy = new OffscreenCanvas(w, h);
                F.stillCopyG = F.stillCopy.getContext("2d", {alpha: false});
            }
            F.stillCopyG.drawImage(canvas, 0, 0);
            F.still.width = w;
            F.still.height = h;
            F.stillShow.transferFromImageBitmap(F.stillCopy.transferToImageBitmap());
            if (F.still.parentNode !== canvas.parentNode || F.still.previousSibling !== canvas) {
                canvas.parentNode.insertBefore(F.still, canvas.nextSibling);
            }
            F.still.style.display = "block";
            canvas.style.opacity = "0";
            F.frozen = true;
            F.stats.frozen += 1;
        };
        F.thaw = function() {
            F.unchangedRun = 0;
            if (F.frozen) {
                canvas.style.opacity = "";
                F.still.style.display = "none";
                F.frozen = false;
            }
        };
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
            // Canvas pixels per CSS pixel, for the groups' canvases laid over it.
            F.css = r.width > 0 ? w / r.width : 1;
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
                             f[o + W.MatrixE] - F.ox, f[o + W.MatrixF] - F.oy);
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
            ctx.setTransform(A, B, C, D, E - F.ox, G - F.oy);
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
                             f[o + W.MatrixE] - F.ox, f[o + W.MatrixF] - F.oy);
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
                    age: new Uint32Array(n), rawLow: new Uint32Array(n), content: new Uint32Array(2 * n),
                    T: new Float32Array(6 * n), reach: new Int32Array(4 * n), depth: new Uint8Array(n),
                    kind: new Uint8Array(n), moved: new Uint16Array(n), member: new Uint8Array(n),
                    rawHigh: new Uint32Array(n), busy: new Uint16Array(n), size: new Float32Array(2 * n),
                    shape: new Uint32Array(2 * n), plain: new Float32Array(n)};
        };
        F.shown = null;
        F.spare = null;
        F.bitmaps = [];
        F.damage = [];
        // Set to paint the next frame whole (the browser tests compare the two ways).
        F.repaintAll = false;
        // What the frames drew: counts of frames left as they were, repainted in part and
        // whole; the pixels and the commands repainted.
        F.stats = {frames: 0, unchanged: 0, partial: 0, whole: 0, pixels: 0, commands: 0, layers: 0, sprites: 0,
                   spritesDropped: 0, spritePixels: 0, spritesRepainted: 0, frozen: 0};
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
        // Moving groups: a run of commands that moves as one from frame to frame (a hand and
        // its arm breathing or slapping: the same commands, each with the same change of
        // transform) is painted once into a canvas of its own that lies over the page's canvas,
        // and then only moved, by a CSS transform, which the browser's compositor carries out
        // away from the page's thread. The page's canvas leaves the group out, so a frame in
        // which only groups move changes none of its pixels. A group holds while its commands
        // keep their contents and move together, inside the list's area, with nothing drawn
        // after them in the page's canvas reaching them (that would have to show above them);
        // else it is let go and its commands are painted in the canvas again, in the same frame.
        F.sprites = [];
        // The box the groups' canvases lie in: over the list's area (in the page's CSS pixels),
        // hiding what a group's bitmap holds past it.
        F.groups = null;
        F.groupBox = function(area) {
            var box = F.groups;
            if (!box) {
                box = F.groups = document.createElement("div");
                box.setAttribute("aria-hidden", "true");
                box.placed = "";
            }
            var below = F.still && F.still.parentNode ? F.still : F.canvas;
            if (box.parentNode !== F.canvas.parentNode || box.previousSibling !== below) {
                F.canvas.parentNode.insertBefore(box, below.nextSibling);
            }
            var css = F.css || 1;
            var placed = area[0] + "," + area[1] + "," + area[2] + "," + area[3] + "," + css;
            if (placed !== box.placed) {
                box.style.cssText = "position:fixed;overflow:hidden;pointer-events:none;contain:strict;left:" +
                                    area[0] / css + "px;top:" + area[1] / css + "px;width:" +
                                    (area[2] - area[0]) / css + "px;height:" + (area[3] - area[1]) / css + "px";
                box.placed = placed;
            }
            return box;
        };
        // Frames a run must have moved as one before it becomes a group, the fewest pixels
        // worth one, the most groups, and how far a group's bitmap may be scaled before it is
        // painted again at its new size.
        F.spriteAfter = 2;
        F.spriteLeast = 4096;
        F.spriteMost = 8;
        F.spriteStretch = 0.03;
        // A group with a text in it is painted again sooner: a text's bitmap scaled by a few
        // per cent strays from the one painted at its size (a pulsing title).
        F.textStretch = 0.01;
        // Whether a group of plain rectangles cut by the area's edge (a sleeve reaching past the
        // screen) may become one, its bitmap painted on past the edge. Off: such a bitmap, moved
        // by parts of a pixel, showed a faint edge from past the screen in its first row, which
        // the picture painted whole has not; a group may still move past the edge once made.
        F.spritePast = false;
        // Frames a run must have changed in a row before it gets a live canvas, and how long
        // such a canvas stays once its commands stand still.
        F.liveAfter = 3;
        F.liveFor = 60;
        F.ox = 0;
        F.oy = 0;
        // m = a * inverse(b), both canvas-pixel affine transforms [A, B, C, D, E, F] at a[i..]
        // and b[j..]; false when b cannot be inverted.
        F.relative = function(a, i, b, j, m) {
            var det = b[j] * b[j + 3] - b[j + 1] * b[j + 2];
            if (!(Math.abs(det) > 1e-9)) {
                return false;
            }
            var ia = b[j + 3] / det, ib = -b[j + 1] / det, ic = -b[j + 2] / det, id = b[j] / det;
            var ie = -(ia * b[j + 4] + ic * b[j + 5]), iff = -(ib * b[j + 4] + id * b[j + 5]);
            m[0] = a[i] * ia + a[i + 2] * ib;
            m[1] = a[i + 1] * ia + a[i + 3] * ib;
            m[2] = a[i] * ic + a[i + 2] * id;
            m[3] = a[i + 1] * ic + a[i + 3] * id;
            m[4] = a[i] * ie + a[i + 2] * iff + a[i + 4];
            m[5] = a[i + 1] * ie + a[i + 3] * iff + a[i + 5];
            return true;
        };
        // Whether m applied to b[j..] gives a[i..], to a hundredth of a pixel over a box of
        // `reach` pixels.
        F.moves = function(m, b, j, a, i, reach) {
            var k = 0.01 / Math.max(1, reach);
            return Math.abs(m[0] * b[j] + m[2] * b[j + 1] - a[i]) <= k &&
                   Math.abs(m[1] * b[j] + m[3] * b[j + 1] - a[i + 1]) <= k &&
                   Math.abs(m[0] * b[j + 2] + m[2] * b[j + 3] - a[i + 2]) <= k &&
                   Math.abs(m[1] * b[j + 2] + m[3] * b[j + 3] - a[i + 3]) <= k &&
                   Math.abs(m[0] * b[j + 4] + m[2] * b[j + 5] + m[4] - a[i + 4]) <= 0.01 &&
                   Math.abs(m[1] * b[j + 4] + m[3] * b[j + 5] + m[5] - a[i + 5]) <= 0.01;
        };
        F.dropSprite = function(s) {
            if (s.el.parentNode) {
                s.el.parentNode.removeChild(s.el);
            }
            F.stats.spritesDropped += 1;
        };
        F.dropSprites = function() {
            F.sprites.forEach(F.dropSprite);
            F.sprites.length = 0;
        };
        // Where commands [start, end) of this frame reach on the canvas, [x0, y0, x1, y1]; null
        // when they paint nothing.
        F.reachOf = function(now, start, end) {
            var x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity, box = now.reach;
            for (var i = start; i < end; ++i) {
                var q = 4 * i;
                if (box[q + 2] > box[q]) {
                    x0 = Math.min(x0, box[q]);
                    y0 = Math.min(y0, box[q + 1]);
                    x1 = Math.max(x1, box[q + 2]);
                    y1 = Math.max(y1, box[q + 3]);
                }
            }
            return x1 > x0 ? [x0, y0, x1, y1] : null;
        };
        // Paints a group's commands of this frame into its own canvas, as the page's canvas
        // would have.
        F.paintSprite = function(s, words, pts, pointCount) {
            var g = s.g, main = F.ctx;
            g.setTransform(1, 0, 0, 1, 0, 0);
            g.clearRect(0, 0, s.w, s.h);
            F.ctx = g;
            F.ox = s.x0;
            F.oy = s.y0;
            F.clip = null;
            for (var k = s.start; k < s.end; ++k) {
                var f = HEAPF32, u = HEAPU32;
                var o = (words >> 2) + k * W.Count;
                var kind = f[o + W.Kind];
                if (kind === DrawKind.Shape) {
                    F.shape(f, o, pts, pointCount);
                } else if (kind === DrawKind.Text) {
                    F.text(f, u, o, null);
                } else if (kind === DrawKind.Glyph) {
                    F.glyph(f, u, o);
                }
            }
            F.ctx = main;
            F.ox = F.oy = 0;
            if (s.show) {
                s.show.transferFromImageBitmap(s.off.transferToImageBitmap());
            }
            F.stats.spritePixels += s.w * s.h;
        };
        // A group of commands [start, end) over `box` in a canvas of its own, painted. Moved
        // as one (a bitmap the compositor moves), or `live`: painted again in place whenever
        // one of its commands changes, in a canvas a little larger than where they reach now.
        // With `old`, a group that moves as one and could no longer be moved as its bitmap is
        // painted again where it stands, in the canvas it had (made larger if it must be).
        F.makeSprite = function(now, words, start, end, pts, pointCount, area, live, old) {
            var b = F.reachOf(now, start, end);
            if (!b || (b[2] - b[0]) * (b[3] - b[1]) < F.spriteLeast || F.clashes(now, end, now.count, b)) {
                return null;
            }
            var reach = b;
            // Where the area cuts a group of plain rectangles (a sleeve reaching past the screen's
            // edge), its bitmap goes on a quarter of its size past the edge (the groups' box hides
            // that part), so that what moves into view is there. Other groups stay inside: an
            // edge just past the area's would show in it, smoothed, as the bitmap moves by parts
            // of a pixel, and a text that large (a title across the screen) scaled as a bitmap
            // strays too far from the one painted at its size.
            var plain = true, text = false;
            for (var k = start; k < end; ++k) {
                plain = plain && now.plain[k] >= 0;
                text = text || now.kind[k] === DrawKind.Text;
            }
            if (!live && !(plain && F.spritePast) && (b[0] <= area[0] || b[1] <= area[1] || b[2] >= area[2] || b[3] >= area[3])) {
                return null;
            }
            if (!live) {
                var ex = Math.ceil(0.25 * (b[2] - b[0])) + 16, ey = Math.ceil(0.25 * (b[3] - b[1])) + 16;
                b = [b[0] <= area[0] ? b[0] - ex : b[0], b[1] <= area[1] ? b[1] - ey : b[1],
                     b[2] >= area[2] ? b[2] + ex : b[2], b[3] >= area[3] ? b[3] + ey : b[3]];
                if (b[2] - b[0] > 4096 || b[3] - b[1] > 4096) {
                    return null;
                }
            } else {
                var mx = Math.ceil(0.1 * (b[2] - b[0])) + 8, my = Math.ceil(0.1 * (b[3] - b[1])) + 8;
                b = [Math.max(area[0], b[0] - mx), Math.max(area[1], b[1] - my), Math.min(area[2], b[2] + mx),
                     Math.min(area[3], b[3] + my)];
            }
            var css = F.css || 1;
            var el = old ? old.el : document.createElement("canvas");
            var off = old ? old.off : null, g = old ? old.g : null, show = old ? old.show : null;
            var w = old ? old.w : 0, h = old ? old.h : 0;
            if (!old || old.css !== css || w < b[2] - b[0] || h < b[3] - b[1]) {
                w = el.width = b[2] - b[0];
                h = el.height = b[3] - b[1];
                el.style.cssText = "position:absolute;left:0;top:0;pointer-events:none;transform-origin:0 0;" +
                                   "will-change:transform;width:" + (w / css) + "px;height:" + (h / css) + "px";
                el.setAttribute("aria-hidden", "true");
                if (!old) {
                    // Painted out of the page and handed over whole as a bitmap where it can be;
                    // not a live one, painted again in most frames (the hand-over would only move
                    // the drawing's cost into the frame's script).
                    show = F.handOver && !live ? el.getContext("bitmaprenderer") : null;
                    off = show ? new OffscreenCanvas(w, h) : null;
                    g = (off || el).getContext("2d");
                } else if (off) {
                    off.width = w;
                    off.height = h;
                }
            }
            b[2] = b[0] + w;
            b[3] = b[1] + h;
            var s = {start: start, end: end, plain: plain, text: text, el: el, off: off, g: g, show: show, w: w, h: h, x0: b[0], y0: b[1], x1: b[2], y1: b[3],
                     css: css, live: live, still: 0, content: now.content.slice(2 * start, 2 * end),
                     T: now.T.slice(6 * start, 6 * end), m: new Float64Array([1, 0, 0, 1, 0, 0]), box: reach, shown: "",
                     size: now.size.slice(2 * start, 2 * end), shape: now.shape.slice(2 * start, 2 * end)};
            F.paintSprite(s, words, pts, pointCount);
            if (old) {
                F.stats.spritesRepainted += 1;
            } else {
                F.groupBox(area).appendChild(el);
                F.stats.sprites += 1;
            }
            return s;
        };
        // Whether a command in [from, to) that the page's canvas paints (in no group) reaches
        // the box b.
        F.clashes = function(now, from, to, b) {
            var e = now.reach;
            for (var i = from; i < to; ++i) {
                var q = 4 * i;
                if (e[q + 2] > e[q] && e[q] < b[2] && b[0] < e[q + 2] && e[q + 1] < b[3] && b[1] < e[q + 3] &&
                    !F.inSprite(i)) {
                    return true;
                }
            }
            return false;
        };
        F.inSprite = function(i) {
            for (var n = 0; n < F.sprites.length; ++n) {
                if (i >= F.sprites[n].start && i < F.sprites[n].end) {
                    return true;
                }
            }
            return false;
        };
        // Whether command i of this frame may stand in a group: a drawing command outside
        // every clip, in none yet.
        F.groupable = function(now, i) {
            return now.depth[i] === 1 && now.kind[i] !== DrawKind.PushClip && now.kind[i] !== DrawKind.PopClip &&
                   !F.inSprite(i);
        };
        // The corner radius of a command that paints a plain rectangle (a rectangle, or a rounded
        // one whose corners do not depend on its size, filled whole), else -1: such a command
        // paints the same pixels at another size as long as the edges that moved are out of view.
        F.plainRadius = function(f, o, kind) {
            var shape = f[o + W.Shape], fill = f[o + W.Fill];
            if (kind !== DrawKind.Shape || (fill && !(f[o + W.FillAmount] >= 1))) {
                return -1;
            }
            if (shape === DrawShape.Rect) {
                return 0;
            }
            return shape === DrawShape.RoundedRect && f[o + W.Radius] >= 0 ? f[o + W.Radius] : -1;
        };
        // Whether command i of this frame is what it was at the size w0 x h0 with the shape
        // fingerprint (low, high) it had then, stretched: a plain rectangle whose rounded
        // corners (if any) the stretch moves by no more than F.stretchMost pixels. Writes into `out` the
        // transform that puts its box of then where it paints now.
        F.reshaped = function(now, i, w0, h0, low, high, out) {
            var r = now.plain[i], w1 = now.size[2 * i], h1 = now.size[2 * i + 1], T = now.T, t = 6 * i;
            if (!(r >= 0) || now.shape[2 * i] !== low || now.shape[2 * i + 1] !== high ||
                !(w0 > 0 && h0 > 0 && w1 > 0 && h1 > 0) || !(2 * r <= Math.min(w0, h0, w1, h1))) {
                return false;
            }
            var sx = w1 / w0, sy = h1 / h0;
            if (r * Math.abs(sx - 1) * Math.sqrt(T[t] * T[t] + T[t + 1] * T[t + 1]) > F.stretchMost ||
                r * Math.abs(sy - 1) * Math.sqrt(T[t + 2] * T[t + 2] + T[t + 3] * T[t + 3]) > F.stretchMost) {
                return false;
            }
            out[0] = T[t] * sx;
            out[1] = T[t + 1] * sx;
            out[2] = T[t + 2] * sy;
            out[3] = T[t + 3] * sy;
            out[4] = T[t + 4];
            out[5] = T[t + 5];
            return true;
        };
        F.stretched = new Float64Array(6);
        F.stretchMost = 0.4;
        // Whether a group that moves as one still does (its commands' contents as they were,
        // all moved by one transform, not scaled too far from the bitmap's size, within the
        // area), with where it stands now in s.m and s.box.
        F.spriteHolds = function(s, now, count, area) {
            if (s.end > count) {
                return false;
            }
            var m = s.m, found = false, reach = Math.max(s.x1 - s.x0, s.y1 - s.y0);
            for (var i = s.start; i < s.end; ++i) {
                var k = i - s.start, T = now.T, t = 6 * i;
                if (now.depth[i] !== 1) {
                    return false;
                }
                if (now.content[2 * i] !== s.content[2 * k] || now.content[2 * i + 1] !== s.content[2 * k + 1]) {
                    T = F.stretched;
                    t = 0;
                    if (!F.reshaped(now, i, s.size[2 * k], s.size[2 * k + 1], s.shape[2 * k], s.shape[2 * k + 1], T)) {
                        return false;
                    }
                }
                if (!found) {
                    found = F.relative(T, t, s.T, 6 * k, m);
                }
                if (found && !F.moves(m, s.T, 6 * k, T, t, reach)) {
                    return false;
                }
            }
            if (!found || Math.abs(Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2])) - 1) > (s.text ? F.textStretch : F.spriteStretch)) {
                return false;
            }
            var xs = [s.x0, s.x1, s.x1, s.x0], ys = [s.y0, s.y0, s.y1, s.y1];
            var bx0 = Infinity, by0 = Infinity, bx1 = -Infinity, by1 = -Infinity;
            for (var c = 0; c < 4; ++c) {
                var px = m[0] * xs[c] + m[2] * ys[c] + m[4], py = m[1] * xs[c] + m[3] * ys[c] + m[5];
                bx0 = Math.min(bx0, px);
                by0 = Math.min(by0, py);
                bx1 = Math.max(bx1, px);
                by1 = Math.max(by1, py);
            }
            s.box = [Math.floor(bx0), Math.floor(by0), Math.ceil(bx1), Math.ceil(by1)];
            // What the group paints now must lie within the bitmap where it stands (the
            // reach is two pixels wider than the paint, the bitmap painted past the area's
            // edges where the group reached them); past the area the groups' box cuts it. A
            // group of other than plain rectangles stays inside the area (see makeSprite).
            if (!s.plain && !(bx0 >= area[0] && by0 >= area[1] && bx1 <= area[2] && by1 <= area[3])) {
                return false;
            }
            var now1 = F.reachOf(now, s.start, s.end);
            return !now1 || (now1[0] + 1 >= bx0 && now1[1] + 1 >= by0 && now1[2] - 1 <= bx1 && now1[3] - 1 <= by1);
        };
        // Whether a live group still does: its commands outside every clip, reaching no
        // further than its canvas, and changed within the last while; whether it must be
        // painted again in s.dirty.
        F.liveHolds = function(s, now, last, count) {
            if (s.end > count) {
                return false;
            }
            var changed = false;
            for (var i = s.start; i < s.end; ++i) {
                if (now.depth[i] !== 1 || now.kind[i] === DrawKind.PushClip || now.kind[i] === DrawKind.PopClip) {
                    return false;
                }
                changed = changed || !last || now.rawLow[i] !== last.rawLow[i] || now.rawHigh[i] !== last.rawHigh[i];
            }
            var b = F.reachOf(now, s.start, s.end);
            if (b && (b[0] < s.x0 || b[1] < s.y0 || b[2] > s.x1 || b[3] > s.y1)) {
                return false;
            }
            s.still = changed ? 0 : s.still + 1;
            s.dirty = changed;
            s.box = b || [0, 0, 0, 0];
            return s.still < F.liveFor;
        };
        // This frame's groups: the ones that still hold, moved or painted again, and new ones;
        // marks their commands in now.member (1 + the group's place).
        F.spritePass = function(now, last, words, count, pts, pointCount, area) {
            var member = now.member;
            member.fill(0, 0, count);
            var lastCount = last ? last.count : 0;
            // Which commands moved since the last frame and how (each one's step, and where its
            // box of then stands now): a plain rectangle that grew or shrank moves as its box
            // stretched to its new size.
            if (!F.steps || F.steps.length < 6 * count) {
                F.steps = new Float64Array(12 * count + 64);
                F.stands = new Float64Array(12 * count + 64);
            }
            var steps = F.steps, stands = F.stands;
            for (var j = 0; j < count; ++j) {
                var tj = 6 * j;
                var rigid = j < lastCount && last.depth[j] === 1 && now.depth[j] === 1 &&
                            now.kind[j] !== DrawKind.PushClip && now.kind[j] !== DrawKind.PopClip;
                if (rigid && (now.content[2 * j] !== last.content[2 * j] || now.content[2 * j + 1] !== last.content[2 * j + 1])) {
                    rigid = F.reshaped(now, j, last.size[2 * j], last.size[2 * j + 1], last.shape[2 * j],
                                       last.shape[2 * j + 1], F.stretched);
                    stands.set(F.stretched, tj);
                } else if (rigid) {
                    for (var c = 0; c < 6; ++c) {
                        stands[tj + c] = now.T[tj + c];
                    }
                }
                if (rigid) {
                    var still = true;
                    for (var t = 0; t < 6; ++t) {
                        still = still && stands[tj + t] === last.T[tj + t];
                    }
                    rigid = !still && F.relative(stands, tj, last.T, tj, F.stretched);
                    steps.set(F.stretched, tj);
                }
                now.moved[j] = rigid ? Math.min(last.moved[j] + 1, 60000) : 0;
            }
            var keep = [];
            F.sprites.forEach(function(s) {
                // A live group whose commands have moved as a bitmap could for a while becomes
                // a group moved as one, where it can.
                var moving = s.live;
                for (var k = s.start; moving && k < s.end; ++k) {
                    moving = now.moved[k] >= F.spriteAfter;
                }
                var moved = moving ? F.makeSprite(now, words, s.start, s.end, pts, pointCount, area, false) : null;
                if (moved) {
                    F.dropSprite(s);
                    keep.push(moved);
                    return;
                }
                if (s.live ? F.liveHolds(s, now, last, count) : F.spriteHolds(s, now, count, area)) {
                    keep.push(s);
                    return;
                }
                // Still moving as one since the last frame (only scaled or stretched too far from
                // its bitmap, or past it): painted again where it stands.
                var again = !s.live && s.end <= count;
                for (var r = s.start; again && r < s.end; ++r) {
                    again = now.moved[r] > 0;
                }
                var made = again ? F.makeSprite(now, words, s.start, s.end, pts, pointCount, area, false, s) : null;
                if (made) {
                    keep.push(made);
                } else {
                    F.dropSprite(s);
                }
            });
            F.sprites = keep;
            // Runs that moved as one since the last frame, for long enough, become groups
            // moved as bitmaps.
            var d = new Float64Array(6);
            var run = -1;
            var close = function(end) {
                var ready = F.sprites.length < F.spriteMost;
                for (var r = run; ready && r < end; ++r) {
                    ready = now.moved[r] >= F.spriteAfter;
                }
                var made = ready ? F.makeSprite(now, words, run, end, pts, pointCount, area, false) : null;
                if (made) {
                    F.sprites.push(made);
                }
                run = -1;
            };
            for (j = 0; j < count; ++j) {
                var moves = now.moved[j] > 0 && !F.inSprite(j);
                if (run >= 0 && !(moves && F.moves(d, last.T, 6 * j, stands, 6 * j, 4096))) {
                    close(j);
                }
                if (moves && run < 0) {
                    run = j;
                    for (var e = 0; e < 6; ++e) {
                        d[e] = steps[6 * j + e];
                    }
                }
            }
            if (run >= 0) {
                close(count);
            }
            // Runs whose commands changed in each of the last frames become live groups.
            run = -1;
            for (var i = 0; i <= count; ++i) {
                var busy = false;
                if (i < count) {
                    var differs = i < lastCount && (now.rawLow[i] !== last.rawLow[i] || now.rawHigh[i] !== last.rawHigh[i]);
                    now.busy[i] = differs ? Math.min(last.busy[i] + 1, 60000) : 0;
                    busy = now.busy[i] >= F.liveAfter && F.groupable(now, i);
                }
                if (busy && run < 0) {
                    run = i;
                } else if (!busy && run >= 0) {
                    if (F.sprites.length < F.spriteMost) {
                        var made = F.makeSprite(now, words, run, i, pts, pointCount, area, true);
                        if (made) {
                            F.sprites.push(made);
                        }
                    }
                    run = -1;
                }
            }
            F.sprites.sort(function(a, b) {
                return a.start - b.start;
            });
            // Nothing painted in the canvas after a group may reach it: the canvas lies below.
            // From the last group back, so that a group let go counts for those before it.
            for (var z = F.sprites.length - 1; z >= 0; --z) {
                var g = F.sprites[z];
                if (F.clashes(now, g.end, count, g.box)) {
                    F.dropSprite(g);
                    F.sprites.splice(z, 1);
                }
            }
            // The groups' canvases in list order over the page's canvas, each where it stands,
            // in a box over the area that cuts them to it.
            var holder = F.sprites.length ? F.groupBox(area) : null;
            var above = null;
            for (var y = 0; y < F.sprites.length; ++y) {
                var sp = F.sprites[y];
                member.fill(y + 1, sp.start, sp.end);
                if (sp.live && sp.dirty) {
                    F.paintSprite(sp, words, pts, pointCount);
                }
                var want = above ? above.nextSibling : holder.firstChild;
                if (want !== sp.el) {
                    holder.insertBefore(sp.el, want);
                }
                above = sp.el;
                var M = sp.m, css = sp.css;
                var ex = M[0] * sp.x0 + M[2] * sp.y0 + M[4] - area[0], ey = M[1] * sp.x0 + M[3] * sp.y0 + M[5] - area[1];
                var shown = "matrix(" + M[0] + "," + M[1] + "," + M[2] + "," + M[3] + "," + ex / css + "," + ey / css + ")";
                if (shown !== sp.shown) {
                    sp.el.style.transform = shown;
                    sp.shown = shown;
                }
            }
        };
        // The picture's pixels at (x, y), w x h, as RGBA rows from the top: the page's canvas
        // (the still copy, where that is shown in its place) with the groups' canvases laid over
        // it where they stand (the browser tests compare pictures with it).
        F.pixels = function(x, y, w, h) {
            if (!F.sprites.length && !F.frozen) {
                return F.ctx.getImageData(x, y, w, h).data;
            }
            var c = F.bitmap(F.canvas.width, F.canvas.height);
            var g = c.getContext("2d");
            g.drawImage(F.frozen ? F.still : F.canvas, 0, 0);
            var a = F.shown;
            g.beginPath();
            g.rect(a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0);
            g.clip();
            F.sprites.forEach(function(s) {
                var m = s.m;
                g.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
                g.drawImage(s.el, s.x0, s.y0);
            });
            return g.getImageData(x, y, w, h).data;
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
        var box = now.box, reach = now.reach, bitmaps = F.bitmaps;
        var clipKey = 0;
        var damage = F.damage;
        damage.length = 0;
        var lastCount = fresh ? 0 : last.count;
        var same = false;
        var depth = F.walk(words, 0, count, [x0, y0, x1, y1], {
            each: function(i, o, kind, depth) {
                var low = (HEAPU32[o + W.HashLow] ^ clipKey) >>> 0, high = HEAPU32[o + W.HashHigh];
                now.hashLow[i] = low;
                now.hashHigh[i] = high;
                now.content[2 * i] = HEAPU32[o + W.ContentLow];
                now.content[2 * i + 1] = HEAPU32[o + W.ContentHigh];
                var f = HEAPF32, t = 6 * i;
                now.T[t] = f[o + W.MatrixA];
                now.T[t + 1] = f[o + W.MatrixB];
                now.T[t + 2] = f[o + W.MatrixC];
                now.T[t + 3] = f[o + W.MatrixD];
                now.T[t + 4] = f[o + W.MatrixE];
                now.T[t + 5] = f[o + W.MatrixF];
                now.size[2 * i] = f[o + W.Width];
                now.size[2 * i + 1] = f[o + W.Height];
                now.shape[2 * i] = HEAPU32[o + W.ShapeLow];
                now.shape[2 * i + 1] = HEAPU32[o + W.ShapeHigh];
                now.plain[i] = F.plainRadius(f, o, kind);
                now.depth[i] = depth;
                now.kind[i] = kind;
                // The last frame's fingerprint here, whether the canvas painted it or a group.
                same = i < lastCount && last.rawLow[i] === low && last.rawHigh[i] === high;
                now.rawLow[i] = low;
                now.rawHigh[i] = high;
                if (kind === K.PushClip || kind === K.PopClip) {
                    reach[4 * i] = reach[4 * i + 2] = 0;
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
                    reach[q] = last.reach[q];
                    reach[q + 1] = last.reach[q + 1];
                    reach[q + 2] = last.reach[q + 2];
                    reach[q + 3] = last.reach[q + 3];
                    bitmaps[i] = null;
                    return;
                }
                bitmaps[i] = null;
                var shape = f[o + W.Shape];
                if (kind !== K.Text && !(f[o + W.Alpha] > 0)) {
                    reach[q] = reach[q + 2] = 0; // paints nothing
                } else if (kind === K.Text) {
                    var e = F.textBitmap(f, u, o);
                    f = HEAPF32;
                    bitmaps[i] = e;
                    if (e) {
                        F.bounds(f, o, e.x, e.y, e.x + e.w, e.y + e.h, clip, reach, q);
                    } else {
                        reach[q] = reach[q + 2] = 0;
                    }
                } else if (kind === K.Shape && shape === DrawShape.Polygon) {
                    F.polygonBounds(f, o, pts, pointCount, clip, reach, q);
                } else {
                    F.bounds(f, o, 0, 0, f[o + W.Width], f[o + W.Height], clip, reach, q);
                }
            },
        });
        // Groups that move as one leave the canvas: their commands paint nothing in it.
        if (fresh || F.repaintAll) {
            F.dropSprites();
        }
        F.spritePass(now, fresh ? null : last, words, count, pts, pointCount, [x0, y0, x1, y1]);
        // The settled layer may reach up to the first command that changed a short while ago
        // and stands outside every clip.
        var changed = count, settled = 0, young = false;
        for (var i = 0; i < count; ++i) {
            var q = 4 * i;
            if (now.member[i]) {
                now.hashLow[i] = now.hashHigh[i] = 0;
                box[q] = box[q + 2] = 0;
            } else {
                box[q] = reach[q];
                box[q + 1] = reach[q + 1];
                box[q + 2] = reach[q + 2];
                box[q + 3] = reach[q + 3];
            }
            var kept = i < lastCount && last.hashLow[i] === now.hashLow[i] && last.hashHigh[i] === now.hashHigh[i];
            now.age[i] = kept ? Math.min(last.age[i] + 1, 1e6) : 0;
            if (!kept && changed === count) {
                changed = i;
            }
            if (!young && now.depth[i] === 1) {
                settled = i;
            }
            young = young || now.age[i] < F.settleFrames;
            if (!whole && !kept) {
                F.damaged(box, q);
                if (i < lastCount) {
                    F.damaged(last.box, q);
                }
            }
        }
        if (!young && depth === 1) {
            settled = count;
        }
        if (!whole) {
            for (var j = count; j < lastCount; ++j) {
                F.damaged(last.box, 4 * j);
            }
        }
        if (!whole && !damage.length) {
            F.stats.unchanged += 1;
            bitmaps.length = 0;
            if (++F.unchangedRun >= F.stillAfter) {
                F.freeze();
            }
            return;
        }
        F.thaw();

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
                    if (now.member[i] || top[2] <= top[0] || top[3] <= top[1]) {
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
