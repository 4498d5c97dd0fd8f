#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace basis {

// Replaces the whole file at `path` with `bytes` so that a crash, a failed write or a second
// writer never leaves a half-written file. The bytes go to a temporary file beside the target,
// "<file name>.<random>.tmp", which this call creates itself (never opening a file that already
// exists), flushes to disk and renames over the target; finally the directory is flushed so the
// rename itself survives a power cut. Two writers of one target therefore never touch each
// other's temporary: each rename installs one complete file, and the last one wins.
//
// On any failure before the rename the old file is untouched and the temporary is removed. A
// writer killed mid-way leaves its temporary behind; nothing reads such a file (every reader
// opens only its own target), and a later write picks a fresh name instead of reusing it.
// A failure to flush the directory after the rename is still reported, although the new content
// is then already in place.
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace basis
