#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace basis {

// Replaces the whole file at `path` with `bytes` so that a crash or a failed write never
// leaves a half-written file: the bytes go to the path with ".tmp" appended to its file name
// ("profile.cfg" → "profile.cfg.tmp"), are flushed to disk, and that file is renamed over the
// target; finally the directory is flushed so the rename itself survives a power cut.
// On any failure before the rename the old file is untouched and a temporary file that this
// call created is removed. A failure to flush the directory after the rename is still
// reported, although the new content is then already in place.
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace basis
