#pragma once
// GPU objects of the shell's tests: each logs its release, and the surface logs what it was
// configured with.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gpu/types.hpp"

#include "hostrig_window/event.hpp"

namespace hostrig_window::testing {

using Log = std::vector<std::string>;

// Writes its name into the log when the object it stands for is released (not when a moved-from
// shell goes).
class Released {
 public:
  Released() = default;
  Released(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
  Released(Released&& other) noexcept : name_(std::move(other.name_)), log_(std::exchange(other.log_, nullptr)) {}
  Released& operator=(Released&& other) noexcept {
    release();
    name_ = std::move(other.name_);
    log_ = std::exchange(other.log_, nullptr);
    return *this;
  }
  ~Released() { release(); }

 private:
  void release() {
    if (log_) log_->push_back(name_);
    log_ = nullptr;
  }
  std::string name_;
  std::shared_ptr<Log> log_;
};

struct FakeDevice {
  Released released;
};

struct FakeQueue {
  Released released;
};

struct FakeSurface {
  Released released;
  std::vector<gpu::SurfaceConfiguration> configured;
  void configure(const FakeDevice&, const gpu::SurfaceConfiguration& config) { configured.push_back(config); }
};

struct FakeWindow {
  WindowId window_id = 0;
  Released released;
  WindowId id() const { return window_id; }
};

struct FakeGpu {
  using Device = FakeDevice;
  using Queue = FakeQueue;
  using Surface = FakeSurface;
  using Window = FakeWindow;
};

}  // namespace hostrig_window::testing
