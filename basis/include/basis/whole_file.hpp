#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>

namespace basis {

// Every byte of the file at `path`. A directory fails with is_a_directory, a missing file with
// no_such_file_or_directory; an interrupted read is resumed.
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// Why `read_regular_file` refused a file that exists and opens.
enum class FileReadError {
  NotARegularFile = 1,  // a device, a FIFO or a socket, perhaps behind a symbolic link
  TooLarge = 2,         // more bytes than the caller's limit
};

const std::error_category& file_read_error_category();
std::error_code make_error_code(FileReadError error);

// Every byte of the regular file at `path` (a symbolic link to one counts), or an error without
// reading further: a directory gives is_a_directory, any other kind of file NotARegularFile, and
// a file of more than `limit` bytes TooLarge, also one that grows past it while it is read. Opening
// never waits for a writer, so a FIFO standing where a data file belongs cannot hold the caller,
// and a device such as /dev/zero cannot fill the memory.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace basis

template <>
struct std::is_error_code_enum<basis::FileReadError> : std::true_type {};
