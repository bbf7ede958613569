#pragma once
// Writes a whole file so that readers see either the old content or the new, never a
// truncated mix: the bytes go to a temporary file in the same folder, which is then
// renamed over the target.
//
// The result keeps the permission bits of the file it replaces; a new file gets
// 0666 less the process's umask. The temporary is private (0600) until its content is
// complete, is named ".<name>.snapveil-XXXXXX" and is locked while it is written, so
// temporaries left by a process that died mid-save are recognised and removed by the
// next save of the same name.

#include <filesystem>
#include <string>
#include <string_view>

namespace snapveil {

/** True when `bytes` are in place under `path`; on failure the old file is untouched. */
bool replace_file(const std::filesystem::path& path, std::string_view bytes);

/** The same for the entry `name` of the folder open as `folder_fd`. */
bool replace_file_at(int folder_fd, const std::string& name, std::string_view bytes);

/** Whether `entry` is a temporary that a save of `name` creates. */
bool is_replace_temporary_of(std::string_view entry, std::string_view name);

}  // namespace snapveil
