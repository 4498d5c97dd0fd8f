#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace basis {

// Every byte of the file at `path`. A directory fails with is_a_directory, a missing file with
// no_such_file_or_directory; an interrupted read is resumed.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

}  // namespace basis
