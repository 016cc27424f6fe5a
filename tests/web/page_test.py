#!/usr/bin/env python3
"""Velmora's web page in headless Chromium, a unittest module.

    VELMORA_WEB_SITE=SITE VELMORA_WEB_RENDER=VELMORA_RENDER VELMORA_WEB_WORK=DIR \
        page_test.py [PageTest.test_NAME ...]
    page_test.py --list
    page_test.py --run-all RESULTS      (with the VELMORA_WEB_* variables)

Serves SITE on 127.0.0.1, plays the page in one headless Chromium that all
the tests share (started once per run of the module) and checks it against
frames written by the native velmora-render. --list prints each test as
"NAME<TAB>WHAT IT CHECKS", from which tests/web/CMakeLists.txt makes one
CTest case of each (label "web"; tools/web/test.sh runs them). As starting
Chromium costs more than most tests, the CTest run "web: run" runs them all
with one browser (--run-all), keeping each one's outcome in RESULTS, and
each case reports its own (tests/web/outcome.sh). Needs ImageMagick's convert to read
PNG pixels.
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Server  # noqa: E402

PORTS = range(18700, 18800)
STATE = "document.documentElement.dataset.state"
TICKS = "Number(document.documentElement.dataset.ticks)"
# While the page is hidden: blanks the canvas (as a browser may drop a hidden
# canvas's contents) and, the moment the page is seen again, after the
# page's own handler, notes the ticks run and the SHA-256 of the canvas's
# R, G, B bytes as they are then.
BLANK_AND_WATCH = """(() => {
  const canvas = document.getElementById('battle');
  const context = canvas.getContext('2d');
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  window.seenAgain = null;
  document.addEventListener('visibilitychange', () => {
    if (document.hidden || window.seenAgain) return;
    const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array(rgba.length / 4 * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      rgb[j] = rgba[i];
      rgb[j + 1] = rgba[i + 1];
      rgb[j + 2] = rgba[i + 2];
    }
    const seen = { ticks: Number(document.documentElement.dataset.ticks) };
    window.seenAgain = seen;
    crypto.subtle.digest('SHA-256', rgb).then((digest) => {
      seen.sha = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
    });
  });
})()"""


def rgb_sha256(png_path):
    """SHA-256 of a PNG's pixels as R, G, B bytes, row by row."""
    rgb = subprocess.run(["convert", png_path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return hashlib.sha256(rgb).hexdigest()


def png_facts(png_bytes, work):
    """(width, height, pixels brighter than a tenth of white) of a PNG."""
    path = os.path.join(work, "shot.png")
    with open(path, "wb") as f:
        f.write(png_bytes)
    out = subprocess.run(
        ["convert", path, "-colorspace", "gray", "-threshold", "10%", "-format",
         "%w %h %[fx:round(mean*w*h)]", "info:"], check=True, capture_output=True, text=True)
    width, height, bright = out.stdout.split()
    return int(width), int(height), int(bright)


def pixels_differing(first, second, work):
    paths = []
    for name, data in (("first.png", first), ("second.png", second)):
        paths.append(os.path.join(work, name))
        with open(paths[-1], "wb") as f:
            f.write(data)
    # compare's exit status is 1 when the images differ; the count is on stderr.
    out = subprocess.run(["compare", "-metric", "AE", *paths, "null:"],
                         capture_output=True, text=True)
    return int(float(out.stderr.split()[0]))



# The frame the page puts on its canvas, read back from the canvas, is
# velmora-render's frame for the same seed and size: with the SIMD build
# Chromium gets, with the plain one a browser without WebAssembly SIMD gets,
# and "stepped", each picture's changed parts put on the canvas one or two
# ticks at a time as the live page does, so that any part left out would
# show as stale pixels.
FRAMES = [  # seed, width, height, frames, builds, stepped
    (20261212, 640, 360, 160, ("simd", "scalar"), False),
    (7, 1920, 1080, 200, ("simd", "scalar"), False),
    (4294967295, 2000, 1200, 45, ("simd",), False),  # the starfield tiled
    (0, 1, 1, 1, ("simd", "scalar"), False),
    (31, 800, 600, 400, ("simd", "scalar"), True),
    (7, 1920, 1080, 137, ("simd",), True),
]
PAGES = {"simd": "/", "scalar": "/scalar.html"}
# Bad conditions: a message on screen, never a blank page.
FAILURES = [  # name, path, words of the message
    ("no_wasm", "/no-wasm.html", "WebAssembly"),
    ("no_canvas", "/no-canvas.html", "canvas"),
    ("broken", "/broken/index.html", "could not be loaded"),
    ("size_zero", "/?size=0x5", "size"),
    ("size_too_wide", "/?size=16385x10", "size"),
    ("seed_negative", "/?seed=-1", "seed"),
    ("frames_zero", "/?frames=0", "frames"),
]

site = render = work = None
server = browser = None


def setUpModule():
    global site, render, work, server, browser
    try:
        site = os.environ["VELMORA_WEB_SITE"]
        render = os.environ["VELMORA_WEB_RENDER"]
        work = os.environ["VELMORA_WEB_WORK"]
    except KeyError as missing:
        raise unittest.SkipTest(f"{missing} is not set (tools/web/test.sh sets it)") from None
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(site, "index.html"), "rb") as f:
        index = f.read()

    def with_head_script(script):
        return index.replace(b"<head>", b"<head>\n<script>" + script + b"</script>", 1)

    extra = {
        # The page in a browser without WebAssembly SIMD: the plain build.
        "/scalar.html": with_head_script(b"WebAssembly.validate = () => false;"),
        # The page in a browser without WebAssembly, and without a 2D canvas.
        "/no-wasm.html": with_head_script(b"delete window.WebAssembly;"),
        "/no-canvas.html": with_head_script(b"HTMLCanvasElement.prototype.getContext = () => null;"),
        # The page whose program file cannot be had.
        "/broken/index.html": index,
        "/broken/velmora-web.wasm": None,
    }
    for name in ("page.js", "velmora-web.js", "velmora-web-simd.js"):
        with open(os.path.join(site, name), "rb") as f:
            extra["/broken/" + name] = f.read()
    server = Server(site, PORTS, extra)
    try:
        browser = Browser(log_path=os.path.join(work, "chromium.log"))
    except BaseException:
        server.close()
        raise


def tearDownModule():
    if browser is not None:
        browser.close()
    if server is not None:
        server.close()


def native_sha256(seed, width, height, frames):
    out = tempfile.mkdtemp(dir=work)
    subprocess.run([render, "--frames", str(frames), "--every", str(frames), "--size",
                    f"{width}x{height}", "--seed", str(seed), "--out", out],
                   check=True, capture_output=True)
    return rgb_sha256(os.path.join(out, f"frame-{frames:05d}.png"))


def message():
    return browser.evaluate(
        "(m => m.hidden ? '' : m.textContent)(document.getElementById('message'))")


def paused_page(url, timeout=60):
    browser.open(url)
    state = browser.wait_for(STATE, timeout)
    data = browser.evaluate("Object.assign({}, document.documentElement.dataset)")
    assert state == "paused", f"page state {state}: {message()}"
    return data


def running_page(path):
    browser.open(server.url + path)
    assert browser.wait_for(STATE) == "running", message()


class PageTest(unittest.TestCase):
    # Without a size the frame is the window's, at the device's pixel ratio,
    # and the screen shows it pixel for pixel.
    def test_window_frame_on_screen(self):
        """the window's frame on screen as velmora-render's"""
        browser.viewport(640, 400)
        data = paused_page(f"{server.url}/?seed=99&frames=80&paused")
        self.assertEqual(data["size"], "640x400", data)
        shot = os.path.join(work, "window.png")
        with open(shot, "wb") as f:
            f.write(browser.screenshot())
        on_screen = rgb_sha256(shot)
        self.assertEqual(on_screen, data["rgbSha256"], "the screen differs from the canvas")
        native = native_sha256(99, 640, 400, 80)
        self.assertEqual(on_screen, native, f"screen {on_screen} != velmora-render {native}")

    def test_device_pixels(self):
        """the frame has the device's pixels"""
        browser.viewport(400, 300, 2)
        data = paused_page(f"{server.url}/?seed=1&frames=1&paused")
        self.assertEqual(data["size"], "800x600", data)

    def test_live_battle_moves(self):
        """the live battle shows and moves"""
        browser.viewport(800, 600)
        running_page("/?seed=20261212")
        time.sleep(1.0)
        first = browser.screenshot()
        time.sleep(0.5)
        second = browser.screenshot()
        width, height, bright = png_facts(first, work)
        self.assertEqual((width, height), (800, 600))
        self.assertGreater(bright, 1000, "the screen is black")
        moved = pixels_differing(first, second, work)
        self.assertGreater(moved, 200, "pixels changed in half a second")

    # A resize restarts the battle at the new size once the size holds.
    def test_resize_restarts(self):
        """a resize restarts the battle at the new size"""
        browser.viewport(800, 600)
        running_page("/?seed=5")
        self.assertEqual(browser.evaluate("document.documentElement.dataset.size"), "800x600")
        # Larger, so that the program's memory grows under the page.
        browser.viewport(1300, 900)
        browser.wait_for("document.documentElement.dataset.size === '1300x900'", 10)
        frame = browser.evaluate("(f => [f.width, f.height, f.rgba.length])(velmoraFrame())")
        self.assertEqual(frame, [1300, 900, 1300 * 900 * 4])
        first = browser.screenshot()
        _, _, bright = png_facts(first, work)
        self.assertGreater(bright, 1000, "bright pixels after the resize")
        time.sleep(0.3)
        self.assertGreater(pixels_differing(first, browser.screenshot(), work), 0, "it stopped")

    def test_fullscreen_toggles(self):
        """a click or a key toggles full screen"""
        browser.viewport(800, 600)
        running_page("/?seed=5")

        def click():
            for kind in ("mousePressed", "mouseReleased"):
                browser.call("Input.dispatchMouseEvent", type=kind, x=400, y=300,
                             button="left", clickCount=1)

        def key():
            browser.call("Input.dispatchKeyEvent", type="keyDown", key="f", code="KeyF",
                         text="f")
            browser.call("Input.dispatchKeyEvent", type="keyUp", key="f", code="KeyF")

        for toggle, expected in ((click, True), (click, False), (key, True), (key, False)):
            toggle()
            browser.wait_for(f"!!document.fullscreenElement === {str(expected).lower()}", 10)


def same_as_native(seed, width, height, frames, build, stepped):
    def test(self):
        data = paused_page(f"{server.url}{PAGES[build]}?seed={seed}&size={width}x{height}"
                           f"&frames={frames}&paused{'&stepped' if stepped else ''}")
        self.assertEqual(data["build"], build, data)
        self.assertEqual(data["size"], f"{width}x{height}", data)
        self.assertEqual(data["frames"], str(frames), data)
        native = native_sha256(seed, width, height, frames)
        self.assertEqual(data["rgbSha256"], native,
                         f"page {data['rgbSha256']} != velmora-render {native}")
    how = "changed parts put tick by tick" if stepped else "in one go"
    test.__doc__ = (f"frame {frames} of seed {seed} at {width}x{height}, {build} build, {how}, "
                    f"as velmora-render's")
    return test


# Hidden (the window minimized), the battle holds still; seen again, the
# canvas shows the battle as it stood at once, whole, even when the browser
# blanked it meanwhile, and the battle ticks on.
def hidden_then_seen(build):
    def test(self):
        browser.viewport(800, 600)
        running_page(f"{PAGES[build]}?seed=12&size=640x400")
        self.assertEqual(browser.evaluate("document.documentElement.dataset.build"), build)
        browser.wait_for(f"{TICKS} >= 20", 20)
        try:
            browser.window_state("minimized")
            browser.wait_for("document.hidden", 10)
            held = browser.evaluate(TICKS)
            browser.evaluate(BLANK_AND_WATCH)
            time.sleep(1.0)
            self.assertEqual(browser.evaluate(TICKS), held, "the battle ran on while hidden")
        finally:
            browser.window_state("normal")
        seen = browser.wait_for("window.seenAgain && window.seenAgain.sha && window.seenAgain", 20)
        self.assertEqual(seen["ticks"], held, "ticks when seen again, and when hidden")
        native = native_sha256(12, 640, 400, held)
        self.assertEqual(seen["sha"], native,
                         f"seen again: canvas {seen['sha']} != velmora-render frame {held} {native}")
        browser.wait_for(f"{TICKS} > {held}", 10)
    test.__doc__ = (f"a hidden page holds still and, seen again, shows the battle at once "
                    f"({build} build)")
    return test


def shows_message(path, words):
    def test(self):
        browser.viewport(800, 600)
        browser.open(server.url + path)
        self.assertEqual(browser.wait_for(STATE, 30), "error")
        shown = message()
        self.assertIn(words, shown)
        _, _, bright = png_facts(browser.screenshot(), work)
        self.assertGreater(bright, 100, "the message does not show")
    test.__doc__ = f"{path} shows a message"
    return test


for seed, width, height, frames, builds, stepped in FRAMES:
    for build in builds:
        name = (f"test_frame_{frames}_seed_{seed}_{width}x{height}_{build}"
                f"{'_stepped' if stepped else ''}")
        setattr(PageTest, name, same_as_native(seed, width, height, frames, build, stepped))
for build in ("simd", "scalar"):
    setattr(PageTest, f"test_hidden_then_seen_{build}", hidden_then_seen(build))
for name, path, words in FAILURES:
    setattr(PageTest, f"test_message_{name}", shows_message(path, words))


def list_tests():
    for name in unittest.TestLoader().getTestCaseNames(PageTest):
        print(f"PageTest.{name}\t{getattr(PageTest, name).__doc__}")


def run_all(results):
    """Runs every test, keeping each one's outcome as RESULTS/NAME: its first
    line PASS, FAIL or SKIP, then the details. False when the tests could not
    run at all."""
    os.makedirs(results, exist_ok=True)
    for old in os.listdir(results):
        os.remove(os.path.join(results, old))
    suite = unittest.TestLoader().loadTestsFromTestCase(PageTest)
    # The suite lets go of its tests as they run.
    names = [test._testMethodName for test in suite]
    outcome = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    found = {}
    module_error = None
    for test, text in outcome.failures + outcome.errors:
        if isinstance(test, PageTest):
            found[test._testMethodName] = f"FAIL\n{text}"
        else:  # setUpModule or tearDownModule
            module_error = f"{test.id()} failed:\n{text}"
    for test, why in outcome.skipped:
        found[test._testMethodName] = f"SKIP\n{why}"
    for name in names:
        text = found.get(name) or (f"FAIL\n{module_error}" if module_error else "PASS")
        with open(os.path.join(results, name), "w") as f:
            f.write(text + "\n")
    return module_error is None


if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        list_tests()
    elif sys.argv[1:2] == ["--run-all"] and len(sys.argv) == 3:
        sys.exit(0 if run_all(sys.argv[2]) else 1)
    else:
        unittest.main(verbosity=2)
