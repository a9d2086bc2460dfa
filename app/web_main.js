// The page side of app/web_main.cpp: the address's flags, the status line over the page, the
// first-frame mark, and the hooks the browser tests call (tests/e2e/harness.mjs), which stay
// here beside their C++ exports rather than in the engine's backend.
mergeInto(LibraryManager.library, {
    // The query string as one argument a line: "?scene=Level&trace" -> "--scene\nLevel\n--trace\n".
    flinch_web_query_length: function() {
        var flags = {trace: 1, help: 1, headless: 1};
        var args = "";
        new URLSearchParams(location.search).forEach(function(value, name) {
            args += "--" + name + "\n";
            if (!flags[name] || value !== "") {
                args += value + "\n";
            }
        });
        Module["flinch"].query = args;
        return lengthBytesUTF8(args);
    },

    flinch_web_query_read: function(out, bytes) {
        stringToUTF8(Module["flinch"].query, out, bytes);
    },

    // The duel relay the page was served beside: the one ws:// origin its own policy lets it
    // reach (tools/web/serve.mjs writes it there); "" when the policy names none.
    flinch_web_default_relay_length: function() {
        var relay = "";
        var meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]');
        var policy = meta ? meta.getAttribute("content") || "" : "";
        policy.split(";").forEach(function(part) {
            var words = part.trim().split(/\s+/);
            if (words[0] === "connect-src") {
                words.slice(1).forEach(function(w) {
                    if (!relay && /^ws:\/\/[^\s'"]+$/.test(w)) {
                        relay = w;
                    }
                });
            }
        });
        Module["flinch"].defaultRelay = relay;
        return lengthBytesUTF8(relay);
    },

    flinch_web_default_relay_read: function(out, bytes) {
        stringToUTF8(Module["flinch"].defaultRelay, out, bytes);
    },

    // The page's own address, for the link a friend opens to join a duel made here; its
    // length in bytes, or 0 when it does not fit.
    flinch_web_page_address: function(out, bytes) {
        var address = location.href;
        if (lengthBytesUTF8(address) + 1 > bytes) {
            return 0;
        }
        stringToUTF8(address, out, bytes);
        return lengthBytesUTF8(address);
    },

    // The line over the page: why the game did not start, or that it has ended.
    flinch_web_status: function(text, error) {
        var line = UTF8ToString(text);
        if (error) {
            console.error(line);
        } else {
            console.log(line);
        }
        var el = document.getElementById("status");
        if (el) {
            el.textContent = line;
            el.hidden = false;
        }
        document.documentElement.classList.remove("running");
    },

    flinch_web_started: function() {
        performance.mark("flinch-main-done");
        document.documentElement.classList.add("running");
    },

    flinch_web_main: function() {
        performance.mark("flinch-main");
    },

    // The scene pack app/web_pack.js fetched, copied into the module's memory once (the page
    // lets go of its own copy): its size, with its address in *out; -1 with the reason in the
    // console when it did not come.
    flinch_web_pack__deps: ["malloc"],
    flinch_web_pack: function(out) {
        var pack = Module["flinchPack"];
        HEAP32[out >> 2] = 0;
        if (!pack || !pack.bytes) {
            console.error("the scene pack did not load: " + (pack && pack.error ? pack.error : "no pack was asked for"));
            return -1;
        }
        var bytes = pack.bytes;
        pack.bytes = null;
        var at = _malloc(Math.max(bytes.length, 1));
        if (!at) {
            return -1;
        }
        HEAPU8.set(bytes, at);
        HEAP32[out >> 2] = at;
        return bytes.length;
    },

    // The moment the first frame of the game is on the canvas, as seen from the navigation
    // start (performance.getEntriesByName("flinch-first-frame"); bench/web_bench.sh reads it).
    flinch_web_first_frame: function() {
        performance.mark("flinch-first-frame");
    },

    // Look-ups by path, the active scene, an object's text, where a point of the reference
    // screen is on the page, and the duel relay link (Module.flinch.find/scene/textOf/rect/
    // toPage/duelProbe).
    flinch_web_test_hooks: function() {
        var F = Module["flinch"];
        F.find = function(path) {
            return _flinch_test_find(F.put(path)) === 1;
        };
        F.scene = function() {
            return UTF8ToString(_flinch_test_scene());
        };
        F.textOf = function(path) {
            return UTF8ToString(_flinch_test_text(F.put(path)));
        };
        F.rect = function(path) {
            var p = _flinch_test_rect(F.put(path)) >> 2;
            if (!p) {
                return null;
            }
            return {x: HEAPF32[p], y: HEAPF32[p + 1], w: HEAPF32[p + 2], h: HEAPF32[p + 3]};
        };
        // The duel relay link on its own: open(url) asks the relay for a room, poll() says
        // what came of it (flinch_test_duel_poll).
        F.duelProbe = {
            open: function(url) {
                return _flinch_test_duel_open(F.put(url)) === 1;
            },
            poll: function() {
                return UTF8ToString(_flinch_test_duel_poll());
            },
        };
        // The duel the page plays: state() is its phase, room code, frame, match seconds,
        // whether it is over and how it ended; trace() the lines traced since the last call
        // (with ?trace).
        F.duel = {
            state: function() {
                return JSON.parse(UTF8ToString(_flinch_test_duel_state()));
            },
            trace: function() {
                return UTF8ToString(_flinch_test_duel_trace());
            },
        };
        F.toPage = function(x, y) {
            var r = F.canvas.getBoundingClientRect();
            var s = Math.min(r.width / 1080, r.height / 1920);
            return {x: r.left + (r.width - 1080 * s) / 2 + x * s,
                    y: r.top + (r.height - 1920 * s) / 2 + y * s};
        };
    },
});
