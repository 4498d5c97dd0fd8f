// Measures the real program from outside it. Loaded with LD_PRELOAD, it stands in for
// SDL_GL_SwapWindow: it notes the monotonic time of every presented frame and hands on to SDL's own
// function. The times (nanoseconds, one a line) go to the file named by RALLOX_FRAME_TIMES as they
// happen, so a killed program leaves all of them behind.
//
// It can also give the program gamepads that no machine here has: with RALLOX_VIRTUAL_PADS=n it
// attaches n virtual game controllers at the first frame, and reads lines appended to the file
// named by RALLOX_PAD_COMMANDS at every frame:
//     press PAD BUTTON      the button (SDL's game controller numbering: 0 South, 1 East, 2 West,
//                           3 North, 6 Start, 9 left shoulder, 10 right shoulder) goes down for
//                           three frames
//     axis PAD AXIS VALUE   holds an axis (0 left x, 1 left y, 4 left trigger, 5 right trigger)
// Everything runs on the thread that presents, which is the thread that runs SDL's events.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SwapFn = void (*)(SDL_Window*);

std::uint64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

FILE* times_file() {
  static FILE* f = [] {
    const char* path = std::getenv("RALLOX_FRAME_TIMES");
    return path ? std::fopen(path, "w") : nullptr;
  }();
  return f;
}

struct HeldButton {
  SDL_Joystick* pad;
  int button;
  int frames_left;
};

struct VirtualPads {
  std::vector<SDL_Joystick*> pads;
  std::vector<HeldButton> held;
  std::ifstream commands;
  std::string partial;
  bool attached = false;

  void attach() {
    attached = true;
    const char* count = std::getenv("RALLOX_VIRTUAL_PADS");
    if (count == nullptr) return;
    for (int i = 0, n = std::atoi(count); i < n; ++i) {
      SDL_VirtualJoystickDesc desc{};
      desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
      desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
      desc.naxes = SDL_CONTROLLER_AXIS_MAX;
      desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
      desc.name = "Measuring pad";
      const int index = SDL_JoystickAttachVirtualEx(&desc);
      SDL_Joystick* pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
      if (pad == nullptr) {
        std::fprintf(stderr, "[frame_times] cannot attach a virtual pad: %s\n", SDL_GetError());
        return;
      }
      pads.push_back(pad);
    }
    if (const char* path = std::getenv("RALLOX_PAD_COMMANDS")) commands.open(path);
  }

  void run(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    std::size_t pad = 0;
    int what = 0;
    in >> verb >> pad >> what;
    if (!in || pad >= pads.size()) return;
    if (verb == "press") {
      SDL_JoystickSetVirtualButton(pads[pad], what, SDL_PRESSED);
      held.push_back({pads[pad], what, 3});
    } else if (verb == "axis") {
      int value = 0;
      if (in >> value) SDL_JoystickSetVirtualAxis(pads[pad], what, static_cast<Sint16>(value));
    }
  }

  void frame() {
    if (!attached) attach();
    for (auto it = held.begin(); it != held.end();) {
      if (--it->frames_left > 0) {
        ++it;
        continue;
      }
      SDL_JoystickSetVirtualButton(it->pad, it->button, SDL_RELEASED);
      it = held.erase(it);
    }
    if (!commands.is_open()) return;
    // Reads what was appended since the last frame; a line without its end waits for it.
    commands.clear();
    char c;
    while (commands.get(c)) {
      if (c != '\n') {
        partial += c;
        continue;
      }
      run(partial);
      partial.clear();
    }
  }
};

VirtualPads virtual_pads;

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  static const SwapFn real = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  real(window);
  if (FILE* f = times_file()) {
    std::fprintf(f, "%llu\n", static_cast<unsigned long long>(now_ns()));
    std::fflush(f);
  }
  virtual_pads.frame();
}
