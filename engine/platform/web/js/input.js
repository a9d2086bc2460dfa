// Input and the page's life. Pointer positions go over in canvas pixels (the engine applies
// the letterbox); every finger and every mouse button is a pointer of its own; keys go by
// KeyboardEvent.code. A hidden or blurred page, or a phone on its side, is an application
// pause.
mergeInto(LibraryManager.library, {
    flinch_web_input_init: function() {
        var F = Module["flinch"];
        var canvas = F.canvas;
        F.fingers = [];
        F.mouse = 0;
        F.keys = {};
        F.paused = false;
        F.blurred = false;

        var place = function(e) {
            var r = canvas.getBoundingClientRect();
            return {x: (e.clientX - r.left) * canvas.width / Math.max(1, r.width),
                    y: (e.clientY - r.top) * canvas.height / Math.max(1, r.height)};
        };
        var send = function(type, id, button, e) {
            var p = place(e);
            _flinch_web_pointer(type, id, button, p.x, p.y, canvas.width, canvas.height);
        };
        // e.button 0 left, 1 middle, 2 right; e.buttons bits 1 left, 2 right, 4 middle;
        // engine ids 0 primary, 1 secondary, 2 middle.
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
        // Fingers take the lowest free slot, as on the desktop: ids 100, 101, ...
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
                    F.guard();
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
        // No scrolling, pinching, double-tap zoom, callouts or menus over the game.
        var stop = function(e) {
            e.preventDefault();
        };
        canvas.addEventListener("touchstart", stop, active);
        canvas.addEventListener("touchmove", stop, active);
        canvas.addEventListener("touchend", function() {
            F.unlock();
        });
        canvas.addEventListener("dblclick", stop, active);
        // The wheel in notches: a line or a page counts as one, pixels by the hundred.
        canvas.addEventListener("wheel", function(e) {
            e.preventDefault();
            var per = e.deltaMode === 0 ? 100 : (e.deltaMode === 1 ? 3 : 1);
            var p = place(e);
            _flinch_web_wheel(p.x, p.y, e.deltaX / per, e.deltaY / per, canvas.width, canvas.height);
        }, active);
        document.addEventListener("contextmenu", stop, active);
        document.addEventListener("gesturestart", stop, active);
        document.addEventListener("selectstart", stop, active);

        var key = function(down) {
            return function(e) {
                var code = e.code;
                if (!code || code.length > 23) {
                    return;
                }
                var functionKey = /^F[0-9]/.test(code) && code.length <= 3;
                if (!(e.ctrlKey || e.metaKey || e.altKey || functionKey)) {
                    e.preventDefault();
                }
                if (down) {
                    F.unlock();
                    F.guard();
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

        // Hidden or blurred pauses; the engine forgets whatever was held, and so do we. A
        // phone on its side shows "turn your phone" over the game (the page's style sheet,
        // with the same query) and the game pauses until it is upright again.
        F.sideways = window.matchMedia("(orientation: landscape) and (pointer: coarse) and (max-height: 500px)");
        F.life = function() {
            var hidden = document.visibilityState === "hidden";
            var pause = hidden || F.blurred || F.sideways.matches;
            if (pause !== F.paused) {
                F.paused = pause;
                if (pause) {
                    F.fingers = [];
                    F.mouse = 0;
                    F.keys = {};
                    if (F.padsLetGo) {
                        F.padsLetGo();
                    }
                }
                _flinch_web_pause(pause ? 1 : 0, hidden ? 1 : 0);
            }
            if (F.audio) {
                if (hidden) {
                    F.audio.suspend().then(F.noop, F.noop);
                } else if (F.audio.state !== "running") {
                    F.audio.resume().then(F.noop, F.noop);
                }
            }
            if (!hidden) {
                F.wake();
            }
        };
        document.addEventListener("visibilitychange", F.life);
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

        // Back (a phone's back gesture in a tab, the browser's Back button) comes to the game
        // first: an entry of the page's own sits over the page in the history, and a Back that
        // takes it away is the game's Back (it pauses a match, goes back a screen) and puts it
        // back at once. Only the main menu lets the browser go back (flinch_web_leave). Each
        // entry's state holds the page's place in the history. Chromium's Back button skips a
        // page's entries until the page has had a tap or a key since it made them (or since the
        // last Back): a second Back with no touch in between leaves the page.
        // The entries are made once the first frame is on the screen (the history is the
        // browser's to write, and slow to ask): a Back before it leaves a page that showed
        // nothing yet.
        F.guarded = false;
        F.guard = function() {
            var at = history.state ? history.state.at : 0;
            if (!F.guarded && !F.leaving && history.state && history.state.flinch === "page") {
                history.pushState({flinch: "guard", at: at}, "");
                F.guarded = true;
            }
        };
        window.addEventListener("popstate", function(e) {
            var st = e.state;
            F.guarded = !!st && st.flinch === "guard";
            if (F.leaving) {
                F.leaving = false;
            } else if (st && st.flinch === "page") {
                F.guard();
                _flinch_web_back();
            }
        });
        window.addEventListener("pageshow", function(e) {
            if (e.persisted) {
                F.leaving = false;
                F.guard();
            }
        });
        requestAnimationFrame(function() {
            setTimeout(function() {
                var state = history.state;
                if (!state || (state.flinch !== "page" && state.flinch !== "guard")) {
                    history.replaceState({flinch: "page", at: history.length - 1}, "");
                }
                F.guarded = history.state.flinch === "guard";
                F.guard();
            }, 0);
        });
        if (F.sideways.matches) {
            F.life();
        }
    },

    // The main menu had nothing to close: the page goes back past its own entry to the one
    // before it. A tab opened on the game has none: its entry goes, so that the next Back
    // leaves the tab.
    flinch_web_leave: function() {
        var F = Module["flinch"];
        var st = history.state;
        if (F.leaving || !st) {
            return;
        }
        if (st.at > 0) {
            F.leaving = true;
            history.go(F.guarded ? -2 : -1);
        } else if (F.guarded) {
            F.leaving = true;
            history.back();
            F.warn("back: nothing before the game in this tab; one more Back leaves it");
        }
    },

    // A fine pointer that can hover is a mouse: a computer, which has a keyboard. A phone or
    // a tablet has neither, until a key is pressed.
    flinch_web_keyboard_likely: function() {
        return window.matchMedia && window.matchMedia("(hover: hover) and (pointer: fine)").matches
            ? 1 : 0;
    },

    // The names of the keys on the player's layout, where the browser tells them (Chromium's
    // navigator.keyboard); asked again when the layout may have changed: when the page comes
    // back and now and then while keys are pressed.
    flinch_web_layout_init: function() {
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
            }, F.noop);
        };
        F.keyLayout();
        window.addEventListener("focus", F.keyLayout);
        window.addEventListener("keydown", F.keyLayout);
        if (navigator.keyboard.addEventListener) {
            navigator.keyboard.addEventListener("layoutchange", F.keyLayout);
        }
    },
});
