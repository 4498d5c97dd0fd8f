/*
 * Divides the window among the local players and draws a race picture and a display for each. With
 * recorders and at least two views, the pictures are recorded in parallel, each into its own
 * canvas part, and then appended in view order; otherwise all is drawn in turn on the calling
 * thread. The worker threads sleep between rounds and share one job, guarded by a mutex.
 */
#include "race/view/split_screen.hpp"

#include <algorithm>
#include <vector>

#include "plenvas/paint.hpp"
#include "plenvas/path/path.hpp"

#include "look/canvas.hpp"
#include "look/colors.hpp"
#include "look/draw.hpp"
#include "look/fonts.hpp"
#include "race/camera_zoom.hpp"
#include "race/hud.hpp"
#include "race/queries.hpp"
#include "race/view/scene.hpp"

namespace rallox::game::rendering {

namespace {

// Each view as shares of the window: x, y, width, height.
using Shares = std::array<float, 4>;

// Row n - 1 is the layout for n views; its unused entries stay zero. In a window of 1280 by 720,
// the third of three views starts at (0, 360) and is 1280 by 360.
constexpr std::array<std::array<Shares, max_split_views>, max_split_views> split_shares{{
    {{{0.0f, 0.0f, 1.0f, 1.0f}}},
    {{{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}},
    {{{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 1.0f, 0.5f}}},
    {{{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}}},
}};

// From the course's ground colour darkened to a quarter at the top to the colour itself at the
// bottom: what shows where the race picture leaves the canvas uncovered.
template <class R>
void draw_background(plenvas::Canvas<R>& canvas, const rallox_logic::Track& course) {
  const float width = static_cast<float>(canvas.width());
  const float height = static_cast<float>(canvas.height());
  const Rgb ground = course.ground_colors[0];
  plenvas::Path2 path;
  path.move_to({0.0f, 0.0f});
  path.line_to({0.0f, height});
  path.line_to({width, height});
  path.line_to({width, 0.0f});
  path.close();
  fill_painted(canvas, path,
               plenvas::Paint::linear_gradient({0.0f, 0.0f}, {0.0f, height}, shaded(ground, 0.25f), rgba(ground)));
}

}  // namespace

// Clamping comes before the table lookup: zero seats still give one full view, and count - 1
// cannot wrap around.
SplitViews split_views(std::size_t seats, plenvas::Float2 window) {
  const std::size_t count = std::clamp<std::size_t>(seats, 1, max_split_views);
  SplitViews split;
  split.count = count;
  for (std::size_t i = 0; i < count; ++i) {
    const Shares& s = split_shares[count - 1][i];
    split.views[i] = {s[0] * window[0], s[1] * window[1], s[2] * window[0], s[3] * window[1]};
  }
  return split;
}

// A zoom that is zero, negative or NaN gives way to one based on the view's height.
float view_zoom(float zoom, const Viewport& view) { return zoom > 0.0f ? zoom : zoom_base(view.h); }

// The flag is set under the lock so that a worker about to sleep cannot miss the wake-up. A worker
// still recording finishes its job before it sees the flag, and join waits for that.
ViewRecorders::~ViewRecorders() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

// The threads are created on the first round and kept for later ones, one for each view but view
// 0. Each round must be waited for before the next start, since job_ and busy_ are overwritten,
// and what the job points to must live until then.
void ViewRecorders::start(const Job& job) {
  if (threads_.empty()) {
    for (std::size_t view = 1; view < max_split_views; ++view) threads_.emplace_back([this, view] { work(view); });
  }
  {
    const std::lock_guard lock(mutex_);
    job_ = job;
    ++round_;
    busy_ = threads_.size();
  }
  wake_.notify_all();
}

void ViewRecorders::wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
}

// Comparing round numbers lets a worker ignore spurious wake-ups and run a round's job once. The
// job is copied out so that recording happens without the lock.
void ViewRecorders::work(std::size_t view) {
  std::size_t seen = 0;
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      job = job_;
    }
    // A worker whose view is not in use skips the call but still counts down, because busy_ starts
    // at the number of threads.
    if (view < job.count) job.call(job.record, view);
    bool last = false;
    {
      const std::lock_guard lock(mutex_);
      last = --busy_ == 0;
    }
    if (last) done_.notify_one();
  }
}

template <class R>
void render_all_players(plenvas::Canvas<R>& canvas, const RacePicture& picture, fonts::FontCache& font_cache,
                        ViewRecorders* recorders) {
  const LocalRace& local = picture.race;
  draw_background(canvas, local.track);
  if (!local.state) return;

  const std::size_t seats = picture.seats;
  const SplitViews split = split_views(seats, {picture.window[0], picture.window[1]});
  const rallox_logic::RaceState& race = *local.state;
  const std::span<const rallox_logic::Bullet> bullets =
      race.weapons ? std::span<const rallox_logic::Bullet>(race.weapons->bullets)
                   : std::span<const rallox_logic::Bullet>();
  const SceneView scene{local.track,  race.players,   local.tire_marks, bullets, local.ghost ? &*local.ghost : nullptr,
                        picture.time, picture.weather};
  const std::vector<std::size_t> standings = race_standings(local);
  // Zero seats draw nothing, although the layout has one view. Four seats with two players fill
  // two quarters of the window and leave the background in the others.
  const std::size_t views = std::min({split.count, seats, race.players.size()});
  const auto draw_scene = [&](auto& target, std::size_t i) {
    const Viewport& view = split.views[i];
    render_scene(target, scene, i, view, view_zoom(local.zoom, view), {local.shake_offset[0], local.shake_offset[1]});
  };
  const auto draw_display = [&](std::size_t i) {
    // Without fonts the view keeps its race picture and goes without its display.
    const auto fonts = fonts::ensure_loaded(font_cache, canvas);
    if (fonts) hud::draw_hud(canvas, picture, {*fonts, standings}, i, split.views[i]);
  };

  if (recorders == nullptr || views < 2) {
    for (std::size_t i = 0; i < views; ++i) {
      draw_scene(canvas, i);
      draw_display(i);
    }
    return;
  }
  // Every view restores the canvas's state, so each part starts where the canvas will stand when
  // it is appended. The displays draw text, which only the frame's canvas can.
  for (std::size_t i = 1; i < views; ++i) canvas.start_part(recorders->part(i));
  // Each recorder writes only to its own part and reads the shared scene, while view 0 goes
  // straight into the canvas.
  recorders->run(
      views, [&](std::size_t i) { draw_scene(recorders->part(i), i); },
      [&] {
        draw_scene(canvas, 0);
        draw_display(0);
      });
  // Appending by index gives the same drawing order as the sequential loop, whichever recorder
  // finished first.
  for (std::size_t i = 1; i < views; ++i) {
    canvas.append_part(recorders->part(i));
    draw_display(i);
  }
}

template void render_all_players(GameCanvas&, const RacePicture&, fonts::FontCache&, ViewRecorders*);
template void render_all_players(RecordingCanvas&, const RacePicture&, fonts::FontCache&, ViewRecorders*);

}  // namespace rallox::game::rendering
