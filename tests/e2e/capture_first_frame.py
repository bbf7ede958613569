#!/usr/bin/env python3
"""Presses the capture shortcut (Ctrl+Shift+F10) through XTest and watches one pixel of
each display on the root window, painted the bare colour BARE (hex, red strongest, green
weakest), until the overlays are closed again:
  - from the first sample that differs from the bare root, every sample must show the
    frozen picture dimmed by the overlay (never a blank or half-built overlay);
  - as soon as every display shows its frozen picture, Escape is pressed once, and the
    overlays must close without a second press.

  capture_first_frame.py BARE X,Y [X,Y ...]
Prints "ok" or a line saying what went wrong, and exits 0 or 1.
"""
import sys
import time

from x11_bindings import RootSampler, is_colour, is_dimmed, press_keys, x11

TIMEOUT_SECONDS = 60


def main():
    bare = tuple(int(sys.argv[1][i:i + 2], 16) for i in (0, 2, 4))
    points = [tuple(int(v) for v in p.split(",")) for p in sys.argv[2:]]
    display = x11.XOpenDisplay(None)
    sampler = RootSampler(display)
    samples = lambda: [sampler.pixel(x, y) for x, y in points]  # noqa: E731

    deadline = time.monotonic() + TIMEOUT_SECONDS
    while not all(is_colour(c, bare) for c in samples()):
        if time.monotonic() > deadline:
            print(f"the sampled pixels never showed the bare desktop (samples {samples()})")
            return 1
        time.sleep(0.01)

    press_keys(display, ["Control_L", "Shift_L", "F10"])
    pressed = time.monotonic()
    deadline = pressed + TIMEOUT_SECONDS
    while True:
        colours = samples()
        foreign = [c for c in colours if not is_colour(c, bare) and not is_dimmed(c, bare)]
        if foreign:
            print(f"{(time.monotonic() - pressed) * 1000:.0f} ms after the press an overlay showed {foreign[0]} "
                  f"instead of the frozen desktop (samples {colours})")
            return 1
        if all(is_dimmed(c, bare) for c in colours):
            break
        if time.monotonic() > deadline:
            print(f"the overlays did not show the frozen desktop (samples {colours})")
            return 1
        time.sleep(0.001)

    press_keys(display, ["Escape"])
    deadline = time.monotonic() + TIMEOUT_SECONDS
    while not all(is_colour(c, bare) for c in samples()):
        if time.monotonic() > deadline:
            print("Escape pressed as the overlays appeared did not close them")
            return 1
        time.sleep(0.005)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
