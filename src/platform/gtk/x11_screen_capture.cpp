/*
 * Captures monitors and pixels from the X server over a private Xlib connection opened lazily by
 * connection(), running each request through trapped(), which records the errors of that
 * connection only. list_displays reports the XRandR monitors, or the whole root window without
 * XRandR, and lets go of cached shared-memory images whose size no longer matches any monitor.
 * capture tries the cached MIT-SHM image of the source's size, falls back to a plain XGetImage,
 * and converts either result with to_rgba. The public methods hold mutex_ while they use the
 * connection, and the destructor detaches the cached segments before closing it.
 */
#include "platform/gtk/x11_screen_capture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace snapveil::platform::gtk {

namespace {

// The error trap of the private connection. Xlib has one error handler per process;
// ours records the errors of the private connection and hands every other error to
// the handler that was there before (GDK's).
std::atomic<Display*> trapped_display{nullptr};
// The last error code seen on the private connection since trapped() cleared it; zero means none.
std::atomic<int> trapped_error{0};
XErrorHandler previous_handler = nullptr;

// Errors of the private connection are recorded and swallowed; errors of any other display go to
// the handler installed before, or are ignored when there was none.
int trap_errors(Display* display, XErrorEvent* event) {
  if (display == trapped_display.load()) {
    trapped_error.store(event->error_code);
    return 0;
  }
  return previous_handler ? previous_handler(display, event) : 0;
}

// Falls back to the bare code when Xlib gives no text, e.g. "X error 10".
std::string x_error_text(Display* display, int code) {
  char text[256] = {};
  XGetErrorText(display, code, text, sizeof text);
  return text[0] ? std::string(text) : "X error " + std::to_string(code);
}

/** Runs `request` with the trap armed and waits until the server has answered everything. */
template <typename Request>
std::expected<void, std::string> trapped(Display* display, Request request) {
  // Cleared first so that an error left over from an earlier request is not blamed on this one.
  trapped_error.store(0);
  request();
  // XSync makes the server process the request and deliver any error before the code is read.
  XSync(display, False);
  // The exchange also resets the code to zero for the next trapped request.
  if (const int code = trapped_error.exchange(0); code != 0) return std::unexpected(x_error_text(display, code));
  return {};
}

// Scales a masked channel to 0..255, e.g. a 5-bit red mask 0xf800 gives shift 11 and max 31, so a
// value of 16 becomes 16*255/31 = 131.
uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long max = mask >> shift;
  return static_cast<uint8_t>(max == 255 ? value : value * 255 / max);
}

/** RGBA with alpha forced to 255: the server's fourth byte is not an alpha value. */
RgbaImage to_rgba(XImage* image) {
  const auto width = static_cast<uint32_t>(image->width);
  const auto height = static_cast<uint32_t>(image->height);
  RgbaImage out{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  // The fast path covers 32-bit little-endian pixels with 8-bit masks, stored in memory as bytes
  // B, G, R, X.
  const bool fast = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
                    image->green_mask == 0xff00 && image->blue_mask == 0xff;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* dst = out.pixels.data() + size_t{y} * width * 4;
    if (fast) {
      // Source rows advance by bytes_per_line because they may be padded, while destination rows
      // are packed at width*4.
      const auto* src = reinterpret_cast<const uint8_t*>(image->data) + size_t{y} * image->bytes_per_line;
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t bgrx;
        std::memcpy(&bgrx, src + size_t{x} * 4, 4);
        // Green stays in place, red moves to the low byte and blue to bits 16-23, so the word
        // 0x00332211 (R 0x33, G 0x22, B 0x11) becomes 0xff112233, stored as bytes 33 22 11 ff.
        const uint32_t rgba = 0xff000000u | (bgrx & 0xff00u) | ((bgrx >> 16) & 0xffu) | ((bgrx & 0xffu) << 16);
        std::memcpy(dst + size_t{x} * 4, &rgba, 4);
      }
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      // Any other layout is read pixel by pixel and split with the image's masks.
      const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      dst[x * 4] = channel(pixel, image->red_mask);
      dst[x * 4 + 1] = channel(pixel, image->green_mask);
      dst[x * 4 + 2] = channel(pixel, image->blue_mask);
      dst[x * 4 + 3] = 255;
    }
  }
  return out;
}

// None gives an empty name; the Xlib string is copied and then freed with XFree.
std::string atom_name(Display* display, Atom atom) {
  if (atom == None) return {};
  char* name = XGetAtomName(display, atom);
  std::string text = name ? name : "";
  if (name) XFree(name);
  return text;
}

}  // namespace

X11ScreenCapture::X11ScreenCapture(MainThreadQueue& main_thread) : main_thread_(main_thread) {}

X11ScreenCapture::~X11ScreenCapture() {
  std::lock_guard lock(mutex_);
  if (display_) {
    // Every cached segment is detached while the connection is still open.
    for (auto& [size, shared] : shared_images_) release_shared_image(shared);
    // Cleared before closing so that the handler no longer treats errors on this pointer as the
    // private connection's.
    trapped_display.store(nullptr);
    XCloseDisplay(display_);
  }
}

// Callers hold mutex_; a failed open leaves display_ null, so the next request tries again.
std::expected<Display*, std::string> X11ScreenCapture::connection() {
  if (display_) return display_;
  // Installed once, after GDK has installed its own handler, which it keeps for the
  // other connections.
  static std::once_flag trap_installed;
  // The handler is chained only once per process, however many instances open connections.
  std::call_once(trap_installed, [] { previous_handler = XSetErrorHandler(trap_errors); });
  display_ = XOpenDisplay(nullptr);
  if (!display_) return std::unexpected(std::string("cannot open the X display"));
  // The trap matches this connection only after it has opened.
  trapped_display.store(display_);
  int major = 0, minor = 0;
  Bool pixmaps = False;
  // Both the extension and its version must answer; otherwise capture uses only the plain path.
  shm_available_ = XShmQueryExtension(display_) && XShmQueryVersion(display_, &major, &minor, &pixmaps);
  return display_;
}

// Runs gdk_display_sync on the main thread and waits for it, discarding the answer.
void X11ScreenCapture::settle_window_requests() {
  (void)main_thread_.call<bool>([]() -> std::expected<bool, std::string> {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
    return true;
  });
}

std::expected<std::vector<CaptureSource>, std::string> X11ScreenCapture::list_displays() {
  // Runs before mutex_ is taken, so the wait for the main thread never happens while the
  // connection lock is held.
  settle_window_requests();
  std::lock_guard lock(mutex_);
  auto display = connection();
  if (!display) return std::unexpected(display.error());
  Display* dpy = *display;
  const Window root = DefaultRootWindow(dpy);

  int event_base = 0, error_base = 0;
  std::vector<CaptureSource> sources;
  // Without XRandR there is one primary source named "screen", covering the root window from its
  // origin.
  if (!XRRQueryExtension(dpy, &event_base, &error_base)) {
    XWindowAttributes attributes{};
    if (auto read = trapped(dpy, [&] { XGetWindowAttributes(dpy, root, &attributes); }); !read) {
      return std::unexpected(read.error());
    }
    sources.push_back({{0, 0, static_cast<uint32_t>(attributes.width), static_cast<uint32_t>(attributes.height)},
                       "screen",
                       1.0f,
                       true});
    return sources;
  }
  XRRMonitorInfo* monitors = nullptr;
  int count = 0;
  // Only active monitors are asked for; the list is freed on the error path too.
  if (auto listed = trapped(dpy, [&] { monitors = XRRGetMonitors(dpy, root, True, &count); }); !listed) {
    if (monitors) XRRFreeMonitors(monitors);
    return std::unexpected(listed.error());
  }
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    // Negative sizes are clamped to zero, and capture answers such a source with an empty image.
    sources.push_back(
        {{m.x, m.y, static_cast<uint32_t>(std::max(0, m.width)), static_cast<uint32_t>(std::max(0, m.height))},
         atom_name(dpy, m.name),
         1.0f,
         m.primary != 0});
  }
  if (monitors) XRRFreeMonitors(monitors);
  // Segments of sizes no display has any more (after a display change) are let go.
  for (auto kept = shared_images_.begin(); kept != shared_images_.end();) {
    const bool in_use = std::ranges::any_of(sources, [&](const CaptureSource& source) {
      return kept->first == std::pair{source.width, source.height};
    });
    if (in_use) {
      ++kept;
    } else {
      release_shared_image(kept->second);
      kept = shared_images_.erase(kept);
    }
  }
  return sources;
}

std::expected<RgbaImage, std::string> X11ScreenCapture::capture(const CaptureSource& source) {
  std::lock_guard lock(mutex_);
  auto display = connection();
  if (!display) return std::unexpected(display.error());
  // An empty source returns an empty image without a server request, though the connection is
  // still opened first.
  if (source.width == 0 || source.height == 0) return RgbaImage{};
  if (shm_available_) {
    // When shared memory fails, the plain path is tried silently.
    if (auto image = capture_shm(source.x, source.y, source.width, source.height)) return image;
  }
  return capture_plain(source.x, source.y, source.width, source.height);
}

std::expected<X11ScreenCapture::SharedImage*, std::string> X11ScreenCapture::shared_image(unsigned width,
                                                                                          unsigned height) {
  // Map nodes do not move, so the returned pointer stays valid until list_displays or the
  // destructor erases the entry.
  const auto [kept, made] = shared_images_.try_emplace({width, height});
  if (!made) return &kept->second;
  // The image keeps the address of its segment record for every later grab: the record is
  // made in its kept place, never on this (short-lived) capture thread's stack.
  SharedImage& shared = kept->second;
  Display* dpy = display_;
  const int screen = DefaultScreen(dpy);
  // -1 marks that no segment exists yet.
  shared.segment.shmid = -1;
  // The image is made without data; its buffer becomes the attached segment below.
  shared.image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap, nullptr,
                                 &shared.segment, width, height);
  if (!shared.image) {
    shared_images_.erase(kept);
    return std::unexpected(std::string("cannot create a shared-memory image"));
  }
  // Data is nulled before XDestroyImage so that the shared mapping is not freed as the image's own
  // buffer; erasing the entry ends the life of `shared`.
  auto drop_image = [&] {
    shared.image->data = nullptr;
    XDestroyImage(shared.image);
    shared_images_.erase(kept);
  };
  // One segment holds the whole image, e.g. 1920 pixels at 32 bits is 7680 bytes per line, times
  // 1080 lines = 8,294,400 bytes.
  const size_t bytes = size_t(shared.image->bytes_per_line) * shared.image->height;
  shared.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shared.segment.shmid < 0) {
    // errno is saved before the cleanup calls can change it.
    const std::string reason = std::strerror(errno);
    drop_image();
    return std::unexpected("cannot allocate shared memory: " + reason);
  }
  shared.segment.shmaddr = shared.image->data = static_cast<char*>(shmat(shared.segment.shmid, nullptr, 0));
  shared.segment.readOnly = False;
  // shmat signals failure with (char*)-1; the unattached segment is removed at once.
  if (shared.segment.shmaddr == reinterpret_cast<char*>(-1)) {
    const std::string reason = std::strerror(errno);
    shmctl(shared.segment.shmid, IPC_RMID, nullptr);
    drop_image();
    return std::unexpected("cannot attach shared memory: " + reason);
  }
  auto attached = trapped(dpy, [&] { XShmAttach(dpy, &shared.segment); });
  // Removed now, freed once both sides have detached, also if this process dies.
  shmctl(shared.segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    // The local mapping is dropped, and the segment, already marked for removal, is then freed.
    shmdt(shared.segment.shmaddr);
    drop_image();
    return std::unexpected(attached.error());
  }
  return &shared;
}

void X11ScreenCapture::release_shared_image(SharedImage& shared) {
  (void)trapped(display_, [&] { XShmDetach(display_, &shared.segment); });
  shmdt(shared.segment.shmaddr);
  shared.image->data = nullptr;
  XDestroyImage(shared.image);
}

std::expected<RgbaImage, std::string> X11ScreenCapture::capture_shm(int x, int y, unsigned width, unsigned height) {
  auto shared = shared_image(width, height);
  if (!shared) return std::unexpected(shared.error());
  Display* dpy = display_;
  Bool got = False;
  // Reads the root window at x, y, in the cached image's size, into the shared segment, which each
  // later capture of that size overwrites.
  auto read = trapped(dpy, [&] { got = XShmGetImage(dpy, DefaultRootWindow(dpy), (*shared)->image, x, y, AllPlanes); });
  if (!read) return std::unexpected(read.error());
  if (!got) return std::unexpected(std::string("the X server did not deliver the display's pixels"));
  // to_rgba copies the pixels out, so the shared buffer can be reused at once.
  return to_rgba((*shared)->image);
}

std::expected<RgbaImage, std::string> X11ScreenCapture::capture_plain(int x, int y, unsigned width, unsigned height) {
  Display* dpy = display_;
  XImage* image = nullptr;
  auto read =
      trapped(dpy, [&] { image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, width, height, AllPlanes, ZPixmap); });
  // A missing image without an X error gets a generic message.
  if (!read || !image) {
    if (image) XDestroyImage(image);
    return std::unexpected(read ? std::string("the X server did not deliver the display's pixels") : read.error());
  }
  RgbaImage rgba = to_rgba(image);
  XDestroyImage(image);
  return rgba;
}

// The window label is ignored; the position is in root-window coordinates.
std::expected<CursorPosition, std::string> X11ScreenCapture::cursor_position(std::string_view) {
  std::lock_guard lock(mutex_);
  auto display = connection();
  if (!display) return std::unexpected(display.error());
  Display* dpy = *display;
  Window root_return = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned mask = 0;
  Bool same_screen = False;
  auto queried = trapped(dpy, [&] {
    same_screen =
        XQueryPointer(dpy, DefaultRootWindow(dpy), &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask);
  });
  if (!queried) return std::unexpected(queried.error());
  // XQueryPointer answers False when the pointer is on a screen other than this root window's.
  if (!same_screen) return std::unexpected(std::string("the pointer is on another screen"));
  return CursorPosition{static_cast<double>(root_x), static_cast<double>(root_y)};
}

}  // namespace snapveil::platform::gtk
