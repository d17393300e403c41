"""The web page in headless Chromium on SwiftShader, against the native
program: the page opened as index.html#autoplay plays the show; at a moment
in each scene Space pauses it, and the screenshot of the held frame must
look like the native capture of the same song position; the position the
page publishes must advance at the song's pace, and the console must show
no error. Skipped (status 77) where Chromium or the built page is absent.
Usage: web_page_test.py PAGE_FOLDER NATIVE_PROGRAM WORK_FOLDER"""

import glob
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
import pictures  # noqa: E402

SKIP = 77

# A moment in each scene, and the negative flashes (inversion by blending)
# and the wireframes on the way. (order, row)
MOMENTS = [
    ("title card", 0, 96),
    ("metaball tunnel", 1, 40),
    ("metaball tunnel, negative flashes", 2, 24),
    ("tunnel flight", 3, 48),
    ("Boy's surface", 4, 40),
    ("deadline", 6, 40),
    ("character room", 8, 56),
    ("character room, flight", 10, 24),
    ("greetings", 11, 48),
]
# How far a screenshot may be from the native frame: SwiftShader and
# llvmpipe round and filter differently, stb_image and libjpeg decode JPEG a
# little differently, and the frame held is within a row of the native one.
# A page that draws a scene wrongly (untextured, wireframes lost, the
# inversion missing) is far beyond both.
MAX_MEAN_DIFFERENCE = 14.0
MAX_FAR_BLOCKS = 0.12
# Song seconds per wall second, over the show's first minute.
PACE_RANGE = (0.9, 1.1)
LOAD_TIMEOUT = 120


class Failure(Exception):
    pass


def position(page):
    text = page.evaluate("JSON.stringify({p: globalThis.brastelwickPosition || null, t: performance.now()})")
    value = json.loads(text)
    return value["p"], value["t"] / 1000.0


def reached(p, order, row):
    return p is not None and (p["order"], p["row"]) >= (order, row)


def press_space(page):
    for kind in ("keyDown", "keyUp"):
        page.call("Input.dispatchKeyEvent", type=kind, key=" ", code="Space", windowsVirtualKeyCode=32,
                  nativeVirtualKeyCode=32)


def wait_for(page, order, row, samples):
    deadline = time.monotonic() + LOAD_TIMEOUT + 240
    while time.monotonic() < deadline:
        p, t = position(page)
        if p is not None:
            samples.append((t, p["seconds"]))
        if reached(p, order, row):
            return p
        if page.evaluate("globalThis.brastelwickEnded === true"):
            raise Failure("the show ended before %d:%d" % (order, row))
        page.pump(0.02)
    raise Failure("the page never reached %d:%d" % (order, row))


def held_position(page):
    """Once paused, the position stays where the held frame is."""
    last = None
    for _ in range(100):
        page.pump(0.05)
        p, _ = position(page)
        if last is not None and p == last:
            return p
        last = p
    raise Failure("the position did not hold still after Space")


def native_frame(program, work, order, row):
    folder = os.path.join(work, "native-%d-%d" % (order, row))
    shutil.rmtree(folder, ignore_errors=True)
    command = [program, "--capture", folder, "--from", "%d:%d" % (order, row), "--until", "%d:%d" % (order, row + 1),
               "--fps", "60"]
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=300)
    frames = sorted(glob.glob(os.path.join(folder, "frame_*.png")))
    if result.returncode != 0 or not frames:
        raise Failure("native capture at %d:%d failed: %s" % (order, row, result.stderr.strip()))
    return frames[0]


def check_pace(samples):
    """Song time against the page's clock, from the first sample that moved."""
    moving = [(t, s) for t, s in samples if s > 0.5]
    if len(moving) < 2 or moving[-1][0] - moving[0][0] < 20:
        raise Failure("too few position samples to time the song (%d)" % len(moving))
    (t0, s0), (t1, s1) = moving[0], moving[-1]
    pace = (s1 - s0) / (t1 - t0)
    print("pace: %.3f song seconds a second over %.1f s" % (pace, t1 - t0))
    if not PACE_RANGE[0] <= pace <= PACE_RANGE[1]:
        raise Failure("the song position advanced %.3f song seconds a second" % pace)


def console_errors(page):
    return [text for level, text in page.console
            if level in ("error", "exception", "assert") and "favicon.ico" not in text]


def run(folder, program, work):
    server = browser.PageServer(folder)
    page = browser.Browser()
    failures = []
    try:
        page.open(server.url("index.html#autoplay"))
        samples = []
        for name, order, row in MOMENTS:
            wait_for(page, order, row, samples)
            press_space(page)
            p = held_position(page)
            shot = os.path.join(work, "web-%d-%d.png" % (p["order"], p["row"]))
            page.screenshot(shot)
            press_space(page)
            if order == 1 and samples:
                check_pace(samples)
            reference = native_frame(program, work, p["order"], p["row"])
            mean, far = pictures.difference(pictures.read_png(shot), pictures.read_png(reference))
            print("%-36s at %d:%d  mean difference %5.2f, far blocks %4.1f%%" % (name, p["order"], p["row"], mean,
                                                                              100 * far))
            if mean > MAX_MEAN_DIFFERENCE or far > MAX_FAR_BLOCKS:
                failures.append("%s at %d:%d: the page's picture differs from the native frame (mean %.2f, "
                                "%.1f%% of blocks far off; %s against %s)" % (name, p["order"], p["row"], mean,
                                                                             100 * far, shot, reference))
        errors = console_errors(page)
        if errors:
            failures.append("the console shows errors: " + " | ".join(errors[:5]))
    finally:
        page.close()
        server.close()
    return failures


def main():
    folder, program, work = sys.argv[1:4]
    if not browser.chromium_path():
        print("SKIP: no Chromium (scripts/setup installs it)")
        return SKIP
    if not os.path.exists(os.path.join(folder, "index.html")) or not os.path.exists(
            os.path.join(folder, "brastelwick.wasm")):
        print("SKIP: no web page in %s (scripts/web builds it)" % folder)
        return SKIP
    os.makedirs(work, exist_ok=True)
    try:
        failures = run(folder, program, work)
    except Failure as failure:
        failures = [str(failure)]
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
