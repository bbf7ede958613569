#pragma once
// Overlay pages kept ready between captures: one hidden overlay window per display, its
// page loaded once, so that a capture only hands the frozen pictures over. An overlay
// window is shown only once its page has drawn its picture.

#include <cstddef>
#include <string_view>

#include "capture_overlay/capture_handle.h"
#include "capture_overlay/capture_number.h"

namespace snapveil::capture_overlay {

/** The overlay page's veil over the frozen picture (#0a0f1a at 45 %), painted natively too. */
inline constexpr platform::BackdropTint kOverlayVeil{0x0a, 0x0f, 0x1a, 0x73};

/**
 * Sent to an overlay window taken again for a new capture, with the capture's number
 * (`{"capture":n}`): its page starts over and names that capture in its calls.
 */
inline constexpr std::string_view kOverlayCaptureEvent = "snapveil:overlay-capture";
/** Sent to an overlay window as it is put away: its page lets go of the picture. */
inline constexpr std::string_view kOverlayStandbyEvent = "snapveil:overlay-standby";

/**
 * One kept, hidden overlay window per display now connected; kept overlays of displays
 * that are gone are destroyed. Failures leave the capture to open its windows itself.
 */
void prepare_capture_overlays(const CaptureHandle& app);

/** Destroys the kept overlay windows of display numbers from `display_count` on. */
void discard_surplus_overlays(const CaptureHandle& app, size_t display_count);

/**
 * The page of an overlay window has drawn its picture: the window may be shown. A page
 * that drew the picture of a capture no longer open reveals nothing.
 */
void reveal_capture_overlay(const CaptureHandle& app, std::string_view window_label,
                            CaptureNumber capture = std::nullopt);

}  // namespace snapveil::capture_overlay
