// Drawing on the canvas with Canvas 2D: one frame of the draw list (the packed words of
// draw_words.hpp, read by their names), texts in the runs the engine laid out (with widths
// measured here) rasterised into cached bitmaps, glyphs and emoji scaled to their box, shapes
// with their fill cuts, clips. Canvas 2D is smaller than a WebGL renderer (no shaders, no
// tessellation: the browser fills paths with anti-aliasing) and fast enough for the few
// hundred shapes a frame of this game draws.
mergeInto(LibraryManager.library, {
    flinch_web_canvas_init__deps: ["$DrawWord", "$DrawFlag", "$DrawShape", "$DrawFillMethod",
                                   "$DrawTextRunWord"],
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

        // The canvas backing store follows the element's size times the device pixel ratio.
        F.size = function() {
            var d = window.devicePixelRatio || 1;
            var r = canvas.getBoundingClientRect();
            var w = Math.max(1, Math.round(r.width * d));
            var h = Math.max(1, Math.round(r.height * d));
            if (canvas.width !== w || canvas.height !== h) {
                canvas.width = w;
                canvas.height = h;
            }
            return w + h * 65536;
        };
        var resized = function() {
            _flinch_web_redraw();
        };
        window.addEventListener("resize", resized);
        window.addEventListener("orientationchange", resized);
        if (window.visualViewport) {
            window.visualViewport.addEventListener("resize", resized);
        }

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

        F.text = function(f, u, o) {
            var text = F.str(u[o + W.Text], u[o + W.TextBytes]);
            var alpha = f[o + W.Alpha];
            var fontSize = f[o + W.FontSize];
            var A = f[o + W.MatrixA], B = f[o + W.MatrixB];
            var C = f[o + W.MatrixC], D = f[o + W.MatrixD];
            var E = f[o + W.MatrixE], G = f[o + W.MatrixF];
            var pixelsPerLocal = Math.sqrt(C * C + D * D);
            if (!text || !(alpha > 0) || !(fontSize > 0) || !(pixelsPerLocal > 0)) {
                return;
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
            var ctx = F.ctx;
            ctx.setTransform(A, B, C, D, E, G);
            ctx.globalAlpha = Math.min(1, alpha);
            ctx.drawImage(e.c, e.x, e.y, e.w, e.h);
            ctx.globalAlpha = 1;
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
            F.measure.font = F.font(bold, italic, 100);
            var natural = F.measure.measureText(text).width / 100;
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
    },

    // One frame: black everywhere, the list's screen area (the reference screen and the margins
    // it was built for) in the clear colour, then the commands clipped to it. Clips are
    // axis-aligned rectangles on screen, each within the one outside it.
    flinch_web_draw__deps: ["$DrawWord", "$DrawKind"],
    flinch_web_draw: function(words, count, points, pointCount, r, g, b, scale, ox, oy, area) {
        var F = Module["flinch"];
        var W = DrawWord, K = DrawKind;
        var ctx = F.ctx;
        var width = F.canvas.width, height = F.canvas.height;
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.globalAlpha = 1;
        ctx.fillStyle = "#000";
        ctx.fillRect(0, 0, width, height);
        var a = area >> 2;
        var x0 = Math.max(0, Math.round(ox + HEAPF32[a] * scale));
        var y0 = Math.max(0, Math.round(oy + HEAPF32[a + 1] * scale));
        var x1 = Math.min(width, Math.round(ox + HEAPF32[a + 2] * scale));
        var y1 = Math.min(height, Math.round(oy + HEAPF32[a + 3] * scale));
        ctx.fillStyle = F.rgba(r, g, b, 1);
        ctx.fillRect(x0, y0, x1 - x0, y1 - y0);
        ctx.save();
        ctx.beginPath();
        ctx.rect(x0, y0, x1 - x0, y1 - y0);
        ctx.clip();
        var clips = [[x0, y0, x1, y1]];
        var f = HEAPF32, u = HEAPU32, pts = points >> 2;
        for (var i = 0; i < count; ++i) {
            // Reading rich text may grow the module's memory, which gives it new views.
            f = HEAPF32;
            u = HEAPU32;
            var o = (words >> 2) + i * W.Count;
            var kind = f[o + W.Kind];
            if (kind === K.PushClip) {
                var A = f[o + W.MatrixA], B = f[o + W.MatrixB];
                var C = f[o + W.MatrixC], D = f[o + W.MatrixD];
                var E = f[o + W.MatrixE], G = f[o + W.MatrixF];
                var w = f[o + W.Width], h = f[o + W.Height];
                var xs = [E, A * w + E, A * w + C * h + E, C * h + E];
                var ys = [G, B * w + G, B * w + D * h + G, D * h + G];
                var outer = clips[clips.length - 1];
                var c = [Math.max(Math.floor(Math.min.apply(null, xs)), outer[0]),
                         Math.max(Math.floor(Math.min.apply(null, ys)), outer[1]),
                         Math.min(Math.ceil(Math.max.apply(null, xs)), outer[2]),
                         Math.min(Math.ceil(Math.max.apply(null, ys)), outer[3])];
                clips.push(c);
                ctx.save();
                ctx.setTransform(1, 0, 0, 1, 0, 0);
                ctx.beginPath();
                ctx.rect(c[0], c[1], Math.max(0, c[2] - c[0]), Math.max(0, c[3] - c[1]));
                ctx.clip();
                continue;
            }
            if (kind === K.PopClip) {
                if (clips.length <= 1) {
                    F.warn("draw: PopClip without a matching PushClip; ignored");
                } else {
                    clips.pop();
                    ctx.restore();
                }
                continue;
            }
            var top = clips[clips.length - 1];
            if (top[2] <= top[0] || top[3] <= top[1]) {
                continue;
            }
            F.clip = top;
            if (kind === K.Shape) {
                F.shape(f, o, pts, pointCount);
            } else if (kind === K.Text) {
                F.text(f, u, o);
            } else if (kind === K.Glyph) {
                F.glyph(f, u, o);
            }
        }
        F.clip = null;
        while (clips.length) {
            clips.pop();
            ctx.restore();
        }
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
