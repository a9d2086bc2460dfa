// Game pads (the Gamepad API): the first two pads with the standard layout play for player 1
// and player 2, and their buttons reach the game as the desktop's pad codes (Pad1South,
// Pad2Start, Pad1Up...), so the scenes' bindings and hints are the same. The API has no button
// events: navigator.getGamepads() is read before every frame. A pad that goes lets go of what
// it held, and a waiting third pad takes its place; while the page is paused (hidden,
// blurred) the engine forgets held buttons, and a button still down counts again only once
// it has been let go.
mergeInto(LibraryManager.library, {
    flinch_web_pads_init: function() {
        var F = Module["flinch"];
        // The standard layout's buttons by index; the triggers (6, 7) and the home button
        // (16) are not the game's, as on the desktop.
        var names = ["South", "East", "West", "North", "L1", "R1", "", "", "Select", "Start", "L3", "R3",
            "Up", "Down", "Left", "Right"];
        F.pads = [null, null];
        if (!navigator.getGamepads) {
            F.padsPoll = F.noop;
            return;
        }
        // 1 Xbox, 2 PlayStation, 3 Nintendo: which glyphs the hints show. The pad's name
        // carries its maker's USB vendor number (054c Sony, 057e Nintendo) or its own name.
        var style = function(id) {
            var s = id.toLowerCase();
            if (/054c|playstation|dualshock|dualsense|sony/.test(s)) {
                return 2;
            }
            return /057e|nintendo|switch|joy-con|pro controller/.test(s) ? 3 : 1;
        };
        var shown = function(id) {
            return id.replace(/[^\x20-\x7e]/g, "?").slice(0, 80) || "game pad";
        };
        var send = function(player, button, down) {
            _flinch_web_key(down ? 1 : 0, F.put("Pad" + player + button));
        };
        var gone = function(p) {
            var pad = F.pads[p];
            for (var b = 0; b < names.length; ++b) {
                if (pad.held & (1 << b)) {
                    send(p + 1, names[b], false);
                }
            }
            F.pads[p] = null;
            _flinch_web_pad(p + 1, 0, 0);
        };
        // Reading the pads starts the browser's game pad service, a good part of the page's
        // start, so the first frame reads none (nothing pressed before it could reach it) and
        // the listeners come once it is on the screen; a pad connected meanwhile is found by
        // the poll every later frame makes.
        F.padsPoll = F.noop;
        var poll = function() {
            var list;
            try {
                list = navigator.getGamepads() || [];
            } catch (x) {
                return;
            }
            var p, pad;
            for (p = 0; p < 2; ++p) {
                pad = F.pads[p];
                var now = pad && list[pad.index];
                if (pad && (!now || !now.connected || now.id !== pad.id)) {
                    gone(p);
                }
            }
            for (var i = 0; i < list.length; ++i) {
                var g = list[i];
                if (!g || !g.connected || (F.pads[0] && F.pads[0].index === i) ||
                    (F.pads[1] && F.pads[1].index === i)) {
                    continue;
                }
                if (g.mapping !== "standard") {
                    F.warn("pads: " + shown(g.id) + " has no standard button layout; it does not play");
                    continue;
                }
                p = !F.pads[0] ? 0 : !F.pads[1] ? 1 : -1;
                if (p < 0) {
                    F.warn("pads: " + shown(g.id) + " is a third pad; two play, it waits until one is unplugged");
                    continue;
                }
                F.pads[p] = {index: i, id: g.id, held: 0, stale: 0};
                _flinch_web_pad(p + 1, style(g.id), F.put(shown(g.id)));
            }
            if (F.paused) {
                return;
            }
            for (p = 0; p < 2; ++p) {
                pad = F.pads[p];
                var buttons = pad ? list[pad.index].buttons : [];
                for (var b = 0; b < names.length && b < buttons.length; ++b) {
                    var bit = 1 << b;
                    var down = !!buttons[b] && buttons[b].pressed === true;
                    if (pad.stale & bit) {
                        if (!down) {
                            pad.stale &= ~bit;
                        }
                    } else if (names[b] && down !== !!(pad.held & bit)) {
                        pad.held ^= bit;
                        send(p + 1, names[b], down);
                    }
                }
            }
        };
        // The engine forgets held buttons on a pause; the ones still down wait to be let go.
        F.padsLetGo = function() {
            for (var p = 0; p < 2; ++p) {
                var pad = F.pads[p];
                if (pad) {
                    pad.stale |= pad.held;
                    pad.held = 0;
                }
            }
        };
        requestAnimationFrame(function() {
            setTimeout(function() {
                F.padsPoll = poll;
                window.addEventListener("gamepadconnected", function() {
                    F.padsPoll();
                });
                window.addEventListener("gamepaddisconnected", function() {
                    F.padsPoll();
                });
            }, 0);
        });
    },

    flinch_web_pads_poll: function() {
        Module["flinch"].padsPoll();
    },
});
