#pragma once
// Writes a whole file so that readers see either the old content or the new, never a
// truncated mix: the bytes go to a temporary file in the same folder, which is then
// renamed over the target.

#include <filesystem>
#include <string_view>

namespace snapveil {

/** True when `bytes` are in place under `path`; on failure the old file is untouched. */
bool replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace snapveil
