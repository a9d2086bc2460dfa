// The page's link to the duel relay: one WebSocket carrying whole binary messages. Nothing
// here waits: what arrives is queued until the engine takes it, what the engine sends goes to
// the socket's own buffer, and opening, closing and errors are kept for the engine to read.
mergeInto(LibraryManager.library, {
    flinch_duel_open: function(url) {
        var F = Module["flinch"];
        var link = {state: 0, reason: "", incoming: [], outgoing: [], socket: null};
        F.duelLinks = F.duelLinks || [];
        F.duelLinks.push(link);
        var id = F.duelLinks.length;
        var fail = function(words) {
            if (link.state !== 2) {
                link.state = 2;
                link.reason = words;
            }
        };
        try {
            link.socket = new WebSocket(UTF8ToString(url), "flinch-duel");
        } catch (e) {
            fail("the relay address was refused: " + e.message);
            return id;
        }
        link.socket.binaryType = "arraybuffer";
        link.socket.onopen = function() {
            if (link.state === 0) {
                link.state = 1;
                // What was sent while the socket opened goes first, in its order.
                for (var i = 0; i < link.outgoing.length; ++i) {
                    link.socket.send(link.outgoing[i]);
                }
            }
            link.outgoing = [];
        };
        link.socket.onmessage = function(event) {
            if (event.data instanceof ArrayBuffer) {
                link.incoming.push(new Uint8Array(event.data));
            } else {
                fail("the relay sent text, not a duel message");
                link.socket.close();
            }
        };
        link.socket.onerror = function() {
            fail(link.state === 0 ? "cannot connect to the relay" : "the relay connection failed");
        };
        link.socket.onclose = function(event) {
            fail(link.state === 0 ? "cannot connect to the relay"
                                  : "the relay closed the connection" +
                                        (event.reason ? ": " + event.reason : ""));
        };
        return id;
    },

    // 0: connecting, 1: open, 2: closed.
    flinch_duel_state: function(id) {
        var link = Module["flinch"].duelLinks[id - 1];
        return link ? link.state : 2;
    },

    flinch_duel_send: function(id, data, length) {
        var link = Module["flinch"].duelLinks[id - 1];
        if (!link || link.state === 2) {
            return 0;
        }
        if (link.state === 0) {
            link.outgoing.push(HEAPU8.slice(data, data + length));
            return 1;
        }
        try {
            link.socket.send(HEAPU8.slice(data, data + length));
            return 1;
        } catch (e) {
            link.state = 2;
            link.reason = "the relay connection failed";
            return 0;
        }
    },

    // The size of the oldest message not yet taken; -1 when there is none.
    flinch_duel_next_length: function(id) {
        var link = Module["flinch"].duelLinks[id - 1];
        return link && link.incoming.length > 0 ? link.incoming[0].length : -1;
    },

    flinch_duel_take: function(id, out) {
        var link = Module["flinch"].duelLinks[id - 1];
        if (link && link.incoming.length > 0) {
            HEAPU8.set(link.incoming.shift(), out);
        }
    },

    flinch_duel_reason_length: function(id) {
        var link = Module["flinch"].duelLinks[id - 1];
        return link ? lengthBytesUTF8(link.reason) : 0;
    },

    flinch_duel_reason_read: function(id, out, bytes) {
        var link = Module["flinch"].duelLinks[id - 1];
        stringToUTF8(link ? link.reason : "", out, bytes);
    },

    flinch_duel_close: function(id) {
        var link = Module["flinch"].duelLinks[id - 1];
        if (link) {
            if (link.socket && link.state !== 2) {
                link.socket.close();
            }
            link.state = 2;
            link.reason = link.reason || "closed";
            link.incoming = [];
            link.outgoing = [];
            Module["flinch"].duelLinks[id - 1] = null;
        }
    },
});
