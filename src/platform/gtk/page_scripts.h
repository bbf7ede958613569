#pragma once
// The shell's own script, added to every web view before any other user script: it runs
// at document start in the top frame of our pages and marks the page as running inside
// the desktop program. The page bridge fills in the transport on the same object.

namespace snapveil::platform::gtk {

inline constexpr const char* kDesktopFlagScript = R"js((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__SNAPVEIL_DESKTOP__")) return;
  Object.defineProperty(window, "__SNAPVEIL_DESKTOP__", {
    value: {},
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();)js";

/** User scripts run only on pages matching these patterns. */
inline constexpr const char* kOwnPagePatterns[] = {"snapveil://localhost/*", nullptr};

}  // namespace snapveil::platform::gtk
