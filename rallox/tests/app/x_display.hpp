#pragma once
// A connection to an X display for the program's tests: finding a window by its title, reading
// what it shows, and asking it to close the way a window manager would. Kept apart from the
// tests because Xlib's macros clash with GoogleTest's names.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rallox::testing {

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows from the top, three bytes a pixel

  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

class XDisplay {
 public:
  XDisplay() = default;
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool open(const std::string& name);
  // The top-level window with that title; 0 when there is none.
  std::uint64_t find_window(const std::string& title) const;
  Shot capture(std::uint64_t window) const;
  // Sends WM_DELETE_WINDOW, as a window manager's close button does.
  void request_close(std::uint64_t window) const;

 private:
  void* display_ = nullptr;
};

}  // namespace rallox::testing
