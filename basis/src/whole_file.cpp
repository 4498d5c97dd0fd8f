#include "basis/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "last_error.hpp"

namespace basis {
namespace {

class FileReadErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "basis.file_read"; }
  std::string message(int value) const override {
    switch (static_cast<FileReadError>(value)) {
      case FileReadError::NotARegularFile:
        return "not a regular file";
      case FileReadError::TooLarge:
        return "file too large";
    }
    return "unknown file read error";
  }
};

// Closes the descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Appends what is left to read, at most `limit` bytes in all; one byte more is asked for, so a
// file longer than the limit is noticed without reading the rest of it.
std::expected<void, std::error_code> read_rest(int fd, std::string& bytes, std::size_t limit) {
  char buffer[16384];
  for (;;) {
    const std::size_t room = limit - bytes.size();
    const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room + 1 : sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (got == 0) return {};
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > limit) return std::unexpected(make_error_code(FileReadError::TooLarge));
  }
}

}  // namespace

const std::error_category& file_read_error_category() {
  static const FileReadErrorCategory category;
  return category;
}

std::error_code make_error_code(FileReadError error) { return {static_cast<int>(error), file_read_error_category()}; }

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(last_error());
  std::string bytes;
  if (auto read = read_rest(file.get(), bytes, bytes.max_size()); !read) return std::unexpected(read.error());
  return bytes;
}

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // Without O_NONBLOCK, opening a FIFO waits until something opens it for writing; on a regular
  // file the flag changes nothing.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return std::unexpected(last_error());
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(last_error());
  if (S_ISDIR(status.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(status.st_mode)) return std::unexpected(make_error_code(FileReadError::NotARegularFile));
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size > limit) return std::unexpected(make_error_code(FileReadError::TooLarge));
  std::string bytes;
  bytes.reserve(size);
  if (auto read = read_rest(file.get(), bytes, limit); !read) return std::unexpected(read.error());
  return bytes;
}

}  // namespace basis
