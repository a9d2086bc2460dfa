// A short buzz for a player: the rumble of their game pad where they play with one (pads.js),
// else the phone's vibration where the browser has one (both players hold the same phone, so
// either player's buzz is felt). A pad without rumble, and desktop pages, feel nothing.
mergeInto(LibraryManager.library, {
    flinch_web_buzz: function(player, strength, seconds) {
        var level = Math.max(0, Math.min(strength, 1));
        var ms = Math.round(Math.max(0, Math.min(seconds, 2)) * 1000);
        var pads = Module["flinch"].pads;
        var pad = pads && pads[player - 1];
        if (pad) {
            try {
                var g = navigator.getGamepads()[pad.index];
                if (g && g.vibrationActuator && ms > 0) {
                    g.vibrationActuator.playEffect("dual-rumble",
                        {duration: ms, strongMagnitude: level, weakMagnitude: level}).catch(function() {});
                }
            } catch (e) {
            }
            return;
        }
        if (typeof navigator === "undefined" || typeof navigator.vibrate !== "function") {
            return;
        }
        ms = Math.round(ms * level);
        if (ms > 0) {
            try {
                navigator.vibrate(ms);
            } catch (e) {
                // A page not yet touched may be refused; the next buzz tries again.
            }
        }
    },
});
