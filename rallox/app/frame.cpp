/*
 * Draws one frame: the picture for the current scene first, then the toasts over it. Layout, lamp
 * states and toast texts come from plain functions that need no canvas, and the drawing templates
 * turn their results into shapes. Start lights are placed in window coordinates, while toasts use
 * fixed page coordinates scaled by a viewport, so each sets its own transform between save and
 * restore. The templates are defined here and instantiated by name for the canvas types in use.
 */
#include "app/frame.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>
#include "app/present.hpp"
#include "basis/saturate.hpp"
#include "look/fonts.hpp"
#include "plenvas/paint.hpp"
#include "plenvas/path/path.hpp"

#include "app/game.hpp"
#include "app/input.hpp"
#include "app/views.hpp"
#include "editor/view.hpp"
#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "look/draw.hpp"
#include "look/theme.hpp"
#include "menu/view.hpp"
#include "online/view.hpp"
#include "race/view/split_screen.hpp"

namespace rallox::game {

template <class Canvas>
void Game::render(Canvas& canvas) {
  frame::render_frame(*this, canvas);
}

template <class Canvas, class WindowData>
void Game::present(Canvas& canvas, WindowData& window) {
  rallox::present(post_process, scene, options.weather, canvas, window);
}

// The bodies of these member templates are in this source file, so callers elsewhere link against
// these instantiations; another canvas or window type needs its own line.
template void Game::render(GameCanvas&);
template void Game::present(GameCanvas&, hostrig_window::WindowData&);

}  // namespace rallox::game

namespace rallox::game::frame {

namespace theme = ui::theme;
using plenvas::Color;
using rallox_profile::Toast;
using rallox_profile::ToastKind;

StartLights start_lights(float countdown) {
  StartLights lights;
  // Splits the countdown from 1 to 0 into quarters: 1.0 gives step 0, 0.6 gives floor(1.6) = 1,
  // 0.25 gives 3 and 0.0 gives 4. The saturating cast keeps an extreme countdown from overflowing
  // the int.
  lights.step = basis::saturating_cast<int>(std::floor((1.0f - countdown) * 4.0f));
  // A countdown above 1 gives a negative step, which counts as no lamp lit; step 4 still counts as
  // three.
  const int lit = std::clamp(lights.step, 0, 3);
  for (std::size_t i = 0; i < lights.lamps.size(); ++i) {
    // Once the lights say go, every lamp is green whatever the lit count; until then lamps turn
    // red from index 0 upwards.
    if (lights.go()) {
      lights.lamps[i] = Lamp::Green;
    } else {
      lights.lamps[i] = static_cast<int>(i) < lit ? Lamp::Red : Lamp::Dark;
    }
  }
  return lights;
}

// Centred on the same point as lamp 1. In a 1280 × 720 window it starts at (536, 202) and its
// centre is (640, 240).
Rect start_light_panel(Float2 window) { return {window[0] / 2.0f - 104.0f, window[1] / 3.0f - 38.0f, 208.0f, 76.0f}; }

// Lamps 0, 1 and 2 lie 64 apart around the middle: x = 576, 640 and 704 in a window 1280 wide.
// With a lamp radius of 22, this leaves 18 free at either end of the panel, so spacing, radius and
// panel width must change together.
Float2 lamp_centre(Float2 window, std::size_t lamp) {
  return {window[0] / 2.0f + 64.0f * (static_cast<float>(lamp) - 1.0f), window[1] / 3.0f};
}

ShownToasts shown_toasts(const rallox_profile::Toasts& toasts) {
  ShownToasts shown;
  const auto& items = toasts.items();
  // Walks from the back of the list, so its last item takes slot 0. The result holds pointers to
  // the items, not copies, and must be used before the toasts change.
  for (auto it = items.rbegin(); it != items.rend() && shown.count < max_shown_toasts; ++it) {
    shown.items[shown.count++] = &*it;
  }
  return shown;
}

// Slot 0 is the lowest and later slots stack upwards: y = 600, 544, 488. The step of 56 leaves a
// gap of 10 between boxes 46 high.
Rect toast_box(std::size_t i) { return {940.0f, 600.0f - 56.0f * static_cast<float>(i), 320.0f, 46.0f}; }

namespace {

// "+ {}" with the name of entry `index` of a group of `count` names in the table.
std::string unlocked_name(const Texts& texts, std::size_t first, std::size_t count, std::size_t index) {
  // The groups share one text table, so an index past its group would pick up an unrelated text;
  // it gives an empty string instead.
  if (index >= count) return {};
  return fmt::format("+ {}", texts[first + index]);
}

}  // namespace

std::string toast_text(const ToastKind& kind, rallox_logic::Language language, const Texts& texts) {
  // Visitor with one overload for each kind of toast; a new kind without an overload here does not
  // compile.
  struct Says {
    rallox_logic::Language language;
    const Texts& texts;

    std::string operator()(const ToastKind::Achievement& a) const {
      // Without a text for this language, the name in the achievement's own row is shown.
      if (const auto translated = rallox_logic::achievement_text(language, a.row.id)) {
        return std::string(translated->title);
      }
      return std::string(a.row.name);
    }
    std::string operator()(const ToastKind::Track& t) const {
      return unlocked_name(texts, text::course_names, text::course_name_count, t.course);
    }
    std::string operator()(const ToastKind::Car& c) const {
      return unlocked_name(texts, text::car_names, text::car_name_count, c.car);
    }
    std::string operator()(const ToastKind::RaceTimePlace& p) const {
      return fmt::format("{} {}", texts[text::race_time_place], p.place);
    }
    std::string operator()(const ToastKind::LapTimePlace& p) const {
      return fmt::format("{} {}", texts[text::lap_time_place], p.place);
    }
  };
  return std::visit(Says{language, texts}, kind.value);
}

namespace {

Color lamp_color(Lamp lamp) {
  switch (lamp) {
    case Lamp::Red:
      return theme::RED;
    case Lamp::Green:
      return theme::GREEN;
    // Leaves the switch for the grey below, which therefore also serves any value that is neither
    // Red nor Green.
    case Lamp::Dark:
      break;
  }
  return rendering::rgba(55, 55, 60);
}

// A soft halo around a lit lamp, fading out to its edge.
template <class R>
void draw_glow(plenvas::Canvas<R>& canvas, Float2 centre, Color color) {
  // This is 1.8 times the lamp's radius of 22. The lamp is painted over the middle afterwards, so
  // only the ring from 22 to 39.6 stays visible.
  constexpr float radius = 39.6f;
  plenvas::Path2 glow;
  glow.ellipse(centre, {radius, radius});
  rendering::fill_painted(canvas, glow,
                          plenvas::Paint::radial_gradient(centre, 11.0f, radius, theme::with_alpha(color, 0.35f),
                                                          Color{0.0f, 0.0f, 0.0f, 0.0f}));
}

// Paused and Finished count too, because their menu pages are laid over the race picture. Online
// is left out: draw_online handles its races.
bool shows_race(Scene scene) {
  return scene == Scene::Countdown || scene == Scene::Racing || scene == Scene::Paused || scene == Scene::Finished;
}

// The threads that record the views of split-screen frames, kept from frame to frame. One set per
// thread that draws frames, joined when that thread ends.
rendering::ViewRecorders& view_recorders() {
  thread_local rendering::ViewRecorders recorders;
  return recorders;
}

}  // namespace

template <class R>
void draw_online(Game& game, plenvas::Canvas<R>& canvas) {
  if (!game.online.state) return;
  // While connecting, the menu is still what the player sees, so the online picture is not drawn
  // yet.
  if (game.online.state->phase == online::OnlinePhase::Connecting) {
    ui::view::render_menu(menu_view(game), canvas, game.fonts);
    return;
  }
  online_view::render_online_view(online_picture(game), canvas, game.fonts);
  // The leave confirmation lies over a countdown or a race; the lobby and the results take their
  // keys themselves, so the page is not shown over them. A view that found no fonts has nothing
  // drawn over it.
  if (game.fonts && input::leave_question_open(game)) ui::view::render_overlay(menu_view(game), canvas, game.fonts);
}

namespace {

template <class R>
void draw_scene(Game& game, plenvas::Canvas<R>& canvas) {
  // An Editor scene with no editor open matches no branch and draws nothing.
  const Scene scene = game.scene;
  if (scene == Scene::Menu) {
    ui::view::render_menu(menu_view(game), canvas, game.fonts);
  } else if (shows_race(scene)) {
    rendering::render_all_players(canvas, race_picture(game), game.fonts, &view_recorders());
    if (scene == Scene::Countdown) {
      // Drawn after the race so that the lights lie on top. Without a session the countdown counts
      // as 0, the last step.
      draw_start_lights(canvas, game.race.session ? game.race.session->countdown : 0.0f,
                        {game.window_size[0], game.window_size[1]});
    } else if (scene == Scene::Paused || scene == Scene::Finished) {
      ui::view::render_overlay(menu_view(game), canvas, game.fonts);
    }
  } else if (scene == Scene::Online) {
    draw_online(game, canvas);
  } else if (scene == Scene::Editor && game.editor) {
    editor_view::render_editor_view(editor_picture(game), canvas, game.fonts);
  }
}

}  // namespace

template <class R>
void draw_start_lights(plenvas::Canvas<R>& canvas, float countdown, Float2 window) {
  const StartLights lights = start_lights(countdown);
  canvas.save();
  // The panel and lamps are placed from the window's size, so a transform still in force would
  // shift or scale them; restore brings it back.
  canvas.state().transform = plenvas::Transform2D::identity();
  const Rect panel = start_light_panel(window);
  theme::fill_rounded(canvas, panel, 6.0f, theme::PANEL);
  // The strip along the top edge has only two colours: it is red from the start, even before the
  // first lamp lights.
  theme::fill_rounded(canvas, {panel.x, panel.y, panel.w, 4.0f}, 2.0f, lights.go() ? theme::GREEN : theme::RED);
  for (std::size_t i = 0; i < lights.lamps.size(); ++i) {
    const Float2 centre = lamp_centre(window, i);
    const Color color = lamp_color(lights.lamps[i]);
    // The halo goes down before the disc, which would otherwise be tinted by it. Dark lamps have
    // none.
    if (lights.lamps[i] != Lamp::Dark) draw_glow(canvas, centre, color);
    theme::fill_circle(canvas, centre, 22.0f, color);
  }
  canvas.restore();
}

template <class R>
void draw_toasts(Game& game, plenvas::Canvas<R>& canvas) {
  if (game.toasts.empty()) return;
  canvas.save();
  // toast_box gives fixed page coordinates, reaching x = 1260 at the right edge; the viewport maps
  // them to the real window.
  theme::Viewport::of_window({game.window_size[0], game.window_size[1]}).apply(canvas);
  // Without fonts the boxes are left out along with their texts, but the outer restore still runs.
  if (const auto fonts = rallox::fonts::ensure_loaded(game.fonts, canvas)) {
    const ShownToasts shown = shown_toasts(game.toasts);
    for (std::size_t i = 0; i < shown.count; ++i) {
      const Toast& toast = *shown.items[i];
      const Rect box = toast_box(i);
      // Each toast has its own save and restore, so its fading alpha does not carry over to the
      // next one.
      canvas.save();
      canvas.state().alpha = toast.alpha();
      theme::fill_rounded(canvas, box, 6.0f, theme::PANEL);
      theme::fill_rounded(canvas, {box.x, box.y, box.w, 4.0f}, 2.0f, theme::GREEN);
      // The text is fitted to 320 - 24 = 296, which keeps 12 free on either side of a centred
      // line.
      theme::fitted_text(canvas, *fonts, {box.x + box.w / 2.0f, box.y + 25.0f},
                         toast_text(toast.kind, game.language, game.texts), 16.0f, box.w - 24.0f,
                         plenvas::Align::Center, theme::TEXT);
      canvas.restore();
    }
  }
  canvas.restore();
}

// The order is the layering: toasts come last and so appear over every scene, menu pages included.
template <class R>
void render_frame(Game& game, plenvas::Canvas<R>& canvas) {
  draw_scene(game, canvas);
  draw_toasts(game, canvas);
}

// Instantiates the templates that other sources may call, once per canvas type. draw_scene is not
// listed because only render_frame uses it, which instantiates it along the way.
#define RALLOX_FRAME_DRAWING(Canvas)                       \
  template void render_frame(Game&, Canvas&);              \
  template void draw_start_lights(Canvas&, float, Float2); \
  template void draw_toasts(Game&, Canvas&);               \
  template void draw_online(Game&, Canvas&);
RALLOX_FRAME_DRAWING(GameCanvas)
RALLOX_FRAME_DRAWING(RecordingCanvas)
#undef RALLOX_FRAME_DRAWING

}  // namespace rallox::game::frame
