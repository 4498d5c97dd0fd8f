#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace rallox_profile {

// Every byte of a file, read in one call.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

}  // namespace rallox_profile
