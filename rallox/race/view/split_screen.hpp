#pragma once

// The picture of a local race: one view per local seat, side by side or in quarters, each showing
// the race from its seat's car with that seat's heads-up display.
//
//   background gradient in the course's colour, over the whole canvas
//   for each seat with a race player: render_scene from its car, then draw_hud
//
// Everything is in window pixels at fixed pixel sizes: a larger window shows more, not larger.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "plenvas/canvas/canvas.hpp"
#include "plenvas/canvas/part.hpp"
#include "plenvas/geometry.hpp"

#include "look/font_pair.hpp"
#include "race/picture.hpp"
#include "race/view/camera.hpp"

namespace rallox::game::rendering {

inline constexpr std::size_t max_split_views = 4;

// The views of the seats in seat order, covering the window without gaps or borders.
struct SplitViews {
  std::array<Viewport, max_split_views> views{};
  std::size_t count = 0;

  std::span<const Viewport> list() const { return {views.data(), count}; }
};

// One view for no seat or one, two side by side, two quarters above a full-width half for three,
// four quarters for four or more.
SplitViews split_views(std::size_t seats, plenvas::Float2 window);

// The camera scale of a view: the update's zoom once it has set one, else the base zoom of the
// view's height (the same base the update eases from).
float view_zoom(float zoom, const Viewport& view);

// Worker threads that record the race pictures of a split-screen frame's views, one canvas part
// each, while the frame thread draws the first view and its display. The threads and the parts
// (with their storage) are kept from frame to frame; the threads start with the first frame that
// has more than one view and are joined when the recorders go.
class ViewRecorders {
 public:
  ViewRecorders() = default;
  ViewRecorders(const ViewRecorders&) = delete;
  ViewRecorders& operator=(const ViewRecorders&) = delete;
  ~ViewRecorders();

  // The part of view i (1 ≤ i < max_split_views).
  plenvas::CanvasPart& part(std::size_t i) { return parts_[i]; }

  // Runs record(i) on the workers for every view i from 1 to count − 1, while the caller runs
  // on_this_thread(); returns when all of them are done.
  template <class Record, class Here>
  void run(std::size_t count, Record&& record, Here&& on_this_thread) {
    const Job job{[](const void* f, std::size_t i) { (*static_cast<const Record*>(f))(i); }, &record, count};
    start(job);
    on_this_thread();
    wait();
  }

 private:
  struct Job {
    void (*call)(const void*, std::size_t) = nullptr;
    const void* record = nullptr;
    std::size_t count = 0;
  };
  void start(const Job& job);
  void wait();
  void work(std::size_t view);

  std::array<plenvas::CanvasPart, max_split_views> parts_{
      plenvas::CanvasPart{plenvas::PartBackend{}}, plenvas::CanvasPart{plenvas::PartBackend{}},
      plenvas::CanvasPart{plenvas::PartBackend{}}, plenvas::CanvasPart{plenvas::PartBackend{}}};
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Job job_;
  std::size_t round_ = 0;  // counts the jobs started
  std::size_t busy_ = 0;   // workers still on the current job
  bool stopping_ = false;
};

// Draws the race views and their displays; the first display loads the fonts into the cache, and
// without fonts the views go without displays. Without a race only the background is drawn; a
// seat without a race player is left out. With recorders, the race pictures of the views after
// the first are recorded on their threads and joined in view order: the frame is, command for
// command and vertex for vertex, the one drawn without them.
template <class R>
void render_all_players(plenvas::Canvas<R>& canvas, const RacePicture& picture, fonts::FontCache& fonts,
                        ViewRecorders* recorders = nullptr);

}  // namespace rallox::game::rendering
