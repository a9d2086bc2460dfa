#include "engine/platform/web/web_backend.hpp"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/audio/mixer.hpp"
#include "engine/core/key_names.hpp"
#include "engine/core/log.hpp"

// The page side. EM_JS bodies are turned into one line by the preprocessor, so every statement
// ends in a semicolon and there are no regular expression literals.
//
// The state lives in Module.flinch (F below): the canvas, the text and glyph bitmap cache, the
// finger slots, the audio context and the wake lock. Canvas 2D is smaller than a WebGL renderer
// (no shaders, no tessellation: the browser fills paths with anti-aliasing) and fast enough for
// the few hundred shapes a frame of this game draws.

// clang-format off
EM_JS(void, flinch_web_init, (char* inbox, int inboxBytes), {
    var F = Module["flinch"] || {};
    Module["flinch"] = F;
    var doc = document;
    var canvas = doc.getElementById("flinch");
    if (!canvas) {
        canvas = doc.createElement("canvas");
        canvas.id = "flinch";
        doc.body.appendChild(canvas);
    }
    F.canvas = canvas;
    F.ctx = canvas.getContext("2d", {alpha: false});
    F.measure = doc.createElement("canvas").getContext("2d");
    F.inbox = inbox;
    F.inboxBytes = inboxBytes;
    F.decoder = new TextDecoder();
    F.cache = new Map();
    F.cachePixels = 0;
    F.metricCache = {};
    F.warned = {};
    F.fingers = [];
    F.mouse = 0;
    F.keys = {};
    F.paused = false;
    F.blurred = false;
    F.keepOn = false;
    F.family = "\"DejaVu Sans\", Roboto, \"Segoe UI\", \"Helvetica Neue\", Arial, sans-serif";
    var noop = function() {};

    /* Log lines once each, as plain console lines like the engine's own. */
    F.warn = function(line) {
        if (!F.warned[line]) {
            F.warned[line] = 1;
            console.log(line);
        }
    };
    F.str = function(ptr, len) {
        return len > 0 ? F.decoder.decode(HEAPU8.subarray(ptr, ptr + len)) : "";
    };
    F.put = function(text) {
        stringToUTF8(text, F.inbox, F.inboxBytes);
        return F.inbox;
    };

    /* The canvas backing store follows the element's size times the device pixel ratio. */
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

    /* Input. Positions go over in canvas pixels; the engine applies the letterbox. */
    var send = function(type, id, button, e) {
        var r = canvas.getBoundingClientRect();
        var x = (e.clientX - r.left) * canvas.width / Math.max(1, r.width);
        var y = (e.clientY - r.top) * canvas.height / Math.max(1, r.height);
        _flinch_web_pointer(type, id, button, x, y, canvas.width, canvas.height);
    };
    /* e.button 0 left, 1 middle, 2 right; e.buttons bits 1 left, 2 right, 4 middle; engine ids
       0 primary, 1 secondary, 2 middle. */
    var bitOfButton = [1, 4, 2];
    var mouse = function(e, phase) {
        var now = e.buttons & 7;
        var bit = bitOfButton[e.button] || 0;
        if (phase === 0) {
            now |= bit;
        } else if (phase === 2) {
            now &= ~bit;
        }
        for (var id = 0; id < 3; ++id) {
            var b = 1 << id;
            if ((now & b) !== (F.mouse & b)) {
                send((now & b) ? 0 : 2, id, id, e);
            }
        }
        F.mouse = now;
        if (phase === 1) {
            if (now === 0) {
                send(1, 0, 0, e);
            }
            for (var k = 0; k < 3; ++k) {
                if (now & (1 << k)) {
                    send(1, k, k, e);
                }
            }
        }
    };
    /* Fingers take the lowest free slot, as on the desktop: ids 100, 101, ... */
    var finger = function(e, phase) {
        var slot = F.fingers.indexOf(e.pointerId);
        if (phase === 0 && slot < 0) {
            slot = F.fingers.indexOf(-1);
            if (slot < 0) {
                slot = F.fingers.length;
            }
            F.fingers[slot] = e.pointerId;
        }
        if (slot < 0) {
            return;
        }
        send(phase, 100 + slot, 0, e);
        if (phase === 2) {
            F.fingers[slot] = -1;
        }
    };
    var pointer = function(phase) {
        return function(e) {
            if (phase !== 1) {
                F.unlock();
            }
            if (phase === 0) {
                e.preventDefault();
                try {
                    canvas.setPointerCapture(e.pointerId);
                } catch (x) {
                }
            }
            if (e.pointerType === "mouse") {
                mouse(e, phase);
            } else {
                finger(e, phase);
            }
        };
    };
    var active = {passive: false};
    canvas.addEventListener("pointerdown", pointer(0), active);
    canvas.addEventListener("pointermove", pointer(1), active);
    canvas.addEventListener("pointerup", pointer(2), active);
    canvas.addEventListener("pointercancel", pointer(2), active);
    /* No scrolling, pinching, double-tap zoom, callouts or menus over the game. */
    var stop = function(e) {
        e.preventDefault();
    };
    canvas.addEventListener("touchstart", stop, active);
    canvas.addEventListener("touchmove", stop, active);
    canvas.addEventListener("touchend", function() {
        F.unlock();
    });
    canvas.addEventListener("dblclick", stop, active);
    /* The wheel in notches: a line or a page counts as one, pixels by the hundred. */
    canvas.addEventListener("wheel", function(e) {
        e.preventDefault();
        var per = e.deltaMode === 0 ? 100 : (e.deltaMode === 1 ? 3 : 1);
        var r = canvas.getBoundingClientRect();
        var x = (e.clientX - r.left) * canvas.width / Math.max(1, r.width);
        var y = (e.clientY - r.top) * canvas.height / Math.max(1, r.height);
        _flinch_web_wheel(x, y, e.deltaX / per, e.deltaY / per, canvas.width, canvas.height);
    }, active);
    doc.addEventListener("contextmenu", stop, active);
    doc.addEventListener("gesturestart", stop, active);
    doc.addEventListener("selectstart", stop, active);

    var key = function(down) {
        return function(e) {
            var code = e.code;
            if (!code || code.length > 23) {
                return;
            }
            var functionKey = code.length <= 3 && code.charAt(0) === "F" && code.charCodeAt(1) < 58;
            if (!(e.ctrlKey || e.metaKey || e.altKey || functionKey)) {
                e.preventDefault();
            }
            if (down) {
                F.unlock();
                if (e.repeat || F.keys[code]) {
                    return;
                }
                F.keys[code] = 1;
            } else {
                if (!F.keys[code]) {
                    return;
                }
                delete F.keys[code];
            }
            _flinch_web_key(down ? 1 : 0, F.put(code));
        };
    };
    window.addEventListener("keydown", key(true));
    window.addEventListener("keyup", key(false));

    /* Hidden or blurred pauses; the engine forgets whatever was held, and so do we. */
    /* A phone on its side shows "turn your phone" over the game (the page's style sheet,
       with the same query) and the game pauses until it is upright again. */
    F.sideways = window.matchMedia("(orientation: landscape) and (pointer: coarse) and (max-height: 500px)");
    F.life = function() {
        var hidden = doc.visibilityState === "hidden";
        var pause = hidden || F.blurred || F.sideways.matches;
        if (pause !== F.paused) {
            F.paused = pause;
            if (pause) {
                F.fingers = [];
                F.mouse = 0;
                F.keys = {};
            }
            _flinch_web_pause(pause ? 1 : 0, hidden ? 1 : 0);
        }
        if (F.audio) {
            if (hidden) {
                F.audio.suspend().then(noop, noop);
            } else if (F.audio.state !== "running") {
                F.audio.resume().then(noop, noop);
            }
        }
        if (!hidden) {
            F.wake();
        }
    };
    doc.addEventListener("visibilitychange", F.life);
    if (F.sideways.addEventListener) {
        F.sideways.addEventListener("change", F.life);
    }
    window.addEventListener("blur", function() {
        F.blurred = true;
        F.life();
    });
    window.addEventListener("focus", function() {
        F.blurred = false;
        F.life();
    });
    window.addEventListener("pagehide", function() {
        _flinch_web_flush();
    });

    /* The screen stays on while the game wants it; the browser drops the lock whenever the
       page is hidden, so it is asked for again on the way back (and on taps, for browsers that
       want a gesture). */
    F.wake = function() {
        if (!F.keepOn || F.lock || F.locking || doc.visibilityState !== "visible" ||
            !navigator.wakeLock) {
            return;
        }
        F.locking = true;
        navigator.wakeLock.request("screen").then(function(lock) {
            F.locking = false;
            if (!F.keepOn) {
                lock.release().then(noop, noop);
                return;
            }
            F.lock = lock;
            lock.addEventListener("release", function() {
                F.lock = null;
            });
        }, function() {
            F.locking = false;
        });
    };
    if (F.sideways.matches) {
        F.life();
    }
    F.keep = function(on) {
        F.keepOn = on;
        if (on) {
            F.wake();
        } else if (F.lock) {
            F.lock.release().then(noop, noop);
            F.lock = null;
        }
    };

    /* Audio: browsers start a context only from a tap or key, so it is made on the first one.
       A script processor on the main thread pulls from the mixer (no threads in this build). */
    F.rate = 48000;
    F.unlock = function() {
        F.wake();
        /* A finger landing is not yet a gesture to the browser (lifting it is): asking before
           that only earns a warning. */
        var gesture = navigator.userActivation;
        if (!F.wantAudio || (gesture && !gesture.isActive)) {
            return;
        }
        var A = F.audio;
        if (!A) {
            var C = window.AudioContext || window.webkitAudioContext;
            if (!C) {
                F.wantAudio = false;
                F.warn("audio: this browser has no Web Audio; the game runs silent");
                return;
            }
            try {
                A = new C({sampleRate: F.rate, latencyHint: "interactive"});
            } catch (x) {
                try {
                    A = new C();
                } catch (y) {
                    F.wantAudio = false;
                    F.warn("audio: no audio context (" + y + "); the game runs silent");
                    return;
                }
            }
            if (A.sampleRate !== F.rate) {
                F.warn("audio: the browser mixes at " + A.sampleRate + " Hz, the game at " +
                       F.rate + " Hz; sounds play off pitch");
            }
            var node = A.createScriptProcessor(1024, 0, 2);
            node.onaudioprocess = function(ev) {
                var out = ev.outputBuffer;
                var n = out.length;
                var left = out.getChannelData(0);
                var right = out.getChannelData(1);
                var p = _flinch_web_audio(n) >> 2;
                if (!p) {
                    left.fill(0);
                    right.fill(0);
                    return;
                }
                var heap = HEAPF32;
                for (var i = 0; i < n; ++i) {
                    left[i] = heap[p + 2 * i];
                    right[i] = heap[p + 2 * i + 1];
                }
            };
            node.connect(A.destination);
            F.audio = A;
            F.node = node;
        }
        if (A.state !== "running" && doc.visibilityState === "visible") {
            A.resume().then(noop, noop);
        }
    };

    if (navigator.storage && navigator.storage.persist) {
        navigator.storage.persist().then(noop, noop);
    }

    /* Hooks for the browser tests: look-ups by path, the active scene, and where a point of
       the reference screen is on the page. */
    F.find = function(path) {
        return _flinch_test_find(F.put(path)) === 1;
    };
    F.scene = function() {
        return UTF8ToString(_flinch_test_scene());
    };
    F.rect = function(path) {
        var p = _flinch_test_rect(F.put(path)) >> 2;
        if (!p) {
            return null;
        }
        return {x: HEAPF32[p], y: HEAPF32[p + 1], w: HEAPF32[p + 2], h: HEAPF32[p + 3]};
    };
    F.toPage = function(x, y) {
        var r = canvas.getBoundingClientRect();
        var s = Math.min(r.width / 1080, r.height / 1920);
        return {x: r.left + (r.width - 1080 * s) / 2 + x * s,
                y: r.top + (r.height - 1920 * s) / 2 + y * s};
    };
});

EM_JS(void, flinch_web_text_init, (), {
    var F = Module["flinch"];
    var clamp = function(v) {
        return v > 0 ? (v < 1 ? v : 1) : 0;
    };
    F.rgba = function(r, g, b, a) {
        return "rgba(" + Math.round(clamp(r) * 255) + "," + Math.round(clamp(g) * 255) + "," +
               Math.round(clamp(b) * 255) + "," + clamp(a) + ")";
    };
    /* Sizes up to 64 px exactly, above that in 4% steps: a growing text opens a handful of
       bitmaps rather than one a frame. */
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
    /* Ascent and descent of a face, per pixel of size. */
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
    F.width = function(text, st, scale) {
        F.measure.font = F.font(st.b, st.i, st.s * scale);
        return F.measure.measureText(text).width / scale;
    };
    var names = {white: [1, 1, 1, 1], black: [0, 0, 0, 1], red: [1, 0, 0, 1], green: [0, 0.5, 0, 1],
                 blue: [0, 0, 1, 1], yellow: [1, 0.92, 0.016, 1], orange: [1, 0.65, 0, 1],
                 grey: [0.5, 0.5, 0.5, 1]};
    F.colour = function(v) {
        if (v.charAt(0) !== "#") {
            return names.hasOwnProperty(v) ? names[v] : null;
        }
        var h = v.substring(1);
        for (var k = 0; k < h.length; ++k) {
            if ("0123456789abcdefABCDEF".indexOf(h.charAt(k)) < 0) {
                return null;
            }
        }
        var n = function(k, len) {
            return parseInt(h.substr(k, len), 16) / (len === 1 ? 15 : 255);
        };
        if (h.length === 3) {
            return [n(0, 1), n(1, 1), n(2, 1), 1];
        }
        if (h.length === 6 || h.length === 8) {
            return [n(0, 2), n(2, 2), n(4, 2), h.length === 8 ? n(6, 2) : 1];
        }
        return null;
    };
    /* Rich text: <b>, <i>, <color=#RRGGBB[AA]>, <size=N or N%>; other tags are dropped and a
       '<' that opens no well-formed tag is text. Styles: {b, i, c (colour or null: the
       command's), s (size in local units)}. */
    F.rich = function(text, base) {
        var spans = [];
        var bold = 0, italic = 0, colours = [], sizes = [], pending = "";
        var current = function() {
            return {b: base.b || bold > 0, i: base.i || italic > 0,
                    c: colours.length ? colours[colours.length - 1] : null,
                    s: sizes.length ? sizes[sizes.length - 1] : base.s};
        };
        var append = function(piece) {
            if (!piece) {
                return;
            }
            var st = current();
            var last = spans[spans.length - 1];
            if (last && last.st.b === st.b && last.st.i === st.i && last.st.s === st.s &&
                String(last.st.c) === String(st.c)) {
                last.t += piece;
            } else {
                spans.push({t: piece, st: st});
            }
        };
        var i = 0;
        while (i < text.length) {
            if (text.charAt(i) !== "<") {
                pending += text.charAt(i++);
                continue;
            }
            var close = text.indexOf(">", i + 1);
            var open = text.indexOf("<", i + 1);
            var newline = text.indexOf(String.fromCharCode(10), i + 1);
            var wellFormed = close >= 0 && close - i <= 64 && (open < 0 || open > close) &&
                             (newline < 0 || newline > close);
            var tag = wellFormed ? text.substring(i + 1, close) : "";
            var closing = tag.charAt(0) === "/";
            var body = closing ? tag.substring(1) : tag;
            var eq = body.indexOf("=");
            var name = eq < 0 ? body : body.substring(0, eq);
            var value = eq < 0 ? "" : body.substring(eq + 1);
            var q = value.charAt(0);
            var quoted = q === "\"" || q === "'";
            if (value.length >= 2 && quoted && value.charAt(value.length - 1) === q) {
                value = value.substring(1, value.length - 1);
            }
            var first = name.charAt(0).toLowerCase();
            if (!wellFormed || !(first >= "a" && first <= "z")) {
                pending += text.charAt(i++);
                continue;
            }
            append(pending);
            pending = "";
            if (name === "b") {
                bold = Math.max(0, bold + (closing ? -1 : 1));
            } else if (name === "i") {
                italic = Math.max(0, italic + (closing ? -1 : 1));
            } else if (name === "color") {
                if (closing) {
                    colours.pop();
                } else {
                    var c = F.colour(value);
                    if (!c) {
                        F.warn("text: unknown colour '" + value +
                               "' in a <color> tag; use #RRGGBB");
                        c = colours.length ? colours[colours.length - 1] : null;
                    }
                    colours.push(c);
                }
            } else if (name === "size") {
                if (closing) {
                    sizes.pop();
                } else {
                    var now = sizes.length ? sizes[sizes.length - 1] : base.s;
                    var v = parseFloat(value);
                    if (value.charAt(value.length - 1) === "%") {
                        v = now * v / 100;
                    }
                    if (!(v >= 1 && v <= 2000)) {
                        F.warn("text: size '" + value +
                               "' in a <size> tag is out of range (1..2000)");
                        v = now;
                    }
                    sizes.push(v);
                }
            }
            i = close + 1;
        }
        append(pending);
        return spans;
    };

    /* Lines of runs for a text box, measured at `scale` pixels per local unit: words wrap at
       the box width, a word wider than the box breaks between characters, spaces at the start
       of a wrapped line are dropped, lines are as tall as their tallest run. */
    F.layout = function(text, base, w, h, hAlign, vAlign, rich, scale) {
        var spans = rich ? F.rich(text, base) : [{t: text, st: base}];
        var pieces = [];
        /* By character code: 9 tab, 10 line feed, 13 carriage return, 32 space. */
        var blank = function(c) {
            return c === 32 || c === 9;
        };
        spans.forEach(function(span) {
            var t = span.t, j = 0, n = t.length;
            while (j < n) {
                var ch = t.charCodeAt(j), start = j;
                if (ch === 13) {
                    ++j;
                } else if (ch === 10) {
                    pieces.push({t: "", st: span.st, type: 2});
                    ++j;
                } else if (blank(ch)) {
                    while (j < n && blank(t.charCodeAt(j))) {
                        ++j;
                    }
                    pieces.push({t: " ".repeat(j - start), st: span.st, type: 1});
                } else {
                    while (j < n && !blank(t.charCodeAt(j)) && t.charCodeAt(j) !== 10 &&
                           t.charCodeAt(j) !== 13) {
                        ++j;
                    }
                    var prev = pieces[pieces.length - 1];
                    pieces.push({t: t.substring(start, j), st: span.st, type: 0,
                                 join: !!prev && prev.type === 0});
                }
            }
        });
        pieces.forEach(function(p) {
            if (p.type !== 2) {
                p.w = F.width(p.t, p.st, scale);
            }
        });
        var lines = [{p: [], w: 0}];
        var pending = [], pendingWidth = 0, fromWrap = false, lastStyle = base;
        var line = function() {
            return lines[lines.length - 1];
        };
        var place = function(t, st, width) {
            var l = line();
            l.p.push({t: t, st: st, x: l.w, w: width});
            l.w += width;
        };
        var newLine = function(wrapped) {
            pending = [];
            pendingWidth = 0;
            lines.push({p: [], w: 0});
            fromWrap = wrapped;
        };
        var broken = function(p) {
            var rest = p.t;
            while (rest.length) {
                var avail = w - line().w;
                var width = F.width(rest, p.st, scale);
                if (width <= avail) {
                    place(rest, p.st, width);
                    return;
                }
                var chars = Array.from(rest), head = "";
                for (var k = 0; k < chars.length; ++k) {
                    if (F.width(head + chars[k], p.st, scale) > avail) {
                        break;
                    }
                    head += chars[k];
                }
                if (!head) {
                    if (line().p.length) {
                        newLine(true);
                        continue;
                    }
                    head = chars[0];
                }
                place(head, p.st, F.width(head, p.st, scale));
                rest = rest.substring(head.length);
                if (rest.length) {
                    newLine(true);
                }
            }
        };
        for (var q = 0; q < pieces.length; ++q) {
            var p = pieces[q];
            lastStyle = p.st;
            if (p.type === 2) {
                newLine(false);
                continue;
            }
            if (p.type === 1) {
                if (!line().p.length && fromWrap) {
                    continue;
                }
                pending.push(p);
                pendingWidth += p.w;
                continue;
            }
            var end = q + 1, wordWidth = p.w;
            while (end < pieces.length && pieces[end].join) {
                wordWidth += pieces[end].w;
                ++end;
            }
            if (w > 0 && line().p.length && line().w + pendingWidth + wordWidth > w + 0.01) {
                newLine(true);
            }
            pending.forEach(function(s) {
                place(s.t, s.st, s.w);
            });
            pending = [];
            pendingWidth = 0;
            for (var k = q; k < end; ++k) {
                var part = pieces[k];
                if (w > 0 && line().w + part.w > w + 0.01) {
                    broken(part);
                } else {
                    place(part.t, part.st, part.w);
                }
            }
            q = end - 1;
        }
        var total = 0;
        lines.forEach(function(l) {
            var a = 0, d = 0;
            var grow = function(st) {
                var m = F.metrics(st.b, st.i);
                a = Math.max(a, m.a * st.s);
                d = Math.max(d, m.d * st.s);
            };
            if (!l.p.length) {
                grow(lastStyle);
            }
            l.p.forEach(function(pl) {
                grow(pl.st);
            });
            l.a = a;
            l.skip = a + d;
            total += l.skip;
        });
        var y = vAlign === 1 ? (h - total) / 2 : (vAlign === 2 ? h - total : 0);
        var runs = [];
        var box = {x0: 0, y0: Math.min(0, y), x1: w, y1: Math.max(h, y + total)};
        lines.forEach(function(l) {
            var x = hAlign === 1 ? (w - l.w) / 2 : (hAlign === 2 ? w - l.w : 0);
            l.p.forEach(function(pl) {
                if (pl.t.trim().length) {
                    runs.push({t: pl.t, st: pl.st, x: x + pl.x, y: y + l.a});
                    box.x0 = Math.min(box.x0, x + pl.x);
                    box.x1 = Math.max(box.x1, x + pl.x + pl.w);
                }
            });
            y += l.skip;
        });
        return {runs: runs, box: box};
    };

    /* Bitmaps are kept by everything that shapes them, least recently used go first. */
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
    F.bitmap = function(w, h) {
        var c = document.createElement("canvas");
        c.width = Math.max(1, Math.min(4096, Math.ceil(w)));
        c.height = Math.max(1, Math.min(4096, Math.ceil(h)));
        return c;
    };

    F.text = function(f, u, o) {
        var text = F.str(u[o + 21], u[o + 22]);
        var alpha = f[o + 17];
        var fontSize = f[o + 20];
        var C = f[o + 8], D = f[o + 9];
        var pixelsPerLocal = Math.sqrt(C * C + D * D);
        if (!text || !(alpha > 0) || !(fontSize > 0) || !(pixelsPerLocal > 0)) {
            return;
        }
        var basePx = F.bucket(fontSize * pixelsPerLocal);
        var scale = basePx / fontSize;
        var w = f[o + 12], h = f[o + 13], flags = f[o + 3];
        var rgb = F.rgba(f[o + 14], f[o + 15], f[o + 16], 1);
        var key = "t" + basePx + "," + fontSize + "," + w + "," + h + "," + f[o + 4] + f[o + 5] +
                  flags + rgb + "|" + text.length + "|" + text;
        var e = F.cached(key, function() {
            var base = {b: (flags & 2) !== 0, i: (flags & 4) !== 0, c: null, s: fontSize};
            var lay = F.layout(text, base, w, h, f[o + 4], f[o + 5], (flags & 8) !== 0, scale);
            var pad = fontSize * 0.3;
            var b = lay.box;
            var rs = Math.min(scale, 4000 / (b.x1 - b.x0 + 2 * pad),
                              4000 / (b.y1 - b.y0 + 2 * pad));
            var c = F.bitmap((b.x1 - b.x0 + 2 * pad) * rs, (b.y1 - b.y0 + 2 * pad) * rs);
            var g = c.getContext("2d");
            lay.runs.forEach(function(r) {
                g.font = F.font(r.st.b, r.st.i, r.st.s * rs);
                g.fillStyle = r.st.c ? F.rgba(r.st.c[0], r.st.c[1], r.st.c[2], r.st.c[3]) : rgb;
                g.fillText(r.t, (r.x - b.x0 + pad) * rs, (r.y - b.y0 + pad) * rs);
            });
            return {c: c, x: b.x0 - pad, y: b.y0 - pad, w: c.width / rs, h: c.height / rs};
        });
        var ctx = F.ctx;
        ctx.setTransform(f[o + 6], f[o + 7], C, D, f[o + 10], f[o + 11]);
        ctx.globalAlpha = Math.min(1, alpha);
        ctx.drawImage(e.c, e.x, e.y, e.w, e.h);
        ctx.globalAlpha = 1;
    };

    /* One glyph or emoji scaled to fit its box, centred; tinted by multiplying, so a white
       command leaves an emoji's own colours alone. */
    F.glyph = function(f, u, o) {
        var text = F.str(u[o + 21], u[o + 22]);
        var alpha = f[o + 17];
        var A = f[o + 6], B = f[o + 7], C = f[o + 8], D = f[o + 9];
        var w = f[o + 12], h = f[o + 13];
        var boxW = w * Math.sqrt(A * A + B * B), boxH = h * Math.sqrt(C * C + D * D);
        if (!text || !(alpha > 0) || !(boxW >= 0.5) || !(boxH >= 0.5)) {
            return;
        }
        var flags = f[o + 3], bold = (flags & 2) !== 0, italic = (flags & 4) !== 0;
        var m = F.metrics(bold, italic);
        F.measure.font = F.font(bold, italic, 100);
        var natural = F.measure.measureText(text).width / 100;
        if (!(natural > 0)) {
            return;
        }
        var px = F.bucket(Math.min(boxW / natural, boxH / (m.a + m.d)));
        var r = f[o + 14], g = f[o + 15], b = f[o + 16];
        var white = r >= 1 && g >= 1 && b >= 1;
        var tint = F.rgba(r, g, b, 1);
        var key = "g" + px + "," + flags + (white ? "" : tint) + "|" + text.length + "|" + text;
        var e = F.cached(key, function() {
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
        var k = Math.min(w / e.c.width, h / e.c.height);
        var dw = e.c.width * k, dh = e.c.height * k;
        var ctx = F.ctx;
        ctx.setTransform(A, B, C, D, f[o + 10], f[o + 11]);
        ctx.globalAlpha = Math.min(1, alpha);
        ctx.drawImage(e.c, (w - dw) / 2, (h - dh) / 2, dw, dh);
        ctx.globalAlpha = 1;
    };
});

EM_JS(void, flinch_web_shape_init, (), {
    var F = Module["flinch"];
    var PI = Math.PI;
    /* The fill amount cuts the shape: horizontal keeps a band from the left (right from the
       end), vertical from the bottom (top from the end), radial a pie from 12 o'clock
       clockwise (anticlockwise from the end), measured in the box's normalised space so
       that a quarter is one quadrant of any box. */
    F.cut = function(ctx, fill, amount, fromEnd, w, h) {
        var big = 10 * (Math.abs(w) + Math.abs(h)) + 1000;
        if (fill === 1) {
            if (fromEnd) {
                ctx.rect(w * (1 - amount), -big, big, 2 * big);
            } else {
                ctx.rect(-big, -big, big + w * amount, 2 * big);
            }
        } else if (fill === 2) {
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
        var alpha = f[o + 17];
        var fill = f[o + 2];
        var amount = f[o + 19];
        amount = amount > 0 ? (amount < 1 ? amount : 1) : 0;
        if (!(alpha > 0) || (fill && amount <= 0)) {
            return;
        }
        var ctx = F.ctx;
        var w = f[o + 12], h = f[o + 13], shape = f[o + 1];
        ctx.setTransform(f[o + 6], f[o + 7], f[o + 8], f[o + 9], f[o + 10], f[o + 11]);
        var cut = fill && amount < 1;
        if (cut) {
            ctx.save();
            ctx.beginPath();
            F.cut(ctx, fill, amount, (f[o + 3] & 1) !== 0, w, h);
            ctx.clip();
        }
        ctx.beginPath();
        if (shape === 1) {
            var r = Math.min(f[o + 18], w / 2, h / 2);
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
        } else if (shape === 2) {
            if (w > 0 && h > 0) {
                ctx.ellipse(w / 2, h / 2, w / 2, h / 2, 0, 0, 2 * PI);
            }
        } else if (shape === 3) {
            var start = f[o + 23], count = f[o + 24];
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
        ctx.fillStyle = F.rgba(f[o + 14], f[o + 15], f[o + 16], alpha);
        ctx.fill();
        if (cut) {
            ctx.restore();
        }
    };
});

// One frame: black everywhere, the list's screen area (the reference screen and the margins
// it was built for) in the clear colour, then the commands clipped to it. Clips are
// axis-aligned rectangles on screen, each within the one outside it.
EM_JS(void, flinch_web_draw, (const float* words, int count, int stride, const float* points,
                               int pointCount, float r, float g, float b, float scale, float ox,
                               float oy, const float* area), {
    var F = Module["flinch"];
    var ctx = F.ctx;
    var W = F.canvas.width, H = F.canvas.height;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, W, H);
    var a = area >> 2;
    var x0 = Math.max(0, Math.round(ox + HEAPF32[a] * scale));
    var y0 = Math.max(0, Math.round(oy + HEAPF32[a + 1] * scale));
    var x1 = Math.min(W, Math.round(ox + HEAPF32[a + 2] * scale));
    var y1 = Math.min(H, Math.round(oy + HEAPF32[a + 3] * scale));
    ctx.fillStyle = F.rgba(r, g, b, 1);
    ctx.fillRect(x0, y0, x1 - x0, y1 - y0);
    ctx.save();
    ctx.beginPath();
    ctx.rect(x0, y0, x1 - x0, y1 - y0);
    ctx.clip();
    var clips = [[x0, y0, x1, y1]];
    var f = HEAPF32, u = HEAPU32, pts = points >> 2;
    for (var i = 0; i < count; ++i) {
        var o = (words >> 2) + i * stride;
        var kind = f[o];
        if (kind === 3) {
            var A = f[o + 6], B = f[o + 7], C = f[o + 8], D = f[o + 9];
            var E = f[o + 10], G = f[o + 11];
            var w = f[o + 12], h = f[o + 13];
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
        if (kind === 4) {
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
        if (kind === 0) {
            F.shape(f, o, pts, pointCount);
        } else if (kind === 1) {
            F.text(f, u, o);
        } else if (kind === 2) {
            F.glyph(f, u, o);
        }
    }
    while (clips.length) {
        clips.pop();
        ctx.restore();
    }
});

EM_JS(int, flinch_web_canvas_size, (), { return Module["flinch"].size(); });
EM_JS(void, flinch_web_audio_start, (int rate), {
    var F = Module["flinch"];
    F.wantAudio = true;
    F.rate = rate;
});
EM_JS(void, flinch_web_audio_stop, (), {
    var F = Module["flinch"];
    F.wantAudio = false;
    if (F.audio) {
        F.node.disconnect();
        F.audio.close().then(function() {}, function() {});
        F.audio = null;
    }
});
EM_JS(int, flinch_web_audio_live, (), {
    var A = Module["flinch"].audio;
    return A && A.state === "running" ? 1 : 0;
});
EM_JS(void, flinch_web_keep_on, (int on), { Module["flinch"].keep(on !== 0); });
/* 1 Android, 2 iPhone or iPad (which may call itself a Mac with a touch screen), 0 other. */
EM_JS(int, flinch_web_system, (), {
    var ua = navigator.userAgent || "";
    if (ua.indexOf("Android") >= 0) {
        return 1;
    }
    var apple = ua.indexOf("iPhone") >= 0 || ua.indexOf("iPad") >= 0 || ua.indexOf("iPod") >= 0;
    if (apple || (ua.indexOf("Macintosh") >= 0 && navigator.maxTouchPoints > 1)) {
        return 2;
    }
    return 0;
});
/* A fine pointer that can hover is a mouse: a computer, which has a keyboard. A phone or a
   tablet has neither, until a key is pressed. */
EM_JS(int, flinch_web_keyboard_likely, (), {
    return window.matchMedia && window.matchMedia("(hover: hover) and (pointer: fine)").matches
               ? 1 : 0;
});
/* The names of the keys on the player's layout, where the browser tells them (Chromium's
   navigator.keyboard); asked again when the layout may have changed: when the page comes back
   and now and then while keys are pressed. */
EM_JS(void, flinch_web_layout_init, (), {
    var F = Module["flinch"];
    if (!navigator.keyboard || !navigator.keyboard.getLayoutMap) {
        return;
    }
    F.keyLayoutAsked = 0;
    F.keyLayout = function() {
        var now = Date.now();
        if (now - F.keyLayoutAsked < 1000) {
            return;
        }
        F.keyLayoutAsked = now;
        navigator.keyboard.getLayoutMap().then(function(map) {
            _flinch_web_layout(0, 0);
            map.forEach(function(name, code) {
                if (code.length < 24 && name.length < 8 && name.indexOf("\t") < 0) {
                    _flinch_web_layout(1, F.put(code + "\t" + name));
                }
            });
            _flinch_web_layout(2, 0);
        }, function() {});
    };
    F.keyLayout();
    window.addEventListener("focus", F.keyLayout);
    window.addEventListener("keydown", F.keyLayout);
    if (navigator.keyboard.addEventListener) {
        navigator.keyboard.addEventListener("layoutchange", F.keyLayout);
    }
});
EM_JS(void, flinch_web_open, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
});
// clang-format on

namespace engine {

namespace {

WebBackend* active = nullptr;
char inbox[1024];

// Words per draw command; the page reads the same offsets (see flinch_web_draw).
constexpr int Stride = 25;

void PutWord(float* at, uint32_t bits) {
    std::memcpy(at, &bits, sizeof bits);
}

} // namespace

WebBackend* ActiveWebBackend() {
    return active;
}

WebBackend::WebBackend() {
    active = this;
    flinch_web_init(inbox, static_cast<int>(sizeof inbox));
    flinch_web_text_init();
    flinch_web_shape_init();
    KeyNames::SetKeyboardKnown(flinch_web_keyboard_likely() != 0);
    flinch_web_layout_init();
}

WebBackend::~WebBackend() {
    StopAudio();
    KeepScreenOn(false);
    if (active == this) {
        active = nullptr;
    }
}

void WebBackend::Poll(std::vector<PlatformEvent>& out) {
    out.insert(out.end(), queued.begin(), queued.end());
    queued.clear();
}

void WebBackend::Inject(const PlatformEvent& e) {
    if (e.type == PlatformEvent::Type::Pause || e.type == PlatformEvent::Type::Resume) {
        SetPaused(e.type == PlatformEvent::Type::Pause);
    } else {
        queued.push_back(e);
    }
}

void WebBackend::Present(const DrawList& list) {
    lastList = &list;
    int packed = flinch_web_canvas_size();
    float width = static_cast<float>(packed & 0xFFFF);
    float height = static_cast<float>(packed >> 16);
    Letterbox box = Letterbox::Fit(width, height);
    Affine screen{box.scale, 0, 0, box.scale, box.offsetX, box.offsetY};
    commandWords.assign(list.cmds.size() * Stride, 0.0f);
    float* w = commandWords.data();
    for (const DrawCmd& cmd : list.cmds) {
        Affine t = screen * cmd.transform;
        w[0] = static_cast<float>(cmd.kind);
        w[1] = static_cast<float>(cmd.shape);
        w[2] = static_cast<float>(cmd.fill);
        w[3] = static_cast<float>((cmd.fillFromEnd ? 1 : 0) | (cmd.bold ? 2 : 0) |
                                  (cmd.italic ? 4 : 0) | (cmd.rich ? 8 : 0));
        w[4] = static_cast<float>(cmd.hAlign);
        w[5] = static_cast<float>(cmd.vAlign);
        w[6] = t.a;
        w[7] = t.b;
        w[8] = t.c;
        w[9] = t.d;
        w[10] = t.e;
        w[11] = t.f;
        w[12] = cmd.size.x;
        w[13] = cmd.size.y;
        w[14] = cmd.color.r;
        w[15] = cmd.color.g;
        w[16] = cmd.color.b;
        w[17] = cmd.color.a;
        w[18] = cmd.radius;
        w[19] = cmd.fillAmount;
        w[20] = cmd.fontSize;
        if (cmd.text != nullptr) {
            PutWord(w + 21, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cmd.text->data())));
            PutWord(w + 22, static_cast<uint32_t>(cmd.text->size()));
        }
        w[23] = static_cast<float>(cmd.polyStart);
        w[24] = static_cast<float>(cmd.polyCount);
        w += Stride;
    }
    const Color& clear = list.clearColor;
    const float area[4] = {list.area.left, list.area.top, list.area.right, list.area.bottom};
    flinch_web_draw(commandWords.data(), static_cast<int>(list.cmds.size()), Stride,
                    reinterpret_cast<const float*>(list.points.data()),
                    static_cast<int>(list.points.size()), clear.r, clear.g, clear.b, box.scale,
                    box.offsetX, box.offsetY, area);
}

ScreenArea WebBackend::VisibleArea() {
    int packed = flinch_web_canvas_size();
    float width = static_cast<float>(packed & 0xFFFF);
    float height = static_cast<float>(packed >> 16);
    return Letterbox::Fit(width, height).Visible(width, height);
}

void WebBackend::Redraw() {
    if (lastList != nullptr) {
        Present(*lastList);
    }
}

void WebBackend::Advance(float dt) {
    if (mixer == nullptr || flinch_web_audio_live() != 0) {
        discardRemainder = 0;
        return;
    }
    double frames = static_cast<double>(dt) * mixer->SampleRate() + discardRemainder;
    int whole = static_cast<int>(frames);
    discardRemainder = frames - whole;
    if (whole > 0) {
        mixer->RenderDiscard(whole);
    }
}

bool WebBackend::SaveScreenshot(const std::string& path, const DrawList&) {
    Log("screenshot: a page cannot write '" + path +
        "'; use the browser's own screenshot (the browser tests take them with Playwright)");
    return false;
}

void WebBackend::StartAudio(Mixer& m) {
    mixer = &m;
    flinch_web_audio_start(m.SampleRate());
}

void WebBackend::StopAudio() {
    flinch_web_audio_stop();
    mixer = nullptr;
}

void WebBackend::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log("refusing to open an address that is not a plain http or https one (" +
            std::to_string(url.size()) + " bytes)");
        return;
    }
    flinch_web_open(url.c_str());
}

std::string WebBackend::Platform() const {
    switch (flinch_web_system()) {
    case 1:
        return "android";
    case 2:
        return "ios";
    default:
        return "web";
    }
}

void WebBackend::KeepScreenOn(bool on) {
    flinch_web_keep_on(on ? 1 : 0);
}

void WebBackend::PointerEvent(PlatformEvent::Type type, int id, PointerButton button, float x,
                              float y, float width, float height) {
    Letterbox box = Letterbox::Fit(width, height);
    queued.push_back(PlatformEvent::Pointer(type, id, box.ToReference({x, y}), button));
}

void WebBackend::KeyEvent(bool down, const char* code) {
    queued.push_back(
        PlatformEvent::Key(down ? PlatformEvent::Type::KeyDown : PlatformEvent::Type::KeyUp, code));
}

void WebBackend::WheelEvent(float x, float y, float dx, float dy, float width, float height) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        return;
    }
    Letterbox box = Letterbox::Fit(width, height);
    queued.push_back(PlatformEvent::Wheel(box.ToReference({x, y}), {dx, dy}));
}

void WebBackend::SetPaused(bool pause) {
    if (pause == paused) {
        return;
    }
    paused = pause;
    queued.push_back(
        PlatformEvent::Simple(pause ? PlatformEvent::Type::Pause : PlatformEvent::Type::Resume));
}

float* WebBackend::RenderAudio(int frames) {
    if (mixer == nullptr || frames <= 0) {
        return nullptr;
    }
    audioBuffer.resize(static_cast<size_t>(frames) * 2);
    mixer->Render(audioBuffer.data(), frames, 2);
    audioRunning = true; // the context runs: the player hears the game from now on
    return audioBuffer.data();
}

} // namespace engine

// The page calls these from its event handlers and its audio callback.
extern "C" {

EMSCRIPTEN_KEEPALIVE void flinch_web_pointer(int type, int id, int button, float x, float y,
                                             float width, float height) {
    engine::WebBackend* b = engine::ActiveWebBackend();
    if (b == nullptr || type < 0 || type > 2 || button < 0 || button > 2) {
        return;
    }
    using T = engine::PlatformEvent::Type;
    const T types[3] = {T::PointerDown, T::PointerMove, T::PointerUp};
    b->PointerEvent(types[type], id, static_cast<engine::PointerButton>(button), x, y, width,
                    height);
}

EMSCRIPTEN_KEEPALIVE void flinch_web_key(int down, const char* code) {
    if (engine::WebBackend* b = engine::ActiveWebBackend()) {
        b->KeyEvent(down != 0, code);
    }
}

EMSCRIPTEN_KEEPALIVE void flinch_web_wheel(float x, float y, float dx, float dy, float width,
                                           float height) {
    if (engine::WebBackend* b = engine::ActiveWebBackend()) {
        b->WheelEvent(x, y, dx, dy, width, height);
    }
}

// The layout map arrives in three steps: begin (0), one "code<TAB>name" per key (1), end (2).
EMSCRIPTEN_KEEPALIVE void flinch_web_layout(int step, const char* entry) {
    static std::unordered_map<std::string, std::string> names;
    if (step == 0) {
        names.clear();
    } else if (step == 1 && entry != nullptr) {
        const std::string_view e(entry);
        const size_t tab = e.find('\t');
        if (tab != std::string_view::npos && tab > 0 && tab + 1 < e.size()) {
            names[std::string(e.substr(0, tab))] = std::string(e.substr(tab + 1));
        }
    } else if (step == 2) {
        engine::KeyNames::SetLayout(names);
    }
}

EMSCRIPTEN_KEEPALIVE float* flinch_web_audio(int frames) {
    engine::WebBackend* b = engine::ActiveWebBackend();
    return b != nullptr ? b->RenderAudio(frames) : nullptr;
}

EMSCRIPTEN_KEEPALIVE void flinch_web_pause(int paused, int hidden) {
    engine::WebBackend* b = engine::ActiveWebBackend();
    if (b == nullptr) {
        return;
    }
    b->SetPaused(paused != 0);
    using Change = engine::WebBackend::PageChange;
    if (b->onPageChange && (paused == 0 || hidden != 0)) {
        b->onPageChange(paused != 0 ? Change::Hidden : Change::Shown);
    }
}

EMSCRIPTEN_KEEPALIVE void flinch_web_flush() {
    engine::WebBackend* b = engine::ActiveWebBackend();
    if (b != nullptr && b->onPageChange) {
        b->onPageChange(engine::WebBackend::PageChange::Leaving);
    }
}

EMSCRIPTEN_KEEPALIVE void flinch_web_redraw() {
    if (engine::WebBackend* b = engine::ActiveWebBackend()) {
        b->Redraw();
    }
}

} // extern "C"
