#pragma once
// One running copy per user: the first copy holds a lock file and listens on a Unix
// socket in the user's runtime folder (mode 0700); a later copy sends it its working
// directory and argument list over that socket and ends. The running copy accepts only
// peers of its own user id and drops every frame that does not decode.
//
// Frame: a 32-bit little-endian byte count, then that many bytes holding items, each a
// 32-bit little-endian length and that many UTF-8 bytes; the first item is the working
// directory, the second the later copy's startup-notification id (empty when it has none),
// the others are the arguments, the program path first. The running copy presents its
// window with that id, so a window manager that prevents focus stealing lets it through.
// Along with the frame a later copy may pass its reference on the local account service
// (see service_reference.h), which the running copy keeps for as long as it runs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/scheduling.h"

namespace snapveil::app {

struct SecondStartMessage {
  std::string working_directory;
  std::vector<std::string> arguments;
  std::string startup_id{};
  bool operator==(const SecondStartMessage&) const = default;
};

inline constexpr size_t kMaxSecondStartFrameBytes = 1 << 20;
inline constexpr size_t kMaxSecondStartItems = 4096;
inline constexpr int kHandOverAttempts = 40;
inline constexpr std::chrono::milliseconds kHandOverInterval{25};

std::vector<uint8_t> encode_second_start(const SecondStartMessage& message);
/** The whole frame, length prefix included; none when anything is out of bounds or left over. */
std::optional<SecondStartMessage> decode_second_start(std::span<const uint8_t> frame);

/** $XDG_RUNTIME_DIR (absolute) joined with the identifier, else a per-user folder in the temporary folder. */
std::filesystem::path second_start_folder(const std::string& identifier);

class SingleInstance {
 public:
  enum class Role { running_copy, handed_over };

  /**
   * Claims the running copy's place in `folder`. The first copy starts listening and
   * calls `on_second_start` on the listener thread for every valid frame, keeping the
   * reference passed with it; a later copy sends `own_start` with `own_reference` (a
   * descriptor, or none) (up to 40 tries, 25 ms apart) and answers handed_over, whether
   * or not the running copy could be reached. A copy that is ending takes no frame: the
   * later copy becomes the running copy once the ending copy has let go of the lock.
   */
  static std::expected<Role, std::string> claim(const std::filesystem::path& folder,
                                                const SecondStartMessage& own_start, std::optional<int> own_reference,
                                                std::function<void(SecondStartMessage)> on_second_start,
                                                Sleeper& sleeper);
};

}  // namespace snapveil::app
