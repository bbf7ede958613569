#!/usr/bin/env python3
"""Quick rounds of shortcut, Escape, Escape on a root painted one colour BARE (hex, red
strongest, green weakest), watching one pixel of each display:
  - the shortcut (Ctrl+Shift+F10, through XTest) must bring every display's overlay with its
    frozen picture;
  - the first Escape, pressed as soon as they show, must close them all by itself;
  - a second Escape follows at once, as a hurried user's does, and the next round's shortcut
    as soon as the shortcut's debounce allows: that late Escape must not end the next capture.
The debounce counts between the times the X server stamped on the presses, so the pause is
taken on the server's clock.

  capture_escape_rounds.py ROUNDS BARE X,Y [X,Y ...]
Prints "ok" or a line saying which round went wrong and how, and exits 0 or 1.
"""
import sys
import time

from x11_bindings import RootSampler, ServerClock, is_colour, is_dimmed, press_keys, x11

TIMEOUT_SECONDS = 60
# The program takes one shortcut press per 400 ms.
SHORTCUT_DEBOUNCE_MS = 450


def main():
    rounds = int(sys.argv[1])
    bare = tuple(int(sys.argv[2][i:i + 2], 16) for i in (0, 2, 4))
    points = [tuple(int(v) for v in p.split(",")) for p in sys.argv[3:]]
    display = x11.XOpenDisplay(None)
    sampler = RootSampler(display)
    server_clock = ServerClock(display)
    samples = lambda: [sampler.pixel(x, y) for x, y in points]  # noqa: E731

    def wait_for(condition, what):
        deadline = time.monotonic() + TIMEOUT_SECONDS
        while not condition(samples()):
            if time.monotonic() > deadline:
                raise TimeoutError(f"{what} (samples {samples()})")
            time.sleep(0.002)

    closed = lambda colours: all(is_colour(c, bare) for c in colours)  # noqa: E731
    shown = lambda colours: all(is_dimmed(c, bare) for c in colours)  # noqa: E731
    try:
        wait_for(closed, "the sampled pixels never showed the bare desktop")
        last_shortcut = None
        for n in range(1, rounds + 1):
            if last_shortcut is not None:
                server_clock.wait_since(last_shortcut, SHORTCUT_DEBOUNCE_MS)
            press_keys(display, ["Control_L", "Shift_L", "F10"])
            last_shortcut = server_clock.now()
            wait_for(shown, f"round {n}: the shortcut did not show every overlay with its frozen picture")
            press_keys(display, ["Escape"])
            escaped = time.monotonic()
            wait_for(closed, f"round {n}: the first Escape on the new overlays did not close them")
            press_keys(display, ["Escape"])
            print(f"round {n}: closed {1000 * (time.monotonic() - escaped):.0f} ms after the first Escape",
                  file=sys.stderr)
    except TimeoutError as failure:
        print(failure)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
