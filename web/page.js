// Velmora's web page: the battle, compiled to WebAssembly, played live on a
// canvas that fills the window at the device's pixel ratio. The program comes
// in two builds: velmora-web-simd.js (and .wasm), drawing with 128-bit SIMD,
// where the browser validates a SIMD module, else the plain velmora-web.js.
// The battle ticks every 25 ms, paced on animation frames by the program
// itself; each frame that brought a tick puts on the canvas the parts of the
// picture that changed. A click or a key toggles full screen.
//
// While the page is hidden nothing runs: the battle holds still, and nothing
// is drawn or put on the canvas. Seen again, it shows the battle as it stood
// at once, the whole picture, and ticks on from there.
//
// When the window's size changes and then holds still for a quarter second,
// a fresh battle starts at the new size (as the saver starts one on a screen
// of that size); meanwhile the old frame is stretched over the window.
//
// Query parameters, for reproducible pictures and tests:
//   seed=S      the battle's seed (else a random one each start)
//   size=WxH    a fixed frame size instead of the window's
//   frames=N    run N ticks at once after each start
//   paused      then stop: no live ticks
//   stepped     with frames=N: run them one or two at a time, putting each
//               picture's changed parts on the canvas as the live page does
// With paused the page writes the frame's state on the <html> element:
// data-frames, data-ms-per-frame (ticks and, stepped, drawing included),
// data-ms-drawing (the time spent putting pictures on the canvas, stepped)
// and data-rgb-sha256, the SHA-256 of the canvas's R, G, B bytes row by
// row as read back from it. velmoraFrame()
// returns { width, height, rgba } read back from the canvas at any time.
// The <html> element also tells data-build (simd or scalar) and, live,
// data-ticks, the ticks run since the battle started.
'use strict';
(() => {
  let MaxSide = 0;         // the program's largest frame side, read once it has loaded
  const MaxFrames = 100000;
  const RestartDelay = 250;

  const root = document.documentElement;
  const canvas = document.getElementById('battle');
  const message = document.getElementById('message');

  const fail = (text) => {
    message.textContent = text;
    message.hidden = false;
    canvas.hidden = true;
    root.dataset.state = 'error';
  };

  // A whole number from min to max in plain decimal digits, else NaN.
  const whole = (text, min, max) => {
    const value = /^\d{1,10}$/.test(text) ? Number(text) : NaN;
    return value >= min && value <= max ? value : NaN;
  };

  // The query's options, or a message saying what is wrong with them.
  const readOptions = () => {
    const query = new URLSearchParams(location.search);
    const options = { seed: null, size: null, frames: 0, paused: query.has('paused'),
                      stepped: query.has('stepped') };
    if (query.has('seed')) {
      options.seed = whole(query.get('seed'), 0, 4294967295);
      if (Number.isNaN(options.seed)) return 'seed must be a whole number from 0 to 4294967295';
    }
    if (query.has('size')) {
      const match = /^(\d+)x(\d+)$/.exec(query.get('size'));
      options.size = match ? [whole(match[1], 1, MaxSide), whole(match[2], 1, MaxSide)] : [NaN];
      if (options.size.some(Number.isNaN)) return `size must be WIDTHxHEIGHT from 1x1 to ${MaxSide}x${MaxSide}`;
    }
    if (query.has('frames')) {
      options.frames = whole(query.get('frames'), 1, MaxFrames);
      if (Number.isNaN(options.frames)) return `frames must be a whole number from 1 to ${MaxFrames}`;
    }
    return options;
  };

  let options = null;
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    return fail('Velmora plays in WebAssembly, which this browser does not offer or has turned off.');
  }
  const context = canvas.getContext('2d', { alpha: false });
  if (!context) return fail('Velmora needs a 2D canvas, which this browser could not give it.');

  // A module of one function that makes a 128-bit vector (i32.const 0,
  // i32x4.splat): valid only where the browser runs WebAssembly SIMD.
  const simdProbe = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // magic, version 1
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // type: [] -> [v128]
    0x03, 0x02, 0x01, 0x00,                          // one function of that type
    0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x11, 0x0b]);  // its code
  let simd = false;
  try {
    simd = typeof WebAssembly.validate === 'function' && WebAssembly.validate(simdProbe);
  } catch (error) {
    simd = false;
  }
  const program = simd ? 'velmora-web-simd.js' : 'velmora-web.js';
  root.dataset.build = simd ? 'simd' : 'scalar';

  // The frame size the window asks for, in device pixels, and since when;
  // looked at every animation frame, so that changes of size and of pixel
  // ratio (zoom, another monitor) are both seen.
  let wanted = null;
  let wantedSince = 0;
  const measure = (now) => {
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const side = (value) => Math.min(MaxSide, Math.max(1, Math.round(value * ratio)));
    const width = side(box.width);
    const height = side(box.height);
    if (wanted && wanted[0] === width && wanted[1] === height) return;
    wanted = [width, height];
    wantedSince = now;
  };

  const toggleFullscreen = () => {
    const shown = document.fullscreenElement || document.webkitFullscreenElement;
    const change = shown ? document.exitFullscreen || document.webkitExitFullscreen
                         : root.requestFullscreen || root.webkitRequestFullscreen;
    const done = change && change.call(shown ? document : root);
    if (done && done.catch) done.catch(() => {});
  };
  addEventListener('click', toggleFullscreen);
  addEventListener('keydown', (event) => {
    // Keys that the browser or the desktop own are left to them.
    if (event.repeat || event.ctrlKey || event.altKey || event.metaKey ||
        /^(F\d+|Escape|Tab)$/.test(event.key)) return;
    event.preventDefault();
    toggleFullscreen();
  });

  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');

  const run = (velmora) => {
    MaxSide = velmora._velmora_max_frame_side();
    options = readOptions();
    if (typeof options === 'string') return fail(`Velmora: ${options}.`);
    wanted = options.size;
    let width = 0;
    let height = 0;
    let image = null;
    let starts = 0;
    let ticks = 0;

    window.velmoraFrame = () => ({ width, height, rgba: context.getImageData(0, 0, width, height).data });

    // Puts the parts of the newest presented frame that changed on the
    // canvas, straight from the program's memory (a new view whenever that
    // memory has grown).
    const draw = () => {
      const at = velmora._velmora_picture();
      if (!at) return;
      const memory = velmora.HEAPU8.buffer;
      if (!image || image.data.buffer !== memory || image.data.byteOffset !== at) {
        image = new ImageData(new Uint8ClampedArray(memory, at, width * height * 4), width, height);
      }
      const rects = velmora.HEAP32.subarray(velmora._velmora_picture_rects() >> 2);
      for (let k = 0, i = 1; k < rects[0]; ++k, i += 4) {
        context.putImageData(image, 0, 0, rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
      }
    };

    // As the live page: a tick or two, each time the picture's changed
    // parts; returns the milliseconds spent putting them on the canvas.
    const stepped = (frames) => {
      let drawing = 0;
      for (let done = 0, step = 1; done < frames; done += step, step = 3 - step) {
        velmora._velmora_run(Math.min(step, frames - done));
        const before = performance.now();
        draw();
        drawing += performance.now() - before;
      }
      return drawing;
    };

    const publish = async (start, milliseconds, drawing) => {
      const rgba = context.getImageData(0, 0, width, height).data;
      const rgb = new Uint8Array(width * height * 3);
      for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
        rgb[j] = rgba[i];
        rgb[j + 1] = rgba[i + 1];
        rgb[j + 2] = rgba[i + 2];
      }
      const digest = crypto.subtle ? hex(await crypto.subtle.digest('SHA-256', rgb)) : 'unavailable';
      if (start !== starts) return;  // a newer battle has begun meanwhile
      root.dataset.frames = String(options.frames);
      root.dataset.msPerFrame = options.frames ? (milliseconds / options.frames).toFixed(3) : '';
      root.dataset.msDrawing = drawing.toFixed(3);
      root.dataset.rgbSha256 = digest;
      root.dataset.state = 'paused';
    };

    const begin = ([w, h]) => {
      const seed = options.seed !== null ? options.seed
                                         : crypto.getRandomValues(new Uint32Array(1))[0];
      if (!velmora._velmora_start(w, h, seed)) {
        fail(`Velmora cannot make a frame of ${w}x${h} pixels here: not enough memory.`);
        return false;
      }
      starts += 1;
      width = canvas.width = w;
      height = canvas.height = h;
      image = null;
      root.dataset.size = `${w}x${h}`;
      root.dataset.seed = String(seed);
      ticks = 0;
      root.dataset.ticks = '0';
      const before = performance.now();
      let drawing = 0;
      if (options.frames && options.stepped) drawing = stepped(options.frames);
      else if (options.frames) velmora._velmora_run(options.frames);
      const milliseconds = performance.now() - before;
      draw();
      if (options.paused) publish(starts, milliseconds, drawing);
      else root.dataset.state = 'running';
      return true;
    };

    // Animation frames are asked for only while the page can be seen;
    // browsers give hidden pages none anyway, but some still run a late one.
    let pending = 0;
    let stopped = false;
    const frame = (now) => {
      pending = 0;
      if (document.hidden) return;
      try {
        if (!options.size) measure(now);
        const resized = wanted[0] !== width || wanted[1] !== height;
        if (resized && (starts === 0 || now - wantedSince >= RestartDelay) && !begin(wanted)) {
          stopped = true;
          return;
        }
        if (!options.paused) {
          const ran = velmora._velmora_advance(now);
          if (ran > 0) {
            ticks += ran;
            root.dataset.ticks = String(ticks);
            draw();
          }
        }
      } catch (error) {
        stopped = true;
        fail(`Velmora stopped: ${error}`);
        return;
      }
      pending = requestAnimationFrame(frame);
    };

    // The whole picture as the battle stands, put on the canvas at once.
    const showAll = () => {
      if (starts === 0) return;
      velmora._velmora_seen();
      draw();
    };
    document.addEventListener('visibilitychange', () => {
      if (stopped) return;
      if (document.hidden) {
        if (pending) cancelAnimationFrame(pending);
        pending = 0;
        return;
      }
      try {
        showAll();
      } catch (error) {
        stopped = true;
        fail(`Velmora stopped: ${error}`);
        return;
      }
      if (!pending) pending = requestAnimationFrame(frame);
    });
    // A browser may drop a canvas's contents (to save memory) and give them
    // back blank.
    canvas.addEventListener('contextrestored', showAll);
    pending = requestAnimationFrame(frame);
  };

  const script = document.createElement('script');
  script.src = program;
  script.onload = () => {
    if (typeof createVelmora !== 'function') return fail(`Velmora could not be loaded (${program}).`);
    createVelmora().then(run, (error) => fail(`Velmora could not be loaded: ${error}`));
  };
  script.onerror = () => fail(`Velmora could not be loaded (${program}).`);
  document.head.appendChild(script);
})();
