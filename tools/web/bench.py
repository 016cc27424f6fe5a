"""Milliseconds per battle frame of the web page in headless Chromium.

    bench.py SITE [WxH ...]

For each size the page runs the battle paused twice, 400 and 800 ticks after
its start, and the difference gives the cost of ticks 401 to 800: a battle in
full swing (RunFrame, software renderer, WebAssembly), by the page's clock
and by the CPU time of the browser's renderer processes. putImageData of a
whole frame is timed apart.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from browser import Browser, Server  # noqa: E402

SITE = sys.argv[1]
SIZES = sys.argv[2:] or ["1920x1080", "1280x720", "800x600"]
# Puts the current frame on the canvas 100 times, through the page's own path.
PUT = """(() => {
  const canvas = document.getElementById('battle');
  const context = canvas.getContext('2d');
  const frame = velmoraFrame();
  const image = new ImageData(frame.rgba, frame.width, frame.height);
  const start = performance.now();
  for (let i = 0; i < 100; ++i) context.putImageData(image, 0, 0);
  context.getImageData(0, 0, 1, 1);
  return (performance.now() - start) / 100;
})()"""


def renderer_seconds(browser):
    """CPU time of the browser's renderer processes so far: unlike the
    page's own clock, other work on the machine does not add to it."""
    processes = browser.call("SystemInfo.getProcessInfo")["processInfo"]
    return sum(p["cpuTime"] for p in processes if p["type"] == "renderer")


def main():
    with Server(SITE, range(18700, 18800)) as server, Browser() as browser:
        for size in SIZES:
            clock = {400: float("inf"), 800: float("inf")}
            cpu = {400: float("inf"), 800: float("inf")}
            for _ in range(3):  # the least of three: other work on the machine only adds
                for frames in clock:
                    before = renderer_seconds(browser)
                    browser.open(f"{server.url}/?seed=4242&size={size}&frames={frames}&paused")
                    assert browser.wait_for("document.documentElement.dataset.state", 120) == "paused"
                    per_frame = float(browser.evaluate("document.documentElement.dataset.msPerFrame"))
                    clock[frames] = min(clock[frames], per_frame * frames)
                    cpu[frames] = min(cpu[frames], 1000 * (renderer_seconds(browser) - before))
            put = browser.evaluate(PUT)
            print(f"{size}: {(clock[800] - clock[400]) / 400:.2f} ms per RunFrame by the page's "
                  f"clock, {(cpu[800] - cpu[400]) / 400:.2f} ms of renderer CPU (ticks 401-800); "
                  f"{put:.2f} ms per putImageData", flush=True)


main()
