// Runs first in flinch.js: fetches the scene pack (flinch.data, engine/core/file_io.hpp) beside
// the module, so that both come down and get ready at the same time, and holds main back until
// the pack is in (main mounts it at /scenes). A pack that does not come is not waited for:
// main says so on the page. Also marks the phases of the start on the page's performance
// timeline (bench/web/bench.mjs reads them): the script's evaluation, the module ready, main.
"use strict";
performance.mark("flinch-script");
queueMicrotask(function () {
    performance.mark("flinch-script-done");
});
(function () {
    var name = Module["locateFile"] ? Module["locateFile"]("flinch.data", "") : "flinch.data";
    var pack = (Module["flinchPack"] = { bytes: null, error: "" });
    var arrived = null;
    var waiting = fetch(name, { credentials: "same-origin" })
        .then(function (response) {
            if (!response.ok) {
                throw new Error("HTTP " + response.status);
            }
            return response.arrayBuffer();
        })
        .then(
            function (buffer) {
                pack.bytes = new Uint8Array(buffer);
            },
            function (e) {
                pack.error = name + ": " + (e && e.message ? e.message : e);
            }
        )
        .then(function () {
            waiting = null;
            if (arrived) {
                arrived();
            }
        });
    Module["preRun"] = [].concat(Module["preRun"] || [], function () {
        performance.mark("flinch-module-ready");
        if (waiting) {
            addRunDependency("flinch-pack");
            arrived = function () {
                removeRunDependency("flinch-pack");
            };
        }
    });
})();
