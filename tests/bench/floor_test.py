#!/usr/bin/env python3
"""bench/draw_floor on a short stretch of the title: every replayed frame is
the program's, byte for byte, and a replay that leaves out one vertex of
the first frame is caught and fails the run. Frame times are not checked
here; they belong to the benchmark. Skips (77) only without a GL the
program can draw with.

Usage: floor_test.py DRAW_FLOOR BUILD_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

STRETCH = ["--scenes", "title", "--stretch", "0:32-0:34", "--runs", "1", "--threads", "2"]


def draw_floor(tool, build, folder, *extra):
    report = os.path.join(folder, "floor.json")
    done = subprocess.run([sys.executable, tool, "--build", build, "--json", report, *STRETCH, *extra],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if not os.path.exists(report):
        sys.exit(f"draw_floor wrote no figures (status {done.returncode}):\n{done.stderr}")
    with open(report) as f:
        return done, json.load(f)["results"][0]


def gl_missing(build):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    done = subprocess.run([os.path.join(build, "brastelwick"), "--bench", "--from", "0:32", "--until", "0:33"],
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return done.returncode != 0 and ("OpenGL" in done.stderr or "GL context" in done.stderr)


def main():
    tool, build = sys.argv[1:3]
    if gl_missing(build):
        print("skipped: no OpenGL the program can draw with")
        sys.exit(77)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        done, row = draw_floor(tool, build, folder)
        if not row["pictures_identical"]:
            failures.append(f"the replay is not the program's: {row['pictures']}")
        if row["replayed_frames"] != row["frames"] or row["frames"] < 5:
            failures.append(f"{row['replayed_frames']} frames replayed of the program's {row['frames']}")
        if done.returncode != 0 and row["ratio"] <= 1.10 and row["pictures_identical"]:
            failures.append(f"draw_floor failed with nothing over its goal:\n{done.stderr}")

        done, row = draw_floor(tool, build, folder, "--tamper")
        if not row["tampered"].startswith("dropped "):
            failures.append(f"the tampered replay dropped nothing: {row['tampered']}")
        if row["pictures_identical"]:
            failures.append("a replay without one of the program's vertices gave the program's pictures")
        if done.returncode == 0:
            failures.append("draw_floor exited 0 with pictures that differ")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


main()
