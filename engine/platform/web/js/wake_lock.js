// The screen stays on while the game wants it. The browser drops the lock whenever the page
// is hidden, so it is asked for again on the way back (input.js calls F.wake then) and on
// taps, for browsers that want a gesture.
mergeInto(LibraryManager.library, {
    flinch_web_wake_init: function() {
        var F = Module["flinch"];
        F.keepOn = false;
        // Asked for once the first frame is on the screen: nothing before it needs the screen
        // kept on, and the request is a round trip to the browser.
        var started = false;
        requestAnimationFrame(function() {
            setTimeout(function() {
                started = true;
                F.wake();
            }, 0);
        });
        F.wake = function() {
            if (!started || !F.keepOn || F.lock || F.locking || document.visibilityState !== "visible" ||
                !navigator.wakeLock) {
                return;
            }
            F.locking = true;
            navigator.wakeLock.request("screen").then(function(lock) {
                F.locking = false;
                if (!F.keepOn) {
                    lock.release().then(F.noop, F.noop);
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
        F.keep = function(on) {
            F.keepOn = on;
            if (on) {
                F.wake();
            } else if (F.lock) {
                F.lock.release().then(F.noop, F.noop);
                F.lock = null;
            }
        };
    },

    flinch_web_keep_on: function(on) {
        Module["flinch"].keep(on !== 0);
    },
});
