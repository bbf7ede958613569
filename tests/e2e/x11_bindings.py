"""The few libX11 and XTest calls the end-to-end tests and benchmarks make, through ctypes."""
import ctypes
import sys
import time

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XGetSubImage.restype = ctypes.c_void_p
x11.XGetSubImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                             ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_int]

IS_VIEWABLE = 2
Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XPropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent), ("xproperty", XPropertyEvent),
                ("pad", ctypes.c_long * 24)]


x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x11.XWindowEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long, ctypes.POINTER(XEvent)]

PROPERTY_CHANGE_MASK = 1 << 22
XA_STRING = 31
PROP_MODE_APPEND = 2


class ServerClock:
    """The X server's clock, in the milliseconds (wrapping at 2^32) with which it stamps key
    events: the time of an empty append to a property of a window of our own. Requests on one
    connection are carried out in order, so a reading taken after a press on the same
    connection is no earlier than the press's stamp."""

    def __init__(self, display):
        self.display = display
        self.window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
        x11.XSelectInput(display, self.window, PROPERTY_CHANGE_MASK)
        self.atom = x11.XInternAtom(display, b"_SNAPVEIL_E2E_CLOCK", 0)

    def now(self):
        x11.XChangeProperty(self.display, self.window, self.atom, XA_STRING, 8, PROP_MODE_APPEND, None, 0)
        event = XEvent()
        x11.XWindowEvent(self.display, self.window, PROPERTY_CHANGE_MASK, ctypes.byref(event))
        return event.xproperty.time

    def wait_since(self, stamp, milliseconds):
        """Returns once the server's clock is at least `milliseconds` past `stamp`."""
        while (passed := (self.now() - stamp) & 0xFFFFFFFF) < milliseconds:
            time.sleep((milliseconds - passed) / 1000)


def keycode(display, keysym_name):
    return x11.XKeysymToKeycode(display, x11.XStringToKeysym(keysym_name.encode()))


def viewable(display, window):
    attributes = XWindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        return False
    return attributes.map_state == IS_VIEWABLE


def press_keys(display, names):
    """Presses the keys in order and lets them go in reverse, as a person presses a combination."""
    codes = [keycode(display, name) for name in names]
    for code in codes:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)


def top_level_windows(display):
    """The root window's children with their titles (None for an untitled window)."""
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
        return []
    found = []
    for i in range(count.value):
        name = ctypes.c_char_p()
        title = None
        if x11.XFetchName(display, children[i], ctypes.byref(name)) and name.value:
            title = name.value
            x11.XFree(name)
        found.append((children[i], title))
    if children:
        x11.XFree(children)
    return found


class RootSampler:
    """Reads single pixels of the root window (what is on screen), fast enough to sample
    every few milliseconds: one 1x1 image is made once and read into again and again."""

    def __init__(self, display):
        self.display = display
        self.root = x11.XDefaultRootWindow(display)
        self.image = x11.XGetImage(display, self.root, 0, 0, 1, 1, ALL_PLANES, Z_PIXMAP)
        # struct XImage begins: int width, height, xoffset, format; char *data
        self.data = ctypes.cast(self.image + 16, ctypes.POINTER(ctypes.c_void_p))

    def pixel(self, x, y):
        """The colour at (x, y) as (r, g, b); a 24-bit TrueColor screen (Xvfb's) is assumed."""
        x11.XGetSubImage(self.display, self.root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP, self.image, 0, 0)
        b, g, r = ctypes.string_at(self.data.contents.value, 3)
        return r, g, b


def is_colour(colour, expected, tolerance=3):
    return all(abs(c - e) <= tolerance for c, e in zip(colour, expected))


def is_dimmed(colour, bare):
    """A frozen picture of a bare root of colour `bare` (red the strongest, green the weakest)
    under a capture tool's dimming: darker, same order of channels, clearly not grey."""
    r, g, b = colour
    return not is_colour(colour, bare) and r > g + 30 and r > b + 15 and r < bare[0] - 10


def wait_until(condition, seconds, what, interval=0.002):
    """Polls the condition; ends the program with a message when it does not hold in time."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(f"timed out waiting for {what}")
        time.sleep(interval)
