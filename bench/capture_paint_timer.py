#!/usr/bin/env python3
"""Times what the user sees of a capture start: from the start request to the frozen desktop
painted on every display, by sampling one pixel of each display on the root window about
every 2 ms. The root is painted one known colour; a frozen picture of it under a capture
tool's dimming shows as a darker pixel of the same hue, anything else (a blank page, a black
window) as another colour.

  capture_paint_timer.py snapveil RUNS PID X,Y [X,Y ...]
      presses the capture shortcut (Ctrl+Shift+F10) through XTest; PID is the program's
      process, whose memory (with its page processes) is sampled while the capture opens
  capture_paint_timer.py flameshot RUNS X,Y [X,Y ...]
      starts `flameshot gui` (a new process talking to the running daemon)
Between runs Escape is pressed until every sample shows the bare root again.
Prints one line a run: "painted_ms first_change_ms blank_ms peak_rss_mib".
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from x11_bindings import RootSampler, is_colour, is_dimmed, press_keys, wait_until, x11  # noqa: E402

ROOT_COLOUR = tuple(int(os.environ.get("ROOT_COLOUR", "dc2878")[i:i + 2], 16) for i in (0, 2, 4))


def is_root(colour):
    return is_colour(colour, ROOT_COLOUR)


def is_frozen(colour):
    return is_dimmed(colour, ROOT_COLOUR)


def rss_mib(pid):
    """Resident memory of the process and every process below it."""
    total = 0
    pending = [pid]
    while pending:
        current = pending.pop()
        try:
            with open(f"/proc/{current}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
            with open(f"/proc/{current}/task/{current}/children") as children:
                pending.extend(int(child) for child in children.read().split())
        except OSError:
            continue
    return total / 1024



def main():
    tool, runs = sys.argv[1], int(sys.argv[2])
    pid = int(sys.argv[3]) if tool == "snapveil" else None
    points = [tuple(int(v) for v in p.split(",")) for p in sys.argv[4 if pid else 3:]]
    display = x11.XOpenDisplay(None)
    sampler = RootSampler(display)
    bare = lambda: all(is_root(sampler.pixel(x, y)) for x, y in points)  # noqa: E731
    for _ in range(runs):
        wait_until(bare, 60, "the bare desktop")
        time.sleep(0.6)  # past the shortcut's debounce, and the previous tool settled
        peak = rss_mib(pid) if pid else 0.0
        start = time.monotonic()
        if tool == "snapveil":
            press_keys(display, ["Control_L", "Shift_L", "F10"])
        else:
            subprocess.Popen(["flameshot", "gui"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        first_change = None
        blank = 0.0
        last = start
        samples = 0
        deadline = start + 60
        while True:
            now = time.monotonic()
            if now > deadline:
                sys.exit("timed out waiting for the frozen desktop")
            colours = [sampler.pixel(x, y) for x, y in points]
            if first_change is None and not all(is_root(c) for c in colours):
                first_change = now
            if all(is_frozen(c) for c in colours):
                break
            if any(not is_root(c) and not is_frozen(c) for c in colours):
                blank += now - last
            last = now
            samples += 1
            if pid and samples % 10 == 0:
                peak = max(peak, rss_mib(pid))
            time.sleep(0.002)
        painted = now
        if pid:
            peak = max(peak, rss_mib(pid))
        print(f"{(painted - start) * 1000:.1f} {((first_change or painted) - start) * 1000:.1f} "
              f"{blank * 1000:.1f} {peak:.0f}", flush=True)
        deadline = time.monotonic() + 60
        while not bare() and time.monotonic() < deadline:
            press_keys(display, ["Escape"])
            time.sleep(0.1)


if __name__ == "__main__":
    main()
