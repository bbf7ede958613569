#pragma once
// Where the system keeps the program's start-at-sign-in entry. Both operations run on
// the main thread and hold no lock.

#include <expected>
#include <string>

namespace snapveil::platform {

class StartupRegistry {
 public:
  virtual ~StartupRegistry() = default;
  /** True when the entry is present and readable; false on any failure. */
  virtual bool is_enabled() = 0;
  /** Writes (true) or removes (false) the entry; the error is the user-facing message. */
  virtual std::expected<void, std::string> set_enabled(bool enabled) = 0;
  /**
   * An entry that is on but starts something else than what this start would write is
   * written anew; anything else is left. Failures are dropped: the entry stays as it was.
   */
  virtual void bring_up_to_date() = 0;
};

}  // namespace snapveil::platform
