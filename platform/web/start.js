// Starts the page's program: fetches and compiles formatanc.wasm while formatanc.js loads,
// runs it, and once the first frame is on the screen registers the service worker that keeps
// the site for a reload without the network. Whatever fails shows one line in place of the
// canvas and says it once on the console, and nothing else.
"use strict";
(function () {
  var failed = false;
  function fail(line) {
    if (failed)
      return;
    failed = true;
    var shown = document.createElement("p");
    shown.textContent = line;
    var canvas = document.querySelector("canvas");
    if (canvas)
      canvas.replaceWith(shown);
    else
      document.body.appendChild(shown);
    console.error(line);
  }

  // Streaming compilation takes only a response sent as application/wasm; what any other
  // server sends is compiled once it is all there.
  function compile(response) {
    if (!response.ok)
      throw new Error("the server answered " + response.status);
    var type = (response.headers.get("Content-Type") || "").split(";")[0].trim().toLowerCase();
    if (type == "application/wasm" && WebAssembly.compileStreaming)
      return WebAssembly.compileStreaming(response);
    return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
  }

  function registerWorker() {
    if (!failed && "serviceWorker" in navigator)
      navigator.serviceWorker.register("sw.js").catch(function () {});
  }

  window.Module = {
    formatancFails: fail,
    onAbort: function (what) { fail("Formatanc: it stopped: " + what); },
    printErr: function (text) { console.warn(text); },
    // After main has painted the first frame and is waiting for the first tick.
    postRun: [function () { requestAnimationFrame(registerWorker); }],
  };
  // Browsers fetch nothing for a page opened as a file.
  if (location.protocol == "file:") {
    fail("Formatanc: opened as a file, the page cannot load its program. Serve the folder" +
         " it is in with a web server, for example with python3 -m http.server 8000 there," +
         " and open http://127.0.0.1:8000/");
    return;
  }
  if (typeof WebAssembly !== "object") {
    fail("Formatanc: this browser cannot run WebAssembly");
    return;
  }
  var code = fetch("formatanc.wasm").then(compile);
  // Its failure is shown where it is used, once formatanc.js has loaded.
  code.catch(function () {});
  Module.instantiateWasm = function (imports, started) {
    code.then(function (compiled) { return WebAssembly.instantiate(compiled, imports); })
      .then(started, function (why) { fail("Formatanc: formatanc.wasm could not be started: " + why); });
    return {};
  };
  var script = document.createElement("script");
  script.src = "formatanc.js";
  script.onerror = function () { fail("Formatanc: formatanc.js could not be loaded"); };
  document.body.appendChild(script);
})();
