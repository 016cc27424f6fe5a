"""What a battle frame costs in the web page, in headless Chromium, beside
the native renderer measured in the same run.

    bench.py SITE VELMORA_BENCH [WxH ...]

The native side runs velmora_bench's BM_RunFrameAtSpans (the same battle
and ticks as the page's, at every span level) and BM_FrameCopy at
1920x1080. The page runs the battle paused twice, 400 and 800 ticks after
its start, and the difference gives the cost of ticks 401 to 800: a battle
in full swing (RunFrame, software renderer, WebAssembly), by the page's
clock and by the CPU time of the browser's renderer processes, once with
the SIMD build (which Chromium picks) and once with the plain one (as a
browser without WebAssembly SIMD gets it). Run again "stepped", as the live
page draws (a tick or two, then each picture's changed parts put on the
canvas), it gives the cost per frame with the drawing, and the page's clock
the time per picture spent drawing; beside it a whole frame's putImageData.
Last, the live page's renderer CPU per second while it is seen and while
its window is minimized. The target: the SIMD page's renderer CPU per frame
at most 2x the native SSE2 RunFrame. Other sizes (WxH) print the page's
figures alone.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
from browser import Browser, Server  # noqa: E402

SITE = sys.argv[1]
NATIVE = sys.argv[2]
SIZES = sys.argv[3:] or ["1920x1080"]
TARGET = 2.0  # the SIMD page's CPU per frame, at most this many native SSE2 RunFrames
# Puts the current frame on the canvas 20 times whole, through the page's
# own path.
PUT = """(() => {
  const canvas = document.getElementById('battle');
  const context = canvas.getContext('2d');
  const frame = velmoraFrame();
  const image = new ImageData(frame.rgba, frame.width, frame.height);
  const start = performance.now();
  for (let i = 0; i < 20; ++i) context.putImageData(image, 0, 0);
  context.getImageData(0, 0, 1, 1);
  return (performance.now() - start) / 20;
})()"""
SPANS = {0: "scalar", 1: "SSE2", 3: "widest the processor has", 4: "portable 128-bit"}


def native_figures():
    """Milliseconds of CPU: the frame copy, and RunFrame per span level
    (the least of five runs each)."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "native.json")
        subprocess.run(
            [NATIVE, "--benchmark_filter=^BM_FrameCopy/1920x1080$|^BM_RunFrameAtSpans/1920x1080",
             "--benchmark_repetitions=5", f"--benchmark_out={path}",
             "--benchmark_out_format=json"],
            check=True, capture_output=True)
        with open(path) as f:
            runs = json.load(f)["benchmarks"]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    least = {}
    for run in runs:
        if run.get("run_type") != "iteration":
            continue
        name = run["run_name"]
        ms = run["cpu_time"] * scale[run["time_unit"]]
        least[name] = min(least.get(name, float("inf")), ms)
    copy = least["BM_FrameCopy/1920x1080"]
    frames = {level: least[f"BM_RunFrameAtSpans/1920x1080/spans:{level}/iterations:400"]
              for level in SPANS}
    return copy, frames


def renderer_seconds(browser):
    """CPU time of the browser's renderer processes so far: unlike the
    page's own clock, other work on the machine does not add to it."""
    processes = browser.call("SystemInfo.getProcessInfo")["processInfo"]
    return sum(p["cpuTime"] for p in processes if p["type"] == "renderer")


def draws(frames):
    """How many pictures the stepped page puts on the canvas for `frames`
    ticks (one, two, one, two... at a time), the first whole picture aside."""
    done, step, count = 0, 1, 0
    while done < frames:
        done += min(step, frames - done)
        step = 3 - step
        count += 1
    return count


def page_figures(browser, url, size, build, stepped=""):
    """(clock, renderer CPU, drawing by the clock) in ms for ticks 401 to
    800, the least of three."""
    clock = {400: float("inf"), 800: float("inf")}
    cpu = {400: float("inf"), 800: float("inf")}
    drawing = {400: float("inf"), 800: float("inf")}
    for _ in range(3):  # other work on the machine only adds
        for frames in clock:
            before = renderer_seconds(browser)
            browser.open(f"{url}?seed=4242&size={size}&frames={frames}&paused{stepped}")
            assert browser.wait_for("document.documentElement.dataset.state", 120) == "paused"
            data = browser.evaluate("Object.assign({}, document.documentElement.dataset)")
            assert data["build"] == build, data
            clock[frames] = min(clock[frames], float(data["msPerFrame"]) * frames)
            cpu[frames] = min(cpu[frames], 1000 * (renderer_seconds(browser) - before))
            drawing[frames] = min(drawing[frames], float(data["msDrawing"]))
    return clock[800] - clock[400], cpu[800] - cpu[400], drawing[800] - drawing[400]


def live_figures(browser, url, size):
    """Renderer CPU in ms per second of the live page, seen and hidden
    (its window minimized)."""
    browser.open(f"{url}?seed=4242&size={size}")
    assert browser.wait_for("document.documentElement.dataset.state", 60) == "running"
    browser.wait_for("Number(document.documentElement.dataset.ticks) >= 40", 60)
    figures = []
    for state in ("normal", "minimized"):
        browser.window_state(state)
        browser.wait_for("document.hidden" if state == "minimized" else "!document.hidden", 10)
        time.sleep(0.5)
        before = renderer_seconds(browser)
        time.sleep(4.0)
        figures.append(1000 * (renderer_seconds(browser) - before) / 4.0)
    browser.window_state("normal")
    return figures


def main():
    copy, native = native_figures()
    sse2 = native[1]
    print("Native, 1920x1080, CPU per battle frame (seed 4242, ticks 401-800):")
    print(f"  a plain frame copy                      {copy:6.3f} ms")
    for level, name in SPANS.items():
        print(f"  RunFrame, {name + ' spans':29} {native[level]:6.3f} ms  "
              f"({native[level] / copy:.2f}x a frame copy)")
    with open(os.path.join(SITE, "index.html"), "rb") as f:
        index = f.read()
    # A browser without WebAssembly SIMD, as the page sees one.
    scalar_page = index.replace(
        b"<head>", b"<head>\n<script>WebAssembly.validate = () => false;</script>", 1)
    extra = {"/scalar.html": scalar_page}
    with Server(SITE, range(18700, 18800), extra) as server, Browser() as browser:
        for size in SIZES:
            print(f"Web page in Chromium, {size} (seed 4242, ticks 401-800):", flush=True)
            for build, page in (("simd", "/"), ("scalar", "/scalar.html")):
                clock, cpu, _ = page_figures(browser, server.url + page, size, build)
                line = (f"  {build} build: {cpu / 400:6.3f} ms of renderer CPU per frame "
                        f"({clock / 400:.3f} ms by the page's clock)")
                if size == "1920x1080":
                    ratio = cpu / 400 / sse2
                    line += f", {ratio:.2f}x the native SSE2 RunFrame"
                    if build == "simd":
                        verdict = "met" if ratio <= TARGET else "NOT met"
                        line += f" (target at most {TARGET:g}x: {verdict})"
                print(line, flush=True)
            _, stepped, drawing = page_figures(browser, server.url + "/", size, "simd", "&stepped")
            pictures = draws(800) - draws(400)
            put = browser.evaluate(PUT)
            print(f"  simd build drawing as the live page does: {stepped / 400:6.3f} ms of renderer "
                  f"CPU per frame; putting a picture's changed parts on the canvas "
                  f"{drawing / pictures:.3f} ms by the page's clock (a whole frame's "
                  f"putImageData {put:.3f} ms)", flush=True)
            seen, hidden = live_figures(browser, server.url + "/", size)
            print(f"  the live page: {seen:.1f} ms of renderer CPU per second seen, "
                  f"{hidden:.1f} ms hidden (window minimized)", flush=True)


main()
