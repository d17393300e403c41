#!/usr/bin/env python3
"""The web page's figures in headless Chromium on SwiftShader: its size, how
long it takes from opening to the first frame of the show, and the frame
rate of each scene over one whole show (index.html#autoplay). Run after
scripts/web: bench/web_page_bench.py [build-web]"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

# The scenes by their first order, as --list-scenes gives them.
SCENES = [(0, "title"), (1, "metaball tunnel"), (3, "tunnel flight"), (4, "boy's surface"), (6, "deadline"),
          (8, "character room"), (11, "greetings")]


def scene_of(order):
    name = SCENES[0][1]
    for first, scene in SCENES:
        if order >= first:
            name = scene
    return name


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build-web"
    files = ["index.html", "brastelwick.js", "brastelwick.wasm", "brastelwick.data"]
    sizes = {f: os.path.getsize(os.path.join(folder, f)) for f in files}
    server = browser.PageServer(folder)
    page = browser.Browser()
    try:
        opened = time.monotonic()
        page.open(server.url("index.html#autoplay"))
        frames = {}  # scene: [first page time, first frame count, last time, last count]
        first_frame = None
        while not page.evaluate("globalThis.brastelwickEnded === true"):
            value = page.evaluate("JSON.stringify([globalThis.brastelwickPosition || null, performance.now()])")
            import json
            p, t = json.loads(value)
            if p is not None and p["order"] >= 0:
                if first_frame is None:
                    first_frame = time.monotonic() - opened
                scene = scene_of(p["order"])
                entry = frames.setdefault(scene, [t, p["frames"], t, p["frames"]])
                entry[2], entry[3] = t, p["frames"]
            page.pump(0.1)
    finally:
        page.close()
        server.close()
    print("page: %.1f MiB (%s)" % (sum(sizes.values()) / 2**20,
                                    ", ".join("%s %.1f MiB" % (f, s / 2**20) for f, s in sizes.items())))
    print("opened to the show's first frame: %.1f s" % first_frame)
    for _, scene in SCENES:
        if scene in frames:
            t0, f0, t1, f1 = frames[scene]
            print("%-16s %5.1f frames a second" % (scene, (f1 - f0) / max((t1 - t0) / 1000, 1e-3)))


if __name__ == "__main__":
    main()
