"""Velmora's web page in headless Chromium.

    page_test.py SITE VELMORA_RENDER WORK_DIR

Serves SITE on 127.0.0.1, plays the page in headless Chromium and checks it
against frames written by the native velmora-render. Prints PASS or FAIL per
test and a last line "web: N passed, N failed"; exits non-zero on a failure.
Needs ImageMagick's convert to read PNG pixels.
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, BrowserError, Server  # noqa: E402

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


class Suite:
    def __init__(self, site, render, work):
        self.site = site
        self.render = render
        self.work = work
        self.passed = 0
        self.failed = 0

    def check(self, name, test):
        try:
            test()
        except (AssertionError, BrowserError, subprocess.CalledProcessError, OSError) as error:
            self.failed += 1
            print(f"FAIL {name}: {error}", flush=True)
        else:
            self.passed += 1
            print(f"PASS {name}", flush=True)

    def native_sha256(self, seed, width, height, frames):
        out = tempfile.mkdtemp(dir=self.work)
        subprocess.run([self.render, "--frames", str(frames), "--every", str(frames), "--size",
                        f"{width}x{height}", "--seed", str(seed), "--out", out],
                       check=True, capture_output=True)
        return rgb_sha256(os.path.join(out, f"frame-{frames:05d}.png"))

    def paused_page(self, browser, url, timeout=60):
        browser.open(url)
        state = browser.wait_for(STATE, timeout)
        data = browser.evaluate("Object.assign({}, document.documentElement.dataset)")
        assert state == "paused", f"page state {state}: {self.message(browser)}"
        return data

    @staticmethod
    def message(browser):
        return browser.evaluate(
            "(m => m.hidden ? '' : m.textContent)(document.getElementById('message'))")


def main():
    site, render, work = sys.argv[1:4]
    suite = Suite(site, render, work)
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

    with Server(site, PORTS, extra) as server, \
         Browser(log_path=os.path.join(work, "chromium.log")) as browser:
        url = server.url

        # The frame the page puts on its canvas, read back from the canvas,
        # is velmora-render's frame for the same seed and size: with the
        # SIMD build Chromium gets, with the plain one a browser without
        # WebAssembly SIMD gets, and "stepped", each picture's changed parts
        # put on the canvas one or two ticks at a time as the live page
        # does, so that any part left out would show as stale pixels.
        cases = [  # seed, width, height, frames, builds, stepped
            (20261212, 640, 360, 160, ("simd", "scalar"), False),
            (7, 1920, 1080, 200, ("simd", "scalar"), False),
            (4294967295, 2000, 1200, 45, ("simd",), False),  # the starfield tiled
            (0, 1, 1, 1, ("simd", "scalar"), False),
            (31, 800, 600, 400, ("simd", "scalar"), True),
            (7, 1920, 1080, 137, ("simd",), True),
        ]
        pages = {"simd": "/", "scalar": "/scalar.html"}
        for seed, width, height, frames, builds, stepped in cases:
            for build in builds:
                def same_as_native(seed=seed, width=width, height=height, frames=frames,
                                   build=build, stepped=stepped):
                    data = suite.paused_page(
                        browser, f"{url}{pages[build]}?seed={seed}&size={width}x{height}"
                                 f"&frames={frames}&paused{'&stepped' if stepped else ''}")
                    assert data["build"] == build, data
                    assert data["size"] == f"{width}x{height}", data
                    assert data["frames"] == str(frames), data
                    native = suite.native_sha256(seed, width, height, frames)
                    assert data["rgbSha256"] == native, \
                        f"page {data['rgbSha256']} != velmora-render {native}"
                how = "changed parts put tick by tick" if stepped else "in one go"
                suite.check(f"frame {frames} of seed {seed} at {width}x{height}, {build} build, "
                            f"{how}, as velmora-render's", same_as_native)

        # Without a size the frame is the window's, at the device's pixel
        # ratio, and the screen shows it pixel for pixel.
        def window_frame_on_screen():
            browser.viewport(640, 400)
            data = suite.paused_page(browser, f"{url}/?seed=99&frames=80&paused")
            assert data["size"] == "640x400", data
            shot = os.path.join(work, "window.png")
            with open(shot, "wb") as f:
                f.write(browser.screenshot())
            on_screen = rgb_sha256(shot)
            assert on_screen == data["rgbSha256"], "the screen differs from the canvas"
            native = suite.native_sha256(99, 640, 400, 80)
            assert on_screen == native, f"screen {on_screen} != velmora-render {native}"
        suite.check("the window's frame on screen as velmora-render's", window_frame_on_screen)

        def device_pixels():
            browser.viewport(400, 300, 2)
            data = suite.paused_page(browser, f"{url}/?seed=1&frames=1&paused")
            assert data["size"] == "800x600", data
        suite.check("the frame has the device's pixels", device_pixels)

        # Live: the battle shows and moves on the screen.
        def live_battle_moves():
            browser.viewport(800, 600)
            browser.open(f"{url}/?seed=20261212")
            assert browser.wait_for(STATE) == "running", suite.message(browser)
            time.sleep(1.0)
            first = browser.screenshot()
            time.sleep(0.5)
            second = browser.screenshot()
            width, height, bright = png_facts(first, work)
            assert (width, height) == (800, 600), (width, height)
            assert bright > 1000, f"only {bright} bright pixels: the screen is black"
            moved = pixels_differing(first, second, work)
            assert moved > 200, f"only {moved} pixels changed in half a second"
        suite.check("the live battle shows and moves", live_battle_moves)

        # A resize restarts the battle at the new size once the size holds.
        def resize_restarts():
            browser.viewport(800, 600)
            browser.open(f"{url}/?seed=5")
            assert browser.wait_for(STATE) == "running", suite.message(browser)
            assert browser.evaluate("document.documentElement.dataset.size") == "800x600"
            # Larger, so that the program's memory grows under the page.
            browser.viewport(1300, 900)
            browser.wait_for("document.documentElement.dataset.size === '1300x900'", 10)
            frame = browser.evaluate("(f => [f.width, f.height, f.rgba.length])(velmoraFrame())")
            assert frame == [1300, 900, 1300 * 900 * 4], frame
            first = browser.screenshot()
            _, _, bright = png_facts(first, work)
            assert bright > 1000, f"only {bright} bright pixels after the resize"
            time.sleep(0.3)
            assert pixels_differing(first, browser.screenshot(), work) > 0, "it stopped"
        suite.check("a resize restarts the battle at the new size", resize_restarts)

        # Hidden (the window minimized), the battle holds still; seen again,
        # the canvas shows the battle as it stood at once, whole, even when
        # the browser blanked it meanwhile, and the battle ticks on.
        for build in ("simd", "scalar"):
            def hidden_then_seen(build=build):
                browser.viewport(800, 600)
                browser.open(f"{url}{pages[build]}?seed=12&size=640x400")
                assert browser.wait_for(STATE) == "running", suite.message(browser)
                assert browser.evaluate("document.documentElement.dataset.build") == build
                browser.wait_for(f"{TICKS} >= 20", 20)
                try:
                    browser.window_state("minimized")
                    browser.wait_for("document.hidden", 10)
                    held = browser.evaluate(TICKS)
                    browser.evaluate(BLANK_AND_WATCH)
                    time.sleep(1.0)
                    assert browser.evaluate(TICKS) == held, "the battle ran on while hidden"
                finally:
                    browser.window_state("normal")
                seen = browser.wait_for("window.seenAgain && window.seenAgain.sha && window.seenAgain", 20)
                assert seen["ticks"] == held, f"{seen['ticks']} ticks when seen, {held} when hidden"
                native = suite.native_sha256(12, 640, 400, held)
                assert seen["sha"] == native, \
                    f"seen again: canvas {seen['sha']} != velmora-render frame {held} {native}"
                browser.wait_for(f"{TICKS} > {held}", 10)
            suite.check(f"a hidden page holds still and, seen again, shows the battle at once "
                        f"({build} build)", hidden_then_seen)

        def fullscreen_toggles():
            browser.viewport(800, 600)
            browser.open(f"{url}/?seed=5")
            assert browser.wait_for(STATE) == "running", suite.message(browser)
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
        suite.check("a click or a key toggles full screen", fullscreen_toggles)

        # Bad conditions: a message on screen, never a blank page.
        failures = [
            ("/no-wasm.html", "WebAssembly"),
            ("/no-canvas.html", "canvas"),
            ("/broken/index.html", "could not be loaded"),
            ("/?size=0x5", "size"),
            ("/?size=16385x10", "size"),
            ("/?seed=-1", "seed"),
            ("/?frames=0", "frames"),
        ]
        for path, words in failures:
            def shows_message(path=path, words=words):
                browser.viewport(800, 600)
                browser.open(url + path)
                assert browser.wait_for(STATE, 30) == "error"
                message = suite.message(browser)
                assert words in message, f"message {message!r}"
                _, _, bright = png_facts(browser.screenshot(), work)
                assert bright > 100, f"the message does not show ({bright} bright pixels)"
            suite.check(f"{path} shows a message", shows_message)

    print(f"web: {suite.passed} passed, {suite.failed} failed", flush=True)
    return 0 if suite.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
