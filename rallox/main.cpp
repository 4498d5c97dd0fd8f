// The program's entry. Until the game object exists, the window shows the menu's backdrop colour
// through the real frame path (canvas, post-process pass, surface): `Backdrop` stands in for it.

#include <rallox/entry.hpp>
#include <rallox/present.hpp>

#include <memory>
#include <variant>

namespace {

using hostrig_window::ActiveEventLoop;
using hostrig_window::WindowData;
using hostrig_window::WindowEvent;
using hostrig_window::WindowId;

class Backdrop {
 public:
  void update(float) {}

  void render(rallox::GameCanvas& canvas) {
    canvas.clear_rect({0, 0}, {float(canvas.width()), float(canvas.height())}, {18 / 255.0f, 22 / 255.0f, 34 / 255.0f, 1});
  }

  void input(WindowId id, const WindowEvent& event, ActiveEventLoop& event_loop, hostrig_window::NoContext&,
             rallox::GameWindows& windows) {
    if (const auto* resize = std::get_if<hostrig_window::Resized>(&event)) {
      if (auto* entry = windows.find(id)) entry->canvas.set_size(resize->width, resize->height, 1.0f);
    } else if (std::holds_alternative<hostrig_window::CloseRequested>(event)) {
      windows.erase(id);
      if (windows.empty()) event_loop.exit();
    }
  }

  void present(rallox::GameCanvas& canvas, WindowData& data) {
    rallox::present(post_process_, rallox::game::Scene::Menu, rallox_profile::Weather::Day, canvas, data);
  }

 private:
  rallox::PostProcessCell post_process_;
};

}  // namespace

int main() {
  return rallox::main<Backdrop>([] { return rallox::Launch<Backdrop>{std::make_unique<Backdrop>(), false}; });
}
