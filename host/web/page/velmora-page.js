// The page around the viewer: loads the collection and the console font into
// the program's file system, shows its frames on the canvas, passes keys in,
// plays its sound through Web Audio (an AudioWorklet, velmora-sound.js), and
// says when it has ended.
"use strict";
(function () {
  const screen = document.getElementById("screen");  // the VGA's own pixels
  const view = document.getElementById("view");  // what is shown: the screen in its 4:3 box
  const keyBar = document.getElementById("keybar");
  const buttons = document.getElementById("bar");
  const touch = matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0;
  keyBar.hidden = !touch;
  const hint = document.getElementById("hint");
  const SOUND_HINT = touch ? "Tap for sound" : "Click or press a key for sound";
  hint.textContent = SOUND_HINT;
  const started = performance.now();
  let running = false;
  let ended = null;
  let audio = null;
  let lastPull = 0;
  let lastDrive = performance.now();
  let leftAlt = false;
  let layoutChanged = true;
  let scheduled = false;
  let blinkTimer = 0;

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
      throw new PageError("The address is not valid: the key script " + location.hash + " has a broken %-escape. " +
        "Open the page without it, or write each special character as %XX.");
    }
  }

  function status(response) {
    return response.status + (response.statusText ? " " + response.statusText : "");
  }

  async function fetchResponse(url, what, hint = "") {
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw new PageError(what + " could not be loaded: the web server does not answer.");
    }
    if (!response.ok) throw new PageError(what + " could not be loaded: " + status(response) + "." + hint);
    return response;
  }

  async function fetchBytes(url, what, hint = "") {
    return new Uint8Array(await counted(await fetchResponse(url, what, hint)).arrayBuffer());
  }

  // The response again, its body counted into the loading bar as it comes:
  // its size is known where the server names it (not when it compresses:
  // then the bytes still count, the size grows as they come).
  function counted(response) {
    if (!response.body || !window.TransformStream) return response;
    const length = Number(response.headers.get("Content-Length"));
    const known = length > 0 && !response.headers.get("Content-Encoding");
    if (known) loading.size += length;
    let got = 0;
    const count = new TransformStream({
      transform(chunk, controller) {
        got += chunk.byteLength;
        loading.bytes += chunk.byteLength;
        if (!known || got > length) loading.size += chunk.byteLength;
        showLoading();
        controller.enqueue(chunk);
      },
    });
    return new Response(response.body.pipeThrough(count),
      { status: response.status, statusText: response.statusText, headers: response.headers });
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

  // Files loaded of all the collection's, on a bar until all are in.
  // The bar counts bytes, the words files too: the program file is most of
  // what a visitor waits for.
  const loading = { done: 0, total: 0, bytes: 0, size: 0 };
  const kb = (n) => Math.round(n / 1024).toLocaleString("en");
  let lastLoadingText = "";
  function showLoading() {
    const bar = document.getElementById("loading-bar");
    bar.max = Math.max(1, loading.size);
    bar.value = Math.min(loading.bytes, loading.size);
    const text = (loading.total ? `Loading files: ${loading.done} of ${loading.total}, ` : "Loading: ") +
      `${kb(loading.bytes)} of ${kb(loading.size)} KB`;
    if (text !== lastLoadingText) document.getElementById("loading-text").textContent = lastLoadingText = text;
    const box = document.getElementById("loading");
    const hidden = Boolean(ended) || (loading.total > 0 && loading.done >= loading.total && loading.bytes >= loading.size);
    if (box.hidden !== hidden) {
      box.hidden = hidden;
      relayout();
    }
  }

  // The strips around the screen changed height: the box again.
  function relayout() {
    layoutChanged = true;
    schedule();
  }

  // One line below the screen, said to screen readers too.
  function notify(text) {
    const line = document.getElementById("notice");
    if (line.textContent !== text) line.textContent = text;
    relayout();
  }

  // A collection file's bytes, or null when it does not load: only the entry
  // that needs it fails, with the viewer's own error.
  function fetchFile(name) {
    return fetchBytes("collection/" + nameUrl(name), "The collection file " + name)
      .catch((error) => {
        console.warn(error.message);
        notify(error.message + " An entry that needs it stops the viewer: make the site again with velmora-web.");
        return null;
      })
      .finally(() => {
        ++loading.done;
        showLoading();
      });
  }

  async function readList() {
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
    return list;
  }

  // What the start needs (the catalogue, the playlist, the first module),
  // fetched while velmora.wasm loads; the rest once the program shows its
  // first frame (fetchRest).
  //
  // The program cannot start without the catalogue and the playlist (where a
  // folder lacks them it makes its own): they are asked for at once, beside
  // collection.json (index.html preloads them), under the names every site
  // gives them, a round trip sooner. The first module is asked for at once
  // too, but the program opens it only after the menus: it waits for it then.
  const LISTS = ["VLMVIEW.DAT", "VLMMODS.DAT"];
  const early = startable() ? LISTS.map((n) => fetchBytes("collection/" + n, "").catch(() => null)) : [];

  async function loadFiles() {
    const list = await readList();
    const names = list.files.filter((n) => typeof n === "string" && n && !n.includes("/") && n !== "." && n !== "..");
    const start = Array.isArray(list.start) ? names.filter((n) => list.start.includes(n)) : names;
    const first = start.filter((n) => LISTS.includes(n));
    loading.total = names.length;
    showLoading();
    if (typeof list.note === "string" && list.note) document.getElementById("note").textContent = list.note;
    // A pack's FILE_ID.DIZ line; textContent-like: the title is never markup.
    if (typeof list.title === "string" && list.title) document.title = "Velmora Viewer - " + list.title;
    const font = fetchBytes("font/default8x16.psf", "The console font font/default8x16.psf");
    const bytes = await Promise.all(first.map(async (n) => {
      const got = await early[LISTS.indexOf(n)];
      if (!got) return fetchFile(n);  // said as any file that does not load
      ++loading.done;
      showLoading();
      return got;
    }));
    const programs = (Array.isArray(list.programs) ? list.programs : []).filter((n) => names.includes(n));
    return { font: await font, first, bytes, rest: names.filter((n) => !first.includes(n)),
             soon: start.filter((n) => !first.includes(n)), programs };
  }
  const files = startable() ? loadFiles() : new Promise(() => {});
  files.catch(fail);

  // The files still on their way, by the upper-case name the program opens:
  // {name, promise, resolve, asked}.
  const pending = new Map();
  const pendingKey = (name) => name.replace(/^.*[\\/]/, "").toUpperCase();
  const AT_ONCE = 6;  // requests in flight: a file the program waits for goes next
  let inFlight = 0;
  let restStarted = false;

  function writeFile(f, name, bytes) {
    if (!bytes) return;
    const path = "/velmora/collection/" + nameInside(name);
    Module.FS.writeFile(path, bytes);
    if (f.programs.includes(name)) Module.FS.chmod(path, 0o755);
  }

  function fetchRestFile(f, entry) {
    entry.asked = true;
    ++inFlight;
    fetchFile(entry.name).then((bytes) => {
      writeFile(f, entry.name, bytes);
      pending.delete(pendingKey(nameInside(entry.name)));
      entry.resolve();
      --inFlight;
      fetchRest(f);
    });
  }

  // The rest, once the first frame is shown: it no longer competes with the start.
  function fetchRest(f) {
    for (const entry of pending.values()) {
      if (inFlight >= AT_ONCE) return;
      if (!entry.asked) fetchRestFile(f, entry);
    }
  }

  // What the program calls before it opens a file: a promise while it loads.
  function waitFor(f, name) {
    const entry = pending.get(pendingKey(name));
    if (!entry) return null;
    if (!entry.asked) fetchRestFile(f, entry);
    return entry.promise;
  }

  function writeFiles(Module) {
    Module.addRunDependency("velmora-files");
    files.then((f) => {
      Module.FS.mkdirTree("/velmora/collection");
      Module.FS.writeFile("/velmora/font.psf", f.font);
      f.first.forEach((n, i) => writeFile(f, n, f.bytes[i]));
      for (const name of f.rest) {
        const entry = { name, asked: false };
        entry.promise = new Promise((resolve) => (entry.resolve = resolve));
        pending.set(pendingKey(nameInside(name)), entry);
      }
      Module.velmoraPending = (name) => waitFor(f, name);
      for (const name of f.soon) waitFor(f, nameInside(name));
      Module.removeRunDependency("velmora-files");
    }, () => {});
  }

  function startRest() {
    if (restStarted) return;
    restStarted = true;
    files.then(fetchRest, () => {});
    fetchCardFonts();
  }

  // The card's 8x8 and 8x14 fonts (43 and 50 rows, the EGA's cells): few
  // pages use them, so they come after the start; until then, or where a site
  // lacks them, the program takes the 8x16's lines.
  function fetchCardFonts() {
    const names = ["font8.psf", "font14.psf"];
    Promise.all(names.map((n) => fetch("font/" + n).then((r) => (r.ok ? r.arrayBuffer() : null), () => null)))
      .then((fonts) => {
        if (ended || !fonts.some(Boolean)) return;
        fonts.forEach((f, i) => f && Module.FS.writeFile("/velmora/" + names[i], new Uint8Array(f)));
        Module._web_card_fonts();
      }, () => {});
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

  // The text screen is 720 or 640 dots across (9 or 8 a cell); a picture 320.
  function textShown() {
    return screen.width !== 320;
  }

  // Code page 437 as Unicode, for the text that screen readers get.
  const CP437 = " \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" +
    "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc" +
    String.fromCharCode(...Array.from({ length: 95 }, (_, i) => 32 + i)) + "\u2302" +
    "\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5" +
    "\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192" +
    "\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb" +
    "\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510" +
    "\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567" +
    "\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580" +
    "\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229" +
    "\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0 ";

  // The text screen's 25 rows mirrored for screen readers that want them
  // (not live: what changed is said in #said); a picture is said to be one.
  const mirror = document.getElementById("text-screen");
  function mirrorText() {
    let text = "A picture (320 by 200). Press a key to go on.";
    if (textShown()) {
      const ptr = Module._web_screen_text();
      const lines = [];
      for (let row = 0; row < 25; ++row) {
        let line = "";
        for (const b of Module.HEAPU8.subarray(ptr + row * 80, ptr + row * 80 + 80)) line += CP437[b];
        lines.push(line.trimEnd());
      }
      text = lines.join("\n").replace(/\n+$/, "");
    }
    if (mirror.textContent !== text) mirror.textContent = text;
  }

  // One 4:3 box for text and pictures alike, as large as the window allows
  // between the page's controls above and its notes below (and the key bar
  // where there is one: below the box in portrait, at the foot otherwise).
  function boxFor(w, h) {
    const width = Math.max(1, Math.min(w, Math.floor((h * 4) / 3)));
    return { width, height: Math.floor((width * 3) / 4) };
  }

  const foot = document.getElementById("foot");
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const bar = keyBar.hidden ? 0 : keyBar.getBoundingClientRect().height;
    const portrait = innerHeight > innerWidth;
    const above = Math.ceil(buttons.getBoundingClientRect().bottom) + 2;
    const below = Math.ceil(foot.getBoundingClientRect().height) + 2;
    const room = Math.max(1, innerHeight - bar - above - below);
    const box = boxFor(Math.floor(innerWidth * dpr), Math.floor(room * dpr));
    const left = Math.floor((innerWidth * dpr - box.width) / 2) / dpr;
    const top = portrait ? above : above + Math.floor((room * dpr - box.height) / 2) / dpr;
    if (view.width !== box.width || view.height !== box.height) {
      view.width = box.width;
      view.height = box.height;
    }
    Object.assign(view.style, {
      left: left + "px", top: top + "px", width: box.width / dpr + "px", height: box.height / dpr + "px",
    });
    // Below the box in portrait, unless the whole piece takes the height.
    const under = portrait && gallery.hidden;
    if (!keyBar.hidden) keyBar.style.top = (under ? top + box.height / dpr : innerHeight - below - bar) + "px";
    placeGallery();
    present();
  }

  // The screen into the box: enlarged by whole numbers as far as that fits
  // (crisp), the rest of the way smoothly.
  const prescaled = document.createElement("canvas");
  function present() {
    const ctx = view.getContext("2d");
    const sw = screen.width, sh = screen.height;
    const kx = Math.max(1, Math.floor(view.width / sw)), ky = Math.max(1, Math.floor(view.height / sh));
    if (kx * sw === view.width && ky * sh === view.height) {
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(screen, 0, 0, view.width, view.height);
      return;
    }
    if (prescaled.width !== kx * sw || prescaled.height !== ky * sh) {
      prescaled.width = kx * sw;
      prescaled.height = ky * sh;
    }
    const pre = prescaled.getContext("2d");
    pre.imageSmoothingEnabled = false;
    pre.drawImage(screen, 0, 0, prescaled.width, prescaled.height);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = "high";
    ctx.drawImage(prescaled, 0, 0, view.width, view.height);
  }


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
    const painted = paintScreen(false);
    if (layoutChanged) {
      layout();
      layoutChanged = false;
    } else if (painted) {
      present();
    }
    if (painted) {
      mirrorText();
      startRest();
    }
    announce();
    showWhole();
    clearTimeout(blinkTimer);
    const wait = Module._web_next_blink_ms(performance.now() - started);
    if (wait >= 0) blinkTimer = setTimeout(schedule, wait);
  }

  // Without sound running, the machine's timer still follows the clock.
  function driveTimer() {
    const now = performance.now();
    if (running && !ended && now - lastPull > 200) Module._web_run_idle(Math.min(now - lastDrive, 100));
    lastDrive = now;
    if (audio && !hint.hidden) showSoundState();
  }

  // The sound. The main thread renders it, between the program's waits (the
  // program runs here too, under Asyncify), through web_audio_pull: the
  // desktop's own renderer (host/core/sound_renderer), which runs the machine's
  // timer for as many interrupts as the frames need. An AudioWorklet
  // (velmora-sound.js) plays them off the main thread from a queue, asking
  // for the next block of SOUND_BLOCK frames whenever it holds and has asked
  // for less than SOUND_LEAD_MS: enough not to stutter while the program
  // works between its waits, little enough that a key is heard soon.
  const SOUND_BLOCK = 512;
  const SOUND_LEAD_MS = 70;
  const SCRIPT_PROCESSOR_FRAMES = 2048;
  const SOUND_BUFFER_FRAMES = 4096;
  let soundBuffer = 0;

  // `count` stereo frames at `rate` Hz, interleaved (left, right), as a
  // Float32Array of its own: silence once the viewer has ended.
  function renderSound(count, rate) {
    const frames = new Float32Array(count * 2);
    if (!running || ended) return frames;
    if (!soundBuffer) soundBuffer = Module._malloc(SOUND_BUFFER_FRAMES * 2 * 4);
    lastPull = performance.now();
    for (let done = 0; done < count; done += SOUND_BUFFER_FRAMES) {
      const n = Math.min(SOUND_BUFFER_FRAMES, count - done);
      Module._web_audio_pull(soundBuffer, n, rate);
      frames.set(new Float32Array(Module.HEAPU8.buffer, soundBuffer, n * 2), done * 2);
    }
    audio.rendered += count;
    return frames;
  }

  function startWorklet(context) {
    const lead = Math.ceil((context.sampleRate * SOUND_LEAD_MS) / 1000 / SOUND_BLOCK) * SOUND_BLOCK;
    const node = new AudioWorkletNode(context, "velmora-sound", {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      processorOptions: { block: SOUND_BLOCK, lead },
    });
    node.port.onmessage = (event) => {
      audio.played = event.data.played;
      audio.starved = event.data.starved;
      const frames = renderSound(event.data.need, context.sampleRate);
      node.port.postMessage({ frames }, [frames.buffer]);
    };
    node.connect(audio.gain);
    audio.node = node;
    audio.path = "worklet";
  }

  // AudioWorklet exists only in secure contexts (https, or localhost): a phone
  // that opens the page at http://192.168.x.x has none. There a deprecated
  // ScriptProcessorNode plays the sound, its callback on the main thread, fed
  // by the SAME renderSound.
  function startScriptProcessor(context) {
    const node = context.createScriptProcessor(SCRIPT_PROCESSOR_FRAMES, 0, 2);
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer;
      const left = out.getChannelData(0), right = out.getChannelData(1);
      const frames = renderSound(out.length, context.sampleRate);
      for (let i = 0; i < out.length; ++i) {
        left[i] = frames[2 * i];
        right[i] = frames[2 * i + 1];
      }
      audio.played += out.length;
    };
    node.connect(audio.gain);
    audio.node = node;
    audio.path = "script-processor";
  }

  // Browsers start sound only within a user activation (a key, a click, a
  // finger lifted): each one makes the context, or asks it to resume until
  // it runs. The hint stays until frames are really played.
  function startAudio() {
    if (ended || !running) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      showHint("This browser has no Web Audio: the viewer runs without sound.");
      return;
    }
    if (!audio) makeAudio(Context);
    if (audio.context.state === "running") return;
    audio.asked = true;
    audio.context.resume().then(showSoundState, showSoundState);
  }

  function makeAudio(Context) {
    const context = new Context();
    const gain = context.createGain();
    gain.connect(context.destination);
    audio = { context, gain, node: null, path: "starting", rendered: 0, played: 0, starved: 0, asked: false };
    setVolume();
    context.addEventListener("statechange", showSoundState);
    if (!context.audioWorklet || !window.AudioWorkletNode) {
      startScriptProcessor(context);
      return;
    }
    context.audioWorklet.addModule("velmora-sound.js").then(() => {
      if (!ended) startWorklet(context);
    }).catch((error) => {
      console.warn("The sound's AudioWorklet (velmora-sound.js) did not start (" + ((error && error.message) || error) +
        "); the sound plays through a ScriptProcessorNode instead.");
      if (!ended && !audio.node) startScriptProcessor(context);
    });
  }

  function showHint(text) {
    if (hint.textContent === text && hint.hidden === !text) return;
    hint.textContent = text;
    hint.hidden = !text;
    relayout();
  }

  // Checked on each activation's answer and with the timer: gone once sound
  // plays, a plain word while the browser refuses it.
  function showSoundState() {
    if (ended || !audio) return;
    if (audio.context.state === "running") {
      if (audio.played > 0) showHint("");
    } else if (audio.asked) {
      showHint(touch ? "The browser keeps the sound off: tap the screen again"
                     : "The browser keeps the sound off: click the screen or press a key again");
    }
  }

  // The page's own volume (the Mute button and the slider), on top of the
  // program's.
  const muteButton = document.getElementById("mute");
  const volumeSlider = document.getElementById("volume");
  function setVolume() {
    const muted = muteButton.getAttribute("aria-pressed") === "true";
    if (audio) audio.gain.gain.value = muted ? 0 : Number(volumeSlider.value) / 100;
  }
  muteButton.addEventListener("click", () => {
    muteButton.setAttribute("aria-pressed", String(muteButton.getAttribute("aria-pressed") !== "true"));
    setVolume();
  });
  volumeSlider.addEventListener("input", setVolume);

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
    if (event.code === "Tab") return !(event.ctrlKey || event.altKey || event.metaKey);  // focus moves
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return false;
    return ["KeyR", "KeyF", "Equal", "Minus", "Digit0", "NumpadAdd", "NumpadSubtract", "Numpad0"].includes(event.code) ||
      ["+", "=", "-", "0"].includes(event.key);
  }

  // A key on a focused button or slider of the page's own is that control's
  // (Enter and Space press it); the screen and the page around it take keys
  // for the viewer.
  function pageControl(event) {
    const target = event.target;
    return target !== typed && target instanceof Element && target.closest("button, input, select, a") !== null;
  }

  addEventListener("keydown", (event) => {
    if (event.code === "AltLeft") leftAlt = true;
    if (browserKey(event) || (event.target === typed && (!event.code || event.key === "Unidentified"))) return;
    if (!running || ended || pageControl(event)) return;
    event.preventDefault();
    if (event.altKey && (event.code === "Enter" || event.code === "NumpadEnter")) {
      toggleFullScreen();
      return;
    }
    if (!gallery.hidden && scrollWhole(event)) return;
    sendKey(event.code, [...event.key].length === 1 ? event.key : "", modifiers(event));
  });
  addEventListener("keyup", (event) => {
    if (event.code === "AltLeft") leftAlt = false;
  });
  addEventListener("blur", () => (leftAlt = false));
  // The events that count as a user activation; a finger's comes as it lifts.
  for (const type of ["pointerup", "click", "touchend", "keydown"]) addEventListener(type, startAudio, true);

  // Taps and swipes on the screen, for touch and the mouse alike: a tap on a
  // key in brackets (or the words after it) presses that key; in the
  // catalogue a tap on an entry moves to it, a tap on the chosen entry opens
  // it; a screen with neither takes a tap as a key; a swipe up or down moves.
  function cells() {
    const ptr = Module._web_screen_cells();
    return Module.HEAPU8.subarray(ptr, ptr + 25 * 80 * 2);
  }

  function rowText(cell, row) {
    let text = "";
    for (let col = 0; col < 80; ++col) text += String.fromCharCode(cell[2 * (row * 80 + col)]);
    return text;
  }

  const NAMED_KEYS = { ESC: ["Escape", ""], ENTER: ["Enter", ""] };

  // The key in brackets at (col, row), or null: its span runs from "[" to
  // the start of the next key or a gap of three blanks.
  function bracketKeyAt(lines, col, row) {
    const line = lines[row];
    const tokens = [...line.matchAll(/\[([^\]\s]{1,5})\]/g)];
    for (let i = 0; i < tokens.length; ++i) {
      const start = tokens[i].index;
      let end = tokens[i + 1] ? tokens[i + 1].index : 80;
      const gap = line.slice(start + tokens[i][0].length).search(/ {3}|[\u00b3\u00ba]/);
      if (gap >= 0) end = Math.min(end, start + tokens[i][0].length + gap);
      if (col >= start - 1 && col <= end) return tokens[i][1];
    }
    return null;
  }

  function pressKey(name) {
    const named = NAMED_KEYS[name.toUpperCase()];
    if (named) sendKey(named[0], named[1]);
    else if (name.length === 1) sendKey("", name.toLowerCase());
  }

  function sendKey(code, text, mods = 0) {
    if (!running || ended) return;
    Module.ccall("web_key", null, ["string", "string", "number"], [code, text, mods]);
    schedule();  // the live screen again, where it was looked back
  }

  // The catalogue's rows on the screen: {first, last, chosen} or null.
  function catalogue(cell, lines) {
    const top = lines.findIndex((l) => l.includes("\u00b5 Catalogue \u00c6"));
    if (top < 0) return null;
    const first = top + 2;
    let last = first;
    while (last + 1 < 25 && lines[last + 1].charCodeAt(15) === 0xba) ++last;
    const left = lines[top].indexOf("\u00c9") + 1;
    // The chosen entry is the row whose colours differ from the rest.
    const attrs = [];
    for (let row = first; row <= last; ++row) attrs.push(cell[2 * (row * 80 + left + 1) + 1]);
    const chosen = attrs.findIndex((a) => attrs.filter((b) => b === a).length === 1);
    return { first, last, left, right: lines[top].indexOf("\u00bb"), chosen: chosen < 0 ? -1 : first + chosen };
  }

  function tap(col, row) {
    if (!textShown()) return pressKey(" ");  // a picture: any key goes on
    const cell = cells();
    const lines = [];
    for (let r = 0; r < 25; ++r) lines.push(rowText(cell, r));
    for (const r of [row, row - 1, row + 1]) {
      const key = r >= 0 && r < 25 && bracketKeyAt(lines, col, r);
      if (key) return pressKey(key);
    }
    const list = catalogue(cell, lines);
    if (list) {
      if (row < list.first || row > list.last || col <= list.left || col >= list.right || list.chosen < 0) return;
      if (!lines[row].slice(list.left, list.right).trim()) return;
      const steps = row - list.chosen;
      if (steps === 0) return sendKey("Enter", "");
      for (let i = 0; i < Math.abs(steps); ++i) sendKey(steps > 0 ? "ArrowDown" : "ArrowUp", "");
      return;
    }
    if (!lines.some((l) => /\[[^\]\s]{1,5}\]/.test(l))) pressKey(" ");
  }

  let down = null;
  view.addEventListener("pointerdown", (event) => (down = { x: event.clientX, y: event.clientY }));
  view.addEventListener("pointerup", (event) => {
    if (!down || !running || ended) return;
    const dx = event.clientX - down.x, dy = event.clientY - down.y;
    down = null;
    const rect = view.getBoundingClientRect();
    if (Math.abs(dy) > rect.height / 12 && Math.abs(dy) > 2 * Math.abs(dx)) {
      // The text follows the finger: a tall page that waits looks back, a list moves.
      if (look(dy > 0 ? 1 : -1)) return;
      sendKey(dy < 0 ? "ArrowDown" : "ArrowUp", "");
    } else if (Math.hypot(dx, dy) < 12) {
      tap(Math.floor(((event.clientX - rect.left) * 80) / rect.width),
          Math.floor(((event.clientY - rect.top) * 25) / rect.height));
    }
  });

  // Back (+1) or forth (-1) half a screen while a tall page waits for its
  // key (the program sees nothing); false where there is nothing to look at.
  function look(direction) {
    if (!running || ended || !Module._web_look(direction)) return false;
    schedule();
    return true;
  }

  // The wheel looks back a step for each notch (100 pixels of scrolling).
  let wheelRest = 0;
  view.addEventListener("wheel", (event) => {
    if (!running || ended) return;
    event.preventDefault();
    const unit = event.deltaMode === 1 ? 33 : event.deltaMode === 2 ? 400 : 1;
    wheelRest += event.deltaY * unit;
    while (Math.abs(wheelRest) >= 100) {
      const direction = wheelRest < 0 ? 1 : -1;
      wheelRest += direction * 100;
      if (!look(direction)) wheelRest = 0;
    }
  }, { passive: false });

  // The whole piece (the Whole piece button): while a tall page waits for its
  // key, its history and screen as one tall picture in a box that scrolls, the
  // way galleries show a piece; a key or a tap goes to the program as ever.
  const gallery = document.getElementById("gallery");
  const piece = document.getElementById("piece");
  const wholeButton = document.getElementById("whole");
  let wholeMode = false;
  let pieceRows = 0;
  wholeButton.addEventListener("click", (event) => {
    wholeMode = !wholeMode;
    wholeButton.setAttribute("aria-pressed", String(wholeMode));
    backToScreen(event);
    schedule();
  });

  function showWhole() {
    const rows = wholeMode ? Module._web_whole_rows() : 0;
    if (!rows) {
      if (gallery.hidden) return;
      gallery.hidden = true;
      view.style.visibility = "";
      pieceRows = 0;
      layout();
      return;
    }
    if (!gallery.hidden && rows === pieceRows) return;
    drawPiece(rows);
    pieceRows = rows;
    gallery.hidden = false;
    view.style.visibility = "hidden";
    layout();
    gallery.scrollTop = 0;  // from the piece's first line
  }

  // Painted a band at a time, so the program never holds the whole picture;
  // a canvas holds 1,024 rows (16,384 pixels high, 11.8 million pixels), within
  // every browser's canvas limits, and a longer piece continues in the next.
  const kBandRows = 128;
  const kCanvasRows = 1024;
  // Its width and row height are the program's: the piece's columns and the
  // screen's cells (720 and 16 for 80 columns of 9x16).
  function drawPiece(rows) {
    const width = Module._web_whole_width(), rowHeight = Module._web_whole_row_height();
    const canvases = pieceCanvases(Math.ceil(rows / kCanvasRows), rows, width, rowHeight);
    for (let first = 0; first < rows; first += kBandRows) {
      const count = Math.min(kBandRows, rows - first);
      const ptr = Module._web_paint_whole(first, count);
      const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, ptr, width * rowHeight * count * 4).slice();
      const canvas = canvases[Math.floor(first / kCanvasRows)];
      canvas.getContext("2d").putImageData(new ImageData(pixels, width, rowHeight * count), 0,
                                           rowHeight * (first % kCanvasRows));
    }
  }

  // The first canvas is #piece; the rest follow it in the gallery.
  function pieceCanvases(count, rows, width, rowHeight) {
    const canvases = [piece];
    for (let next = piece.nextElementSibling; next; next = next.nextElementSibling) canvases.push(next);
    while (canvases.length > count) canvases.pop().remove();
    while (canvases.length < count) {
      const canvas = document.createElement("canvas");
      canvas.setAttribute("aria-hidden", "true");
      gallery.appendChild(canvas);
      canvases.push(canvas);
    }
    canvases.forEach((canvas, i) => {
      canvas.width = width;
      canvas.height = rowHeight * Math.min(kCanvasRows, rows - i * kCanvasRows);
    });
    return canvases;
  }

  // The gallery where the box is, as wide; the piece, however many columns,
  // across its width, its dots as tall as the screen's in the 4:3 box.
  function placeGallery() {
    if (gallery.hidden) return;
    const box = view.getBoundingClientRect();
    const bar = keyBar.hidden ? 0 : keyBar.getBoundingClientRect().height;
    const top = box.top;  // under the buttons, as the screen is
    const bottom = innerHeight - bar - foot.getBoundingClientRect().height - 2;
    Object.assign(gallery.style, {
      left: box.left + "px", top: top + "px", width: box.width + "px", height: Math.max(1, bottom - top) + "px",
    });
    const dotHeight = (0.75 * screen.width) / screen.height;
    for (const canvas of gallery.children) canvas.style.height = (canvas.height * box.width * dotHeight) / canvas.width + "px";
  }

  function scrollWhole(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return false;
    const page = gallery.clientHeight * 0.9;
    const by = { ArrowUp: -40, ArrowDown: 40, PageUp: -page, PageDown: page, Home: -gallery.scrollHeight, End: gallery.scrollHeight };
    if (!(event.code in by)) return false;
    event.preventDefault();
    gallery.scrollBy(0, by[event.code]);
    return true;
  }

  let galleryDown = null;
  gallery.addEventListener("pointerdown", (event) => (galleryDown = { x: event.clientX, y: event.clientY }));
  gallery.addEventListener("pointerup", (event) => {
    if (galleryDown && Math.hypot(event.clientX - galleryDown.x, event.clientY - galleryDown.y) < 12) pressKey(" ");
    galleryDown = null;
  });

  // A click with the mouse leaves the keys with the screen; a control
  // pressed from the keyboard keeps the focus.
  function backToScreen(event) {
    if (event.detail > 0) view.focus({ preventScroll: true });
  }
  for (const control of [muteButton, volumeSlider]) control.addEventListener("pointerup", () => setTimeout(backToScreen, 0, { detail: 1 }));

  // The key bar on touch screens; its last button brings up the phone's keyboard.
  const typed = document.getElementById("type");
  keyBar.addEventListener("click", (event) => {
    const button = event.target.closest("button");
    if (!button) return;
    if (button.id === "type-button") typed.focus();
    else if (button.dataset.code) sendKey(button.dataset.code, "");
    else pressKey(button.dataset.key);
  });
  typed.addEventListener("input", () => {
    for (const c of typed.value) sendKey("", c);
    typed.value = "";
  });
  document.getElementById("full").addEventListener("click", (event) => {
    toggleFullScreen();
    backToScreen(event);
  });
  // Again from the start, without the address's fragment (a key script that
  // failed, an entry to open).
  document.getElementById("again").addEventListener("click", () => {
    history.replaceState(null, "", location.pathname + location.search);
    location.reload();
  });

  function showEnd(code, report, started) {
    if (ended) return;
    ended = { code, report, started };
    if (audio) audio.context.close();
    hint.style.display = "none";
    document.getElementById("ended-text").textContent =
      started ? "The viewer has ended." : "The viewer could not start.";
    document.getElementById("ended-report").textContent = report;
    document.getElementById("loading").hidden = true;  // a bar that will not move again
    const box = document.getElementById("ended");
    box.style.display = "flex";
    document.getElementById("again").focus();
  }

  // What a screen reader hears: a short line of what changed for the
  // visitor, while the program waits for a key (and as the track bars come
  // up): the chosen entry and its place in the list, the picture that opened,
  // a page's words without frame glyphs, the track bars as numbers. Updates
  // that change none of it say nothing.
  const said = document.getElementById("said");
  let opened = null;  // the entry the program opens: {name, description, type}
  let lastKind = "";
  let saidFirst = "";  // said before the next announcement
  let programOpening = false;  // a program entry was opened: the line is said

  // A child program did not start: the DOS shell (S), or a program entry
  // whose file the site holds.
  function noChild() {
    if (programOpening) return;
    const line = "The DOS shell cannot run in a web browser.";
    notify(line);
    saidFirst = line + " ";
  }

  function decode(bytes) {
    let text = "";
    for (const b of bytes) text += CP437[b];
    return text;
  }

  function entry(n) {
    const ptr = Module._web_entry_text(n);
    let end = ptr;
    while (Module.HEAPU8[end]) ++end;
    const text = decode(Module.HEAPU8.subarray(ptr, end));
    return { name: text.slice(0, 12).trim(), description: text.slice(12).trim() };
  }

  // Box drawing, blocks and shades (code page 437's 176..223, 254) are frame, not words.
  function words(bytes) {
    let text = "";
    for (const b of bytes) text += (b >= 176 && b <= 223) || b === 254 || b === 0 || b === 255 ? " " : CP437[b];
    return text.replace(/\s+/g, " ").trim();
  }

  function screenWords() {
    const ptr = Module._web_screen_text();
    const lines = [];
    for (let row = 0; row < 25; ++row) {
      const line = words(Module.HEAPU8.subarray(ptr + row * 80, ptr + row * 80 + 80));
      if (line) lines.push(line);
    }
    return lines.join("\n");
  }

  // The track bars page: its four bars' heights (0..7), or null elsewhere.
  const BAR_COLUMNS = [18, 29, 40, 51];
  function barLevels(cell) {
    const at = (row, col) => 2 * (row * 80 + col);
    if (!BAR_COLUMNS.every((c) => cell[at(23, c)] === 220)) return null;
    return BAR_COLUMNS.map((c) => {
      let level = 0;
      for (let row = 16; row <= 23; ++row) if (cell[at(row, c)] === 220 && (cell[at(row, c) + 1] & 0x0f) === 13) level = 23 - row;
      return level;
    });
  }

  function meaning() {
    if (!textShown()) {
      return opened ? { kind: "picture", text: `${opened.name}, ${opened.description}: a picture. A key or a tap goes back.` }
                    : { kind: "picture", text: "A picture. A key or a tap goes on." };
    }
    const cell = cells();
    const lines = [];
    for (let r = 0; r < 25; ++r) lines.push(rowText(cell, r));
    if (catalogue(cell, lines) && Module._web_entry_count() > 0) {
      const n = Module._web_chosen_entry(), count = Module._web_entry_count(), e = entry(n);
      return { kind: "list", text: `${e.name}, ${e.description}, ${n} of ${count}` };
    }
    const levels = barLevels(cell);
    if (levels) {
      return { kind: "bars", text: `Track bars, levels 0 to 7: ${levels.join(", ")}. ` +
        screenWords().replace(/\n/g, ", ") + ". A key goes back." };
    }
    return { kind: "text", text: screenWords() };
  }

  function announce() {
    if (!running || ended) return;
    const now = meaning();
    const newKind = now.kind !== lastKind;
    const waiting = Module._web_waiting();
    if (now.kind === "list") {
      listShown();
      if (waiting) programOpening = false;
    }
    if (waiting && now.kind === "list" && linked) {
      const name = linked;
      linked = null;
      openLinked(name);
      return;
    }
    if (!waiting && !(newKind && now.kind === "bars")) return;
    lastKind = now.kind;
    const text = saidFirst + now.text;
    saidFirst = "";
    if (now.text && said.textContent !== text) said.textContent = text;
  }

  // The program opens the chosen entry: a picture or page is named, and the
  // address names it (Back returns to the list); a program cannot run here.
  function viewerEntry(n, type) {
    const e = entry(n);
    if (type === 0x45) {  // 'E'
      opened = null;
      programOpening = true;
      const line = `${e.name} is a program: a web browser cannot run programs.`;
      notify(line);
      saidFirst = line + " ";  // before the list's entry again
      return;
    }
    opened = { ...e, type };
    notify("");
    const address = "#open=" + encodeURIComponent(e.name);
    if (location.hash !== address) history.pushState({ open: e.name }, "", address);
  }

  // The list is back: the entry has closed (by a key, or Back).
  function listShown() {
    if (!opened) return;
    opened = null;
    if (history.state && history.state.open && !closingByBack) history.back();
    closingByBack = false;
  }

  // Back while an entry is open: a key closes it, as the visitor's would.
  let closingByBack = false;
  addEventListener("popstate", () => {
    if (!opened || !running || ended) return;
    closingByBack = true;
    sendKey("Space", " ");
  });

  // #open=NAME: once the start's menus are answered (the device menu with
  // no sound unless the visitor chooses one), the list moves to NAME and opens it.
  function linkedEntry() {
    const match = /^#open=(.*)$/.exec(location.hash);
    if (!match) return null;
    history.replaceState(null, "", location.pathname + location.search);  // Back from the entry: the list
    try {
      return decodeURIComponent(match[1]).trim().toUpperCase();
    } catch (error) {
      return "";
    }
  }

  function openLinked(name) {
    const count = Module._web_entry_count();
    for (let n = 1; n <= count; ++n) {
      if (entry(n).name.toUpperCase() !== name) continue;
      const steps = n - Module._web_chosen_entry();
      for (let i = 0; i < Math.abs(steps); ++i) sendKey(steps > 0 ? "ArrowDown" : "ArrowUp", "");
      sendKey("Enter", "");
      return;
    }
    notify(`The address names ${name}, which this collection does not list: choose an entry from the list.`);
  }

  // For tests and scripts driving the page.
  window.velmora = {
    running: () => running && !ended,
    idleMs: () => (running && !ended ? Module._web_idle_ms() : -1),
    ended: () => ended,
    audioState: () => (audio ? audio.context.state : "none"),
    // The page's own gain (its mute and volume), null before the sound starts.
    gain: () => (audio ? audio.gain.gain.value : null),
    // How the sound plays: its path ("worklet", "script-processor", or
    // "starting" while the worklet loads), frames rendered, played and
    // played as silence for want of rendered frames.
    sound: () => (audio ? { path: audio.path, rendered: audio.rendered, played: audio.played, starved: audio.starved }
                        : { path: "none", rendered: 0, played: 0, starved: 0 }),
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
    // The whole piece's rows while it shows, else 0.
    whole: () => (gallery.hidden ? 0 : pieceRows),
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
    // Compiled while it downloads where the server names its type.
    const compile = async (response) => /^application\/wasm\b/.test(response.headers.get("Content-Type") || "")
      ? WebAssembly.instantiateStreaming(response, imports)
      : WebAssembly.instantiate(await response.arrayBuffer(), imports);
    fetchResponse(url, "The program file velmora.wasm", " Make the site again with velmora-web.")
      .then((response) => compile(counted(response)).catch((error) => {
        throw new PageError("The program file velmora.wasm is damaged or does not match velmora.js (" +
          error.message + "). Make the site again with velmora-web.");
      }))
      .then((result) => receive(result.instance, result.module), fail);
    return {};
  }

  let script;
  let linked = linkedEntry();
  try {
    // A link to an entry answers the device menu with no sound and ends the logo.
    script = linked ? "N,SPACE" : keyScript();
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
      const loadingBox = document.getElementById("loading");
      loadingBox.classList.add("aside");
      foot.appendChild(loadingBox);
      view.focus({ preventScroll: true });
      setInterval(driveTimer, 50);
      schedule();
    },
    onViewerFrame: schedule,
    onViewerEntry: viewerEntry,
    onViewerNoChild: noChild,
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
