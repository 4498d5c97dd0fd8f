#pragma once

// The decoders take a path, so each fuzz input has to be a file. A file in memory, rewritten in
// place and opened again through its /proc/self/fd name, spares every input the create, truncate
// and write-back of a file on disk, and leaves nothing behind when the fuzzer is killed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace audioout::fuzzing {

class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    if (fd_ < 0) fail("memfd_create");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { ::close(fd_); }

  const std::filesystem::path& path() const { return path_; }

  void hold(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0) fail("ftruncate");
    std::size_t written = 0;
    while (written < size) {
      const ssize_t got = ::pwrite(fd_, data + written, size - written, static_cast<off_t>(written));
      if (got <= 0) fail("pwrite");
      written += static_cast<std::size_t>(got);
    }
  }

 private:
  [[noreturn]] static void fail(const char* call) {
    std::perror(call);
    std::abort();
  }

  int fd_;
  std::filesystem::path path_;
};

}  // namespace audioout::fuzzing
