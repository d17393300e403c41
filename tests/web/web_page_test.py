"""The web page in headless Chromium on SwiftShader, against the native
program: the page opened as index.html#autoplay plays the show; at a moment
in each scene it pauses (asked through the page's globalThis.brastelwickPauseAt,
which lands on the first frame there, however slowly frames come), the
screenshot of the held frame must look like the native capture of the same
row, and Space plays on; the position the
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
# and the wireframes on the way: (name, order, row, steady). A steady moment
# looks the same whatever the page's frame rate; the others drift a little
# each frame, so their screenshot is further from any native frame.
MOMENTS = [
    ("title card", 0, 72, False),  # its flashes are drawn from the shared random numbers, frame by frame
    ("metaball tunnel", 1, 40, True),
    ("metaball tunnel, negative flashes", 2, 24, True),
    ("tunnel flight", 3, 48, False),
    ("Boy's surface", 4, 8, True),
    ("deadline", 6, 40, True),
    ("character room", 8, 56, True),
    ("character room, flight", 10, 24, False),
    ("greetings", 11, 48, True),
]
# How far a screenshot may be from the native frame, as (mean difference,
# share of blocks far off), steady and drifting: SwiftShader and llvmpipe
# round and filter differently, and stb_image and libjpeg decode JPEG a
# little differently. Seen here: steady moments at most 3.0 and 0%, the
# drifting ones at most 8 and 3% on a loaded machine; a held frame lost to
# black is 92, a red echo missing 39, Boy's top bar missing 3.3 and 3.2%
# (the title's flashes, drawn from other random numbers, 6.7 and 3.9%):
# for a steady moment the far blocks tell.
STEADY_LIMITS = (6.0, 0.01)
DRIFTING_LIMITS = (12.0, 0.1)
# Song seconds per second of the page's clock, over each stretch of at
# least PACE_STRETCH seconds played through between two moments; the
# position read goes by rows, about 0.12 s, and a machine loaded by the
# native captures beside it has the page's sound starve now and then
# (seen: 0.96 to 1.01). A clock stuck, doubled or run by the frames is far
# outside.
PACE_RANGE = (0.8, 1.2)
PACE_STRETCH = 8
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
    """The page pauses on the first frame at the moment; the position then
    stays where the held frame is."""
    for _ in range(200):
        p, _ = position(page)
        if p["paused"]:
            page.pump(0.3)  # the held frame on screen
            return position(page)[0]
        page.pump(0.05)
    raise Failure("the show did not pause")


def resume(page):
    """Space, as a viewer presses it, plays on."""
    press_space(page)
    for _ in range(200):
        page.pump(0.05)
        if not position(page)[0]["paused"]:
            return
    raise Failure("Space did not resume the show")


def native_frames(program, work, order, row):
    """The native capture of the row and those on either side at 60 frames
    a second, frame by frame: a scene's clock runs by the frames, not the
    music, and from a late frame the page's can be a row apart."""
    folder = os.path.join(work, "native-%d-%d" % (order, row))
    shutil.rmtree(folder, ignore_errors=True)
    command = [program, "--capture", folder, "--from", "%d:%d" % (order, max(row - 1, 0)), "--until",
               "%d:%d" % (order, row + 2), "--fps", "60"]
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=300)
    frames = sorted(glob.glob(os.path.join(folder, "frame_*.png")))
    if result.returncode != 0 or not frames:
        raise Failure("native capture at %d:%d failed: %s" % (order, row, result.stderr.strip()))
    return frames


def closest(shot, frames):
    """The native frame most like the screenshot: the page holds a frame
    from somewhere in the row, and scenes move within one."""
    picture = pictures.read_png(shot)
    return min((pictures.difference(picture, pictures.read_png(frame)), frame) for frame in frames)


def check_pace(samples, where):
    """Song time against the page's clock over one stretch played through,
    from its first sample to its last."""
    moving = [(t, s) for t, s in samples if s > 0.5]
    if len(moving) < 2 or moving[-1][0] - moving[0][0] < PACE_STRETCH:
        return None
    (t0, s0), (t1, s1) = moving[0], moving[-1]
    pace = (s1 - s0) / (t1 - t0)
    print("pace up to %s: %.3f song seconds a second over %.1f s" % (where, pace, t1 - t0))
    if not PACE_RANGE[0] <= pace <= PACE_RANGE[1]:
        raise Failure("up to %s the song position advanced %.3f song seconds a second" % (where, pace))
    return pace


def console_errors(page):
    return [text for level, text in page.console if level in ("error", "exception", "assert")]


def play(folder, work):
    """Plays the show in the page, pausing at each moment for a screenshot;
    returns [(name, position, screenshot)] and the failures seen."""
    server = browser.PageServer(folder)
    page = browser.Browser()
    shots, failures = [], []
    try:
        page.open(server.url("index.html#autoplay"))
        timed = 0
        for name, order, row, steady in MOMENTS:
            samples = []
            page.evaluate("globalThis.brastelwickPauseAt = {order: %d, row: %d}, true" % (order, row))
            wait_for(page, order, row, samples)
            timed += check_pace(samples, name) is not None
            p = held_position(page)
            shot = os.path.join(work, "web-%d-%d.png" % (p["order"], p["row"]))
            page.screenshot(shot)
            resume(page)
            shots.append((name, p, shot, steady))
        if timed < 3:
            failures.append("only %d stretches long enough to time the song's pace" % timed)
        errors = console_errors(page)
        if errors:
            failures.append("the console shows errors: " + " | ".join(errors[:5]))
    finally:
        page.close()
        server.close()
    return shots, failures


def run(folder, program, work):
    shots, failures = play(folder, work)
    for name, p, shot, steady in shots:
        (mean, far), reference = closest(shot, native_frames(program, work, p["order"], p["row"]))
        print("%-36s at %d:%d  mean difference %5.2f, far blocks %4.1f%%" % (name, p["order"], p["row"], mean,
                                                                          100 * far))
        most_mean, most_far = STEADY_LIMITS if steady else DRIFTING_LIMITS
        if mean > most_mean or far > most_far:
            failures.append("%s at %d:%d: the page's picture differs from the native frame (mean %.2f, "
                            "%.1f%% of blocks far off; %s against %s)" % (name, p["order"], p["row"], mean,
                                                                         100 * far, shot, reference))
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
