// The offline copy of the page. The build stamps VERSION and FILES (tools/web/stage_site.cmake),
// so a new build installs a fresh cache and drops the old one. Requests go to the network first,
// so a reload always shows the newest build; the cache answers when the network cannot.
"use strict";

var VERSION = "@VERSION@";
var CACHE = "flinch-" + VERSION;
var FILES = ["@FILES@"];

self.addEventListener("install", function (event) {
    event.waitUntil(
        caches
            .open(CACHE)
            .then(function (cache) {
                return cache.addAll(FILES);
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
                return Promise.all(
                    keys
                        .filter(function (key) {
                            return key.indexOf("flinch-") === 0 && key !== CACHE;
                        })
                        .map(function (key) {
                            return caches.delete(key);
                        })
                );
            })
            .then(function () {
                return self.clients.claim();
            })
    );
});

self.addEventListener("fetch", function (event) {
    var request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) {
        return;
    }
    event.respondWith(
        fetch(request)
            .then(function (response) {
                if (response.ok && response.type === "basic") {
                    var copy = response.clone();
                    caches.open(CACHE).then(function (cache) {
                        return cache.put(request, copy);
                    });
                }
                return response;
            })
            .catch(function () {
                return caches.match(request, { ignoreSearch: true }).then(function (hit) {
                    return hit || Response.error();
                });
            })
    );
});
