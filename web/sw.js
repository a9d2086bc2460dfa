// The offline copy of the page. The build stamps VERSION and FILES (tools/web/stage.mjs): every
// file but index.html, the manifest and the icons carries a hash of its contents in its name,
// so one version's files never mix with another's.
//
// Cache first: whatever this version has cached is answered at once, without waiting on the
// network (a weak one would keep the page on "Loading…"). A new version comes in the
// background: the browser checks sw.js on every start, a changed one installs a whole new
// cache beside the old and takes over; the next start runs it. The version before stays
// until the one after, so a page still starting on it finds all of its files.
"use strict";

var VERSION = "@VERSION@";
var CACHE = "flinch-" + VERSION;
var FILES = ["@FILES@"];

self.addEventListener("install", function (event) {
    event.waitUntil(
        caches
            .open(CACHE)
            .then(function (cache) {
                // A hashed name the page has just loaded comes from the browser's own cache;
                // the unhashed files may have changed under their names, so they are asked
                // again (a 304 when they did not).
                return cache.addAll(
                    FILES.map(function (f) {
                        return /\.[0-9a-f]{10}\.[a-z]+$/.test(f) ? f : new Request(f, { cache: "no-cache" });
                    })
                );
            })
            .then(function () {
                return self.skipWaiting();
            })
    );
});

self.addEventListener("activate", function (event) {
    event.waitUntil(
        caches
            .keys()
            .then(function (keys) {
                // Keys come in the order the caches were made: keep this one and the latest
                // other, drop the rest.
                var others = keys.filter(function (key) {
                    return key.indexOf("flinch-") === 0 && key !== CACHE;
                });
                return Promise.all(
                    others.slice(0, -1).map(function (key) {
                        return caches.delete(key);
                    })
                );
            })
            .then(function () {
                return self.clients.claim();
            })
    );
});

// This version's copy first (index.html and the unhashed files are its own), then any other
// version's (a hashed name is the same bytes wherever it is found), then the network.
function Cached(request) {
    return caches.open(CACHE).then(function (cache) {
        return cache.match(request, { ignoreSearch: true }).then(function (hit) {
            return hit || (request.mode === "navigate" ? undefined : caches.match(request));
        });
    });
}

self.addEventListener("fetch", function (event) {
    var request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) {
        return;
    }
    event.respondWith(
        Cached(request).then(function (hit) {
            if (hit) {
                return hit;
            }
            return fetch(request).catch(function () {
                return Response.error();
            });
        })
    );
});
