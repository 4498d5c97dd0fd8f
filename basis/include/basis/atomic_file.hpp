#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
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
// opens only its own target), a later write picks a fresh name instead of reusing it, and it
// removes the stale temporaries of its target first (see `remove_stale_temporaries`).
// A failure to flush the directory after the rename is still reported, although the new content
// is then already in place.
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// A temporary not modified for this long belongs to a writer that was killed: a live one writes
// its few bytes and renames the file within moments, so a younger one is left to its writer.
inline constexpr std::chrono::seconds stale_temporary_age{60};

// Whether `name` is a temporary file name that `write_file_atomic` gives for a target named
// `target_name`: the target name, a point, ten characters of 0-9 and a-z, ".tmp".
bool is_temporary_name_of(std::string_view name, std::string_view target_name);

// Removes the temporaries of `path` that are regular files last modified more than `age` ago.
// Nothing else is touched, and failures are ignored: a temporary that stays is only clutter.
void remove_stale_temporaries(const std::filesystem::path& path, std::chrono::seconds age = stale_temporary_age);

// The same for every target in `directory` whose file name `is_target` accepts.
void remove_stale_temporaries_in(const std::filesystem::path& directory,
                                 const std::function<bool(std::string_view target_name)>& is_target,
                                 std::chrono::seconds age = stale_temporary_age);

}  // namespace basis
