#include "basis/atomic_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace basis {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(last_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::error_code> sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(last_error());
  }
  int result = ::fsync(fd);
  // Some file systems cannot flush a directory; nothing more can be done there.
  if (result != 0 && (errno == EINVAL || errno == ENOTSUP)) {
    result = 0;
  }
  const std::error_code error = result != 0 ? last_error() : std::error_code{};
  ::close(fd);
  if (error) {
    return std::unexpected(error);
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";

  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Nothing was created, so nothing is removed: the path may be someone else's file or folder.
    return std::unexpected(last_error());
  }
  auto fail = [&](std::error_code error) -> std::expected<void, std::error_code> {
    ::unlink(tmp.c_str());
    return std::unexpected(error);
  };

  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    return fail(written.error());
  }
  if (::fsync(fd) != 0) {
    const std::error_code error = last_error();
    ::close(fd);
    return fail(error);
  }
  if (::close(fd) != 0) {
    return fail(last_error());
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    return fail(last_error());
  }
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) {
    directory = ".";
  }
  return sync_directory(directory);
}

}  // namespace basis
