#pragma once
// Which capture a call of an overlay page belongs to. Each capture a start stores gets a
// number of its own, which its overlay pages hear with the capture and name in their calls,
// so that a call still on its way when its capture ended (a second Escape, a late press)
// never acts on the capture after it.

#include <cstdint>
#include <optional>

#include "capture_overlay/capture_state.h"

namespace snapveil::capture_overlay {

/** The capture a page's call names; none for a call that names none, which goes to the open one. */
using CaptureNumber = std::optional<uint64_t>;

/** True when a session is stored and the call names its capture, or names none. */
inline bool call_belongs_to(const std::optional<CaptureSession>& session, CaptureNumber capture) {
  return session && (!capture || session->number == *capture);
}

}  // namespace snapveil::capture_overlay
