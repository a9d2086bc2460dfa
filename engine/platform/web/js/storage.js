// The settings store's local storage. Local storage holds UTF-16 strings; the stored text is
// ASCII by construction, so bytes map one to one onto code units. A code unit above 127 means
// someone else wrote the item.
mergeInto(LibraryManager.library, {
    flinch_storage_length: function(item) {
        try {
            var v = window.localStorage.getItem(UTF8ToString(item));
            return v === null ? -1 : v.length;
        } catch (e) {
            return -1;
        }
    },

    flinch_storage_read: function(item, out, length) {
        var v = "";
        try {
            v = window.localStorage.getItem(UTF8ToString(item)) || "";
        } catch (e) {
            // an unreadable store reads as empty
        }
        for (var i = 0; i < length; ++i) {
            var c = i < v.length ? v.charCodeAt(i) : 63;
            HEAPU8[out + i] = c < 128 ? c : 255;
        }
    },

    flinch_storage_write: function(item, data, length) {
        var s = "";
        for (var i = 0; i < length; i += 4096) {
            var end = Math.min(length, i + 4096);
            s += String.fromCharCode.apply(null, HEAPU8.subarray(data + i, data + end));
        }
        try {
            window.localStorage.setItem(UTF8ToString(item), s);
            return 1;
        } catch (e) {
            return 0;
        }
    },
});
