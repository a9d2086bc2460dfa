// A short buzz for a player: the phone's vibration where the browser has one (both players
// hold the same phone, so either player's buzz is felt). Browsers without it, and desktop
// pages, feel nothing.
mergeInto(LibraryManager.library, {
    flinch_web_buzz: function(player, strength, seconds) {
        if (typeof navigator === "undefined" || typeof navigator.vibrate !== "function") {
            return;
        }
        var ms = Math.round(Math.max(0, Math.min(seconds, 2)) * 1000 * Math.max(0, Math.min(strength, 1)));
        if (ms > 0) {
            try {
                navigator.vibrate(ms);
            } catch (e) {
                // A page not yet touched may be refused; the next buzz tries again.
            }
        }
    },
});
