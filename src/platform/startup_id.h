#pragma once
// Startup-notification ids as X11 launchers pass them (DESKTOP_STARTUP_ID): any text,
// by convention ending in "_TIME" and the X server time of the user's action. An id made
// up only to carry that time is "_TIME<n>".

#include <cstdint>
#include <string>
#include <string_view>

namespace snapveil::platform {

/** The X time after the last "_TIME" of the id; 0 (no time) when there is none or it is not a 32-bit number. */
uint32_t startup_id_time(std::string_view startup_id);

/** The id that carries only an X time. */
std::string startup_id_for_time(uint32_t x_time);

}  // namespace snapveil::platform
