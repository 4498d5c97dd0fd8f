#include "basis/atomic_file.hpp"

#include <cerrno>
#include <ctime>
#include <random>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "last_error.hpp"

namespace basis {
namespace {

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

constexpr std::string_view alphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t unique_length = 10;
constexpr std::string_view temporary_extension = ".tmp";

// Ten characters of 36 make a name that a second writer (another thread or process) picks too
// only once in 3.6e15; O_EXCL turns even that into a retry instead of a shared file.
std::filesystem::path temporary_name(const std::filesystem::path& path) {
  std::random_device entropy;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string suffix = ".";
  for (std::size_t i = 0; i < unique_length; ++i) {
    suffix.push_back(alphabet[pick(entropy)]);
  }
  suffix += temporary_extension;
  std::filesystem::path tmp = path;
  tmp += suffix;
  return tmp;
}

struct Temporary {
  int fd;
  std::filesystem::path path;
};

// Creates a temporary file of our own beside `path`; an existing file of that name is never
// opened, so neither another writer's temporary nor a stale one is truncated or written.
std::expected<Temporary, std::error_code> create_temporary(const std::filesystem::path& path) {
  constexpr int attempts = 16;
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path tmp = temporary_name(path);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return Temporary{fd, std::move(tmp)};
    }
    if (errno != EEXIST || attempt + 1 == attempts) {
      return std::unexpected(last_error());
    }
  }
}

// The target name of a temporary name, or an empty view when `name` is none.
std::string_view target_of_temporary(std::string_view name) {
  constexpr std::size_t suffix_length = 1 + unique_length + temporary_extension.size();
  if (name.size() <= suffix_length || !name.ends_with(temporary_extension)) return {};
  const std::size_t point = name.size() - suffix_length;
  if (name[point] != '.') return {};
  for (char c : name.substr(point + 1, unique_length)) {
    if (alphabet.find(c) == std::string_view::npos) return {};
  }
  return name.substr(0, point);
}

// Unlinks `name` in the open directory when it is a regular file not modified since `before`.
void remove_if_stale(int directory, const char* name, const timespec& before) {
  struct stat status {};
  if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) return;
  const timespec& modified = status.st_mtim;
  const bool older =
      modified.tv_sec < before.tv_sec || (modified.tv_sec == before.tv_sec && modified.tv_nsec < before.tv_nsec);
  if (older) ::unlinkat(directory, name, 0);
}

}  // namespace

bool is_temporary_name_of(std::string_view name, std::string_view target_name) {
  return !target_name.empty() && target_of_temporary(name) == target_name;
}

void remove_stale_temporaries(const std::filesystem::path& path, std::chrono::seconds age) {
  const std::string target_name = path.filename().native();
  remove_stale_temporaries_in(
      path.parent_path(), [&](std::string_view target) { return target == target_name; }, age);
}

void remove_stale_temporaries_in(const std::filesystem::path& directory,
                                 const std::function<bool(std::string_view target_name)>& is_target,
                                 std::chrono::seconds age) {
  timespec before{};
  ::clock_gettime(CLOCK_REALTIME, &before);
  before.tv_sec -= static_cast<time_t>(age.count());
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return;
  const int fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view target = target_of_temporary(entry->d_name);
    if (!target.empty() && is_target(target)) remove_if_stale(fd, entry->d_name, before);
  }
  ::closedir(listing);
}

std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  remove_stale_temporaries(path);
  auto created = create_temporary(path);
  if (!created) {
    // Nothing was created, so nothing is removed.
    return std::unexpected(created.error());
  }
  const int fd = created->fd;
  const std::filesystem::path& tmp = created->path;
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
