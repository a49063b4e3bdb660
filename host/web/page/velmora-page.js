// The page around the viewer: loads the collection and the console font into
// the program's file system, shows its frames on the canvas, passes keys in,
// plays its sound through Web Audio, and says when it has ended.
"use strict";
(function () {
  const screen = document.getElementById("screen");  // the VGA's own pixels, enlarged by the browser
  const started = performance.now();
  let running = false;
  let ended = null;
  let audio = null;
  let lastPull = 0;
  let lastDrive = performance.now();
  let leftAlt = false;

  // A failure the page explains in plain words (no program trace).
  class PageError extends Error {}

  // Opened as a file, the browser fetches nothing beside the page.
  function startable() {
    if (location.protocol !== "file:") return true;
    fail(new PageError("This page cannot run when opened as a file: serve this folder with a web server, " +
      "for example `python3 -m http.server` in the folder, and open http://localhost:8000/."));
    return false;
  }

  function fail(error) {
    if (ended) return;
    showEnd(2, error instanceof PageError ? error.message : "The viewer stopped: " + ((error && error.message) || error),
      running);
  }

  function keyScript() {
    const match = /^#keys=(.*)$/.exec(location.hash);
    if (!match) return "";
    try {
      return decodeURIComponent(match[1]);
    } catch (error) {
      throw new PageError("The address is not valid: the key script after #keys= has a broken %-escape. " +
        "Open the page without it, or write each special character as %XX.");
    }
  }

  function status(response) {
    return response.status + (response.statusText ? " " + response.statusText : "");
  }

  async function fetchBytes(url, what, hint = "") {
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw new PageError(what + " could not be loaded: the web server does not answer.");
    }
    if (!response.ok) throw new PageError(what + " could not be loaded: " + status(response) + "." + hint);
    return new Uint8Array(await response.arrayBuffer());
  }

  // A name as velmora-web wrote it: bytes that are not UTF-8 come as lone
  // surrogates U+DC80..U+DCFF (Python's surrogateescape), which
  // encodeURIComponent refuses; they stand for the byte itself.
  function nameUrl(name) {
    let url = "";
    for (const c of name) {
      const code = c.charCodeAt(0);
      url += c.length === 1 && code >= 0xdc80 && code <= 0xdcff
        ? "%" + (code - 0xdc00).toString(16).toUpperCase()
        : c.length === 1 && code >= 0xd800 && code <= 0xdfff ? "%EF%BF%BD" : encodeURIComponent(c);
    }
    return url;
  }

  // The name in the program's file system, which holds only well-formed text.
  function nameInside(name) {
    return name.replace(/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g, "\ufffd");
  }

  // Everything the program reads, fetched while velmora.wasm loads. A file
  // that does not load is left out: only the entry that needs it fails, with
  // the viewer's own error.
  async function loadFiles() {
    const json = await fetchBytes("collection.json", "The collection's list collection.json",
      " Make the site with velmora-web FOLDER OUTDIR, which writes it.");
    let list;
    try {
      list = JSON.parse(new TextDecoder().decode(json));
    } catch (error) {
      throw new PageError("The collection's list (collection.json) is not valid JSON: " + error.message +
        ". Make the site again with velmora-web.");
    }
    if (!list || !Array.isArray(list.files))
      throw new PageError("The collection's list (collection.json) names no files. Make the site again with velmora-web.");
    const names = list.files.filter((n) => typeof n === "string" && n && !n.includes("/") && n !== "." && n !== "..");
    const font = fetchBytes("font/default8x16.psf", "The console font font/default8x16.psf");
    const bytes = await Promise.all(names.map((n) => fetchBytes("collection/" + nameUrl(n), "The collection file " + n)
      .catch((error) => {
        console.warn(error.message);
        return null;
      })));
    const programs = (Array.isArray(list.programs) ? list.programs : []).filter((n) => names.includes(n));
    return { font: await font, names, bytes, programs };
  }
  const files = startable() ? loadFiles() : new Promise(() => {});
  files.catch(fail);

  function writeFiles(Module) {
    Module.addRunDependency("velmora-files");
    files.then((f) => {
      Module.FS.mkdirTree("/velmora/collection");
      Module.FS.writeFile("/velmora/font.psf", f.font);
      f.names.forEach((n, i) => {
        if (!f.bytes[i]) return;
        Module.FS.writeFile("/velmora/collection/" + nameInside(n), f.bytes[i]);
        if (f.programs.includes(n)) Module.FS.chmod("/velmora/collection/" + nameInside(n), 0o755);
      });
      Module.removeRunDependency("velmora-files");
    }, () => {});
  }

  // 4:3, scaled by a whole number across where that fits, centred.
  function viewport(w, h, sourceWidth) {
    const scale = Math.min(Math.floor(w / sourceWidth), Math.floor((h * 4) / 3 / sourceWidth));
    const width = scale >= 1 ? scale * sourceWidth : Math.min(w, Math.floor((h * 4) / 3));
    const height = Math.floor((width * 3) / 4);
    return { x: Math.floor((w - width) / 2), y: Math.floor((h - height) / 2), width, height };
  }

  // Puts the rows that changed into the canvas; false when none did.
  function paintScreen(steady) {
    const ptr = Module._web_paint(performance.now() - started, steady ? 1 : 0);
    if (!ptr) return false;
    const w = Module._web_paint_width(), h = Module._web_paint_height();
    let spans = new Int32Array(Module.HEAPU8.buffer, Module._web_paint_spans(), 1);
    spans = new Int32Array(Module.HEAPU8.buffer, Module._web_paint_spans(), 1 + 2 * spans[0]);
    if (screen.width !== w || screen.height !== h) {
      screen.width = w;  // clears the canvas: all of it is put again
      screen.height = h;
      layoutChanged = true;
      spans = [1, 0, h];
    }
    const ctx = screen.getContext("2d");
    for (let i = 0; i < spans[0]; ++i) {
      const first = spans[1 + 2 * i], rows = spans[2 + 2 * i];
      const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, ptr + first * w * 4, rows * w * 4);
      ctx.putImageData(new ImageData(pixels.slice(), w, rows), 0, first);
    }
    return true;
  }

  // Where the canvas goes: the browser enlarges it (pixelated, crisp).
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const view = viewport(Math.floor(innerWidth * dpr), Math.floor(innerHeight * dpr), screen.width);
    Object.assign(screen.style, {
      left: view.x / dpr + "px", top: view.y / dpr + "px", width: view.width / dpr + "px", height: view.height / dpr + "px",
    });
  }

  let layoutChanged = true;
  let scheduled = false;
  let blinkTimer = 0;

  // An animation frame only when there is something to draw: a new frame from
  // the program, the next blink edge that shows, a change of the window's size.
  function schedule() {
    if (scheduled || !running || ended) return;
    scheduled = true;
    requestAnimationFrame(frame);
  }
  addEventListener("resize", () => {
    layoutChanged = true;
    schedule();
  });

  function frame() {
    scheduled = false;
    if (!running || ended) return;
    paintScreen(false);
    if (layoutChanged) {
      layout();
      layoutChanged = false;
    }
    clearTimeout(blinkTimer);
    const wait = Module._web_next_blink_ms(performance.now() - started);
    if (wait >= 0) blinkTimer = setTimeout(schedule, wait);
  }

  // Without sound running, the machine's timer still follows the clock.
  function driveTimer() {
    const now = performance.now();
    if (running && !ended && now - lastPull > 200) Module._web_run_idle(Math.min(now - lastDrive, 100));
    lastDrive = now;
  }

  function startAudio() {
    if (audio || ended || !running) return;  // the first key or click after the start
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    const context = new Context();
    const size = 2048;
    const node = context.createScriptProcessor(size, 0, 2);
    const buffer = Module._malloc(size * 2 * 4);
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer;
      const left = out.getChannelData(0), right = out.getChannelData(1);
      if (!running || ended) {
        left.fill(0);
        right.fill(0);
        return;
      }
      lastPull = performance.now();
      Module._web_audio_pull(buffer, out.length, context.sampleRate);
      const samples = new Float32Array(Module.HEAPU8.buffer, buffer, out.length * 2);
      for (let i = 0; i < out.length; ++i) {
        left[i] = samples[2 * i];
        right[i] = samples[2 * i + 1];
      }
    };
    node.connect(context.destination);
    context.resume();
    audio = { context, node };
    document.getElementById("hint").style.display = "none";
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  function modifiers(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
      (event.altKey && leftAlt ? 8 : 0) | (event.getModifierState("NumLock") ? 16 : 0);
  }

  // Keys the browser keeps: reload, zoom, find, full screen.
  function browserKey(event) {
    if (event.code === "F5" || event.code === "F11") return !event.altKey;
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return false;
    return ["KeyR", "KeyF", "Equal", "Minus", "Digit0", "NumpadAdd", "NumpadSubtract", "Numpad0"].includes(event.code) ||
      ["+", "=", "-", "0"].includes(event.key);
  }

  addEventListener("keydown", (event) => {
    if (event.code === "AltLeft") leftAlt = true;
    if (browserKey(event)) return;
    startAudio();
    if (!running || ended) return;
    event.preventDefault();
    if (event.altKey && (event.code === "Enter" || event.code === "NumpadEnter")) {
      toggleFullScreen();
      return;
    }
    const text = [...event.key].length === 1 ? event.key : "";
    Module.ccall("web_key", null, ["string", "string", "number"], [event.code, text, modifiers(event)]);
  });
  addEventListener("keyup", (event) => {
    if (event.code === "AltLeft") leftAlt = false;
  });
  addEventListener("blur", () => (leftAlt = false));
  addEventListener("mousedown", startAudio);
  document.getElementById("full").addEventListener("click", (event) => {
    toggleFullScreen();
    event.currentTarget.blur();
  });
  document.getElementById("again").addEventListener("click", () => location.reload());

  function showEnd(code, report, started) {
    if (ended) return;
    ended = { code, report, started };
    if (audio) audio.context.close();
    document.getElementById("hint").style.display = "none";
    document.getElementById("ended-text").textContent =
      started ? "The viewer has ended." : "The viewer could not start.";
    document.getElementById("ended-report").textContent = report;
    document.getElementById("ended").style.display = "flex";
  }

  // For tests and scripts driving the page.
  window.velmora = {
    running: () => running && !ended,
    idleMs: () => (running && !ended ? Module._web_idle_ms() : -1),
    ended: () => ended,
    audioState: () => (audio ? audio.context.state : "none"),
    startAudio,
    // The current screen as a PNG, cursor and blinking text shown.
    snapshot: () => {
      paintScreen(true);
      const png = screen.toDataURL("image/png");
      schedule();  // back to the blink phase of the moment
      return png;
    },
    // The text screen as 25 lines (code page 437 bytes as characters).
    text: () => {
      const ptr = Module._web_screen_text();
      const lines = [];
      for (let row = 0; row < 25; ++row)
        lines.push(String.fromCharCode(...Module.HEAPU8.subarray(ptr + row * 80, ptr + row * 80 + 80)));
      return lines.join("\n");
    },
    captureBegin: (frames) => Module._web_capture_begin(frames),
    captured: () => {
      const ptr = Module._web_capture_data(), size = Module._web_capture_bytes();
      const bytes = Module.HEAPU8.subarray(ptr, ptr + size);
      let binary = "";
      for (let i = 0; i < bytes.length; ++i) binary += String.fromCharCode(bytes[i]);
      return { rate: Module._web_capture_rate(), channels: Module._web_capture_channels(), bytes: size,
               fromPull: Module._web_capture_from_pull(), data: btoa(binary) };
    },
  };

  // The program itself, compiled while the collection loads; a missing or
  // broken velmora.wasm is said in plain words.
  function instantiateWasm(imports, receive) {
    const url = "velmora.wasm";
    fetchBytes(url, "The program file velmora.wasm", " Make the site again with velmora-web.")
      .then((bytes) => WebAssembly.instantiate(bytes, imports).catch((error) => {
        throw new PageError("The program file velmora.wasm is damaged or does not match velmora.js (" +
          error.message + "). Make the site again with velmora-web.");
      }))
      .then((result) => receive(result.instance, result.module), fail);
    return {};
  }

  let script;
  try {
    script = keyScript();
  } catch (error) {
    fail(error);
  }
  if (ended || !startable()) return;
  window.Module = {
    arguments: [script],
    instantiateWasm,
    onAbort: (what) => fail(new Error(String(what))),
    preRun: [() => writeFiles(Module)],
    onRuntimeInitialized: () => {
      running = true;
      setInterval(driveTimer, 50);
      schedule();
    },
    onViewerFrame: schedule,
    onViewerEnd: (code, report, started) => showEnd(code, report, started),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
  const program = document.createElement("script");
  program.src = "velmora.js";
  program.onerror = () => fail(new PageError("The program file velmora.js could not be loaded. " +
    "Make the site again with velmora-web, or check that the web server serves every file of the folder."));
  document.body.appendChild(program);
})();
