// Writes pictures of the game in named states as PNG files, drawn on a headless GPU device through
// the game's own frame and post-process pass.
//
//   rallox_screenshot [--out DIR] [NAME ...]    the named shots, or every shot; DIR defaults to ./screenshots
//   rallox_screenshot --list                    the shots with what each shows

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "screenshots.hpp"

namespace {

using rallox::game::screenshots::Shot;

int list_shots() {
  for (const Shot& shot : rallox::game::screenshots::all_shots()) {
    std::printf("%-16.*s %.*s\n", static_cast<int>(shot.name.size()), shot.name.data(),
                static_cast<int>(shot.what.size()), shot.what.data());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out = "screenshots";
  std::vector<const Shot*> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--list") return list_shots();
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
      continue;
    }
    const Shot* shot = rallox::game::screenshots::find_shot(arg);
    if (!shot) {
      std::fprintf(stderr, "no shot named `%s` (see --list)\n", argv[i]);
      return 2;
    }
    chosen.push_back(shot);
  }
  if (chosen.empty()) {
    for (const Shot& shot : rallox::game::screenshots::all_shots())
      chosen.push_back(rallox::game::screenshots::find_shot(shot.name));
  }

  int status = 0;
  for (const Shot* shot : chosen) {
    const auto written = rallox::game::screenshots::write_shot(*shot, out);
    if (written) {
      std::printf("%s\n", written->c_str());
    } else {
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(shot->name.size()), shot->name.data(),
                   written.error().c_str());
      status = 1;
    }
  }
  return status;
}
