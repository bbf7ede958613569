#!/usr/bin/env python3
"""Presses the capture shortcut with XTest and times until the capture shows its first
sign; between runs the capture is cancelled with Escape and the main window is waited for.

  shortcut_timer.py hidden MAIN_WINDOW_ID RUNS
      until the main window is unmapped, the first visible step of a capture start
  shortcut_timer.py overlays MAIN_WINDOW_ID DISPLAYS RUNS
      until every overlay window (one per display, titled "Snapveil Screen Capture") is viewable
Prints one time in milliseconds per run.
"""
import ctypes
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from x11_bindings import press_keys, top_level_windows, viewable, wait_until, x11  # noqa: E402

# Windows come and go while they are looked at: an error about a window that is already
# gone is ignored instead of ending the program (Xlib's default handler exits).
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda _display, _event: 0)
x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
x11.XSetErrorHandler(ctypes.cast(ERROR_HANDLER, ctypes.c_void_p))

OVERLAY_TITLE = b"Snapveil Screen Capture"


def viewable_overlays(display):
    return sum(1 for window, title in top_level_windows(display)
               if title == OVERLAY_TITLE and viewable(display, window))


def main():
    mode, window = sys.argv[1], int(sys.argv[2], 0)
    display = x11.XOpenDisplay(None)
    if mode == "overlays":
        displays, runs = int(sys.argv[3]), int(sys.argv[4])
        ready = lambda: viewable(display, window) and viewable_overlays(display) == 0  # noqa: E731
        started = lambda: viewable_overlays(display) >= displays  # noqa: E731
    else:
        runs = int(sys.argv[3])
        ready = lambda: viewable(display, window)  # noqa: E731
        started = lambda: not viewable(display, window)  # noqa: E731
    for _ in range(runs):
        wait_until(ready, 60, "the main window", 0.0005)
        time.sleep(0.5)  # past the shortcut's 400 ms debounce
        start = time.monotonic()
        press_keys(display, ["Control_L", "Shift_L", "F10"])
        wait_until(started, 60, "the capture to start", 0.0005)
        print(f"{(time.monotonic() - start) * 1000:.2f}", flush=True)
        # Escape reaches the focused overlay once its page listens; press until the capture ends.
        deadline = time.monotonic() + 60
        while not viewable(display, window) and time.monotonic() < deadline:
            press_keys(display, ["Escape"])
            time.sleep(0.2)


if __name__ == "__main__":
    main()
