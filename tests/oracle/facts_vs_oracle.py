#!/usr/bin/env python3
"""Checks velmora-rip's playing times, angles and chapters against libdvdread.

For every fixture tree and title set, the oracle's facts (one line per cell a
programme chain plays: VOB CELL FRAMES FPS ANGLE TITLE.CHAPTER...) must equal
what `list --json` reports for the cells that have facts, and `list` must show
the same time (to the millisecond, from the frames) and chapters in its last
two columns. Cells without facts must have null time and no chapters.
"""
import json
import subprocess
import sys


def run(*args):
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} exited {done.returncode}: {done.stderr}")
    return done.stdout


def time_text(frames, fps):
    rate = 30 if fps == "29.97" else 25
    seconds, rest = divmod(frames, rate)
    ms = seconds * 1000 + (rest * 1001 // 30 if rate == 30 else rest * 40)
    return f"{ms // 3600000}:{ms // 60000 % 60:02}:{ms // 1000 % 60:02}.{ms % 1000:03}"


def check(rip, oracle, root, ts):
    expected = {}
    for line in run(oracle, "facts", root, str(ts)).splitlines():
        vob, cell, frames, fps, angle, *chapters = line.split()
        expected[(int(vob), int(cell))] = (int(frames), fps, int(angle), " ".join(chapters))

    errors = []
    cells = json.loads(run(rip, "list", root, str(ts), "--json"))
    seen = set()
    for c in cells:
        key = (c["vob"], c["cell"])
        chapters = " ".join(f"{p['title']}.{p['chapter']}" for p in c["chapters"])
        if key not in expected:
            if c["frames"] is not None or chapters:
                errors.append(f"{c['name']}: no chain plays it, yet it has facts")
            continue
        seen.add(key)
        frames, fps, angle, want_chapters = expected[key]
        got = (c["frames"], str(c["fps"]), c["angle"] or 0, chapters)
        if got != (frames, fps, angle, want_chapters):
            errors.append(f"{c['name']}: {got} != oracle {(frames, fps, angle, want_chapters)}")
    for key in expected.keys() - seen:
        errors.append(f"cell {key} played by a chain is missing from list")

    for line in run(rip, "list", root, str(ts)).splitlines():
        cols = line.split("\t")
        key = (int(cols[1]), int(cols[2]))
        want = ("", "")
        if key in expected:
            frames, fps, _, chapters = expected[key]
            want = (time_text(frames, fps), chapters)
        if len(cols) != 7 or (cols[5], cols[6]) != want:
            errors.append(f"list line {cols!r}: wanted time and chapters {want}")
    return errors


def main():
    rip, oracle, fixtures = sys.argv[1:4]
    failed = 0
    for tree in ("disc", "split", "lower", "facts"):
        for ts in (1, 2):
            root = f"{fixtures}/{tree}"
            try:
                errors = check(rip, oracle, root, ts)
            except RuntimeError as e:
                errors = [str(e)]
            if errors:
                failed += 1
                print(f"FAIL [{tree} title set {ts}]")
                for e in errors:
                    print("    " + e)
            else:
                print(f"ok   [{tree} title set {ts}]")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
