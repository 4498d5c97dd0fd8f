#include "songloom/song/note.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace songloom::song {

Trajectory trajectory_from_curve(const std::vector<WavePoint>& points, float duration) {
  // Each segment's duration is taken from the time its point is due to the time the segments made
  // so far add up to, so that walking the segments reaches every point's time and the note's
  // duration without the rounding of one difference carrying into the next.
  std::vector<WavePoint> segments;
  float elapsed = 0.0f;
  const auto add = [&](float change, float time, Curve curve) {
    segments.push_back(WavePoint{change, time, curve});
    elapsed += time;
  };
  if (!points.empty()) {
    const WavePoint& first = points.front();
    const float first_time = first.x * duration;
    if (first.y != 0.0f) {
      add(first.y, 0.0f, Curve::linear());
    }
    if (first_time > 0.0f) {
      add(0.0f, first_time, Curve::ease());
    }
  }
  for (std::size_t i = 1; i < points.size(); ++i) {
    const WavePoint& from = points[i - 1];
    const WavePoint& to = points[i];
    add(to.y - from.y, to.x * duration - elapsed, from.curve);
  }
  const float covered = points.empty() ? 0.0f : points.back().x * duration;
  if (duration > covered || segments.empty()) {
    add(0.0f, duration - elapsed, Curve::ease());
  }
  const WavePoint last = segments.back();
  segments.pop_back();
  return Trajectory{std::move(segments), last};
}

namespace {

// The position of the point that ends a segment. trajectory_from_curve makes the segment's
// duration as (position * length) - `before`; of the floats next to `after` / length, the one that
// gives back exactly `duration` is taken, so that a written curve reads back to the same segments.
float position_of(float before, float duration, float after, float length) {
  const float position = after / length;
  const auto fits = [&](float x) { return x * length - before == duration; };
  if (!std::isfinite(position) || fits(position)) {
    return position;
  }
  float up = position;
  float down = position;
  for (int step = 0; step < 4; ++step) {
    up = std::nextafter(up, std::numeric_limits<float>::infinity());
    if (fits(up)) {
      return up;
    }
    down = std::nextafter(down, -std::numeric_limits<float>::infinity());
    if (fits(down)) {
      return down;
    }
  }
  return position;
}

}  // namespace

namespace {

float total_duration(const std::vector<WavePoint>& segments, const WavePoint& last_segment) {
  float total = 0.0f;
  for (const WavePoint& segment : segments) {
    total += segment.y;
  }
  total += last_segment.y;
  return total;
}

// The points at the start of every segment and at the end, for a trajectory of the given length.
std::vector<WavePoint> walk_points(const std::vector<WavePoint>& segments, const WavePoint& last_segment,
                                   float length) {
  const bool has_length = length > 0.0f;
  std::vector<WavePoint> points;
  points.reserve(segments.size() + 2);
  float elapsed = 0.0f;
  float offset = 0.0f;
  float before = 0.0f;
  float previous_duration = 0.0f;
  const auto walk = [&](const WavePoint& segment) {
    float x = 0.0f;
    if (has_length && !points.empty()) {
      x = position_of(before, previous_duration, elapsed, length);
    }
    points.push_back(WavePoint{x, offset, segment.curve});
    before = elapsed;
    previous_duration = segment.y;
    elapsed += segment.y;
    offset += segment.x;
  };
  for (const WavePoint& segment : segments) {
    walk(segment);
  }
  walk(last_segment);
  // The walk ends at the duration; writing 1 keeps an infinite duration from giving NaN here.
  points.push_back(WavePoint{has_length ? 1.0f : 0.0f, offset, Curve::linear()});
  // A second point at 0 means the first segment was a jump at the start, which the first point's
  // offset already says.
  if (points.size() >= 2 && points[1].x == 0.0f) {
    points.erase(points.begin());
  }
  return points;
}

}  // namespace

float Note::duration() const {
  // Summed in the order the trajectory runs, the same order pitch_curve walks it, so that the
  // walk ends exactly at the duration.
  return total_duration(segments, last_segment);
}

std::vector<WavePoint> Note::pitch_curve() const {
  if (segments.empty() && last_segment.x == 0.0f) {
    return {};
  }
  const float length = duration();
  std::vector<WavePoint> points = walk_points(segments, last_segment, length);
  // A segment read from arbitrary points may end at a time that no point of this length gives
  // back exactly, and in a note without length every point sits at 0, where leading points can
  // fold into one. Settle on points that read back to themselves, so that a written note reads
  // back and writes the same text again.
  for (int round = 0; round < 4; ++round) {
    const Trajectory again = trajectory_from_curve(points, length);
    if (total_duration(again.segments, again.last_segment) != length) {
      break;
    }
    if (again.segments.empty() && again.last_segment.x == 0.0f) {
      // The points hold the pitch throughout and read back as a note without movement.
      return {};
    }
    std::vector<WavePoint> settled = walk_points(again.segments, again.last_segment, length);
    if (settled == points) {
      break;
    }
    points = std::move(settled);
  }
  return points;
}

void Note::set_pitch_curve(const std::vector<WavePoint>& points) {
  Trajectory trajectory = trajectory_from_curve(points, duration());
  segments = std::move(trajectory.segments);
  last_segment = trajectory.last_segment;
}

Note note_with_options(std::string sound, float start, float pitch, float duration, NoteOptions options) {
  Note note;
  note.sound = std::move(sound);
  note.start = start;
  note.pitch = pitch;
  note.last_segment = WavePoint{0.0f, duration, Curve::ease()};
  note.volume_curve = std::move(options.volume_curve);
  note.text = std::move(options.text);
  note.arpeggio = std::move(options.arpeggio);
  note.volume = options.volume;
  note.pitch_repeat = options.pitch_repeat;
  note.volume_repeat = options.volume_repeat;
  note.text_marked = options.text_marked;
  note.set_pitch_curve(options.pitch_curve);
  return note;
}

NoteOptions options_of(const Note& note) {
  NoteOptions options;
  options.pitch_curve = note.pitch_curve();
  options.volume_curve = note.volume_curve;
  options.text = note.text;
  options.arpeggio = note.arpeggio;
  options.volume = note.volume;
  options.pitch_repeat = note.pitch_repeat;
  options.volume_repeat = note.volume_repeat;
  options.text_marked = note.text_marked;
  return options;
}

Note Note::apply_override(const std::optional<NoteOverride>& change) const {
  if (!change) {
    return *this;
  }
  Note placed = *this;
  const float length = change->duration ? *change->duration : duration();
  std::optional<Trajectory> trajectory;
  if (change->pitch_curve) {
    trajectory = trajectory_from_curve(*change->pitch_curve, length);
  } else if (change->glide) {
    const float glide = *change->glide;
    std::vector<WavePoint> points;
    if (glide != 0.0f) {
      points = {WavePoint{0.0f, 0.0f, Curve::ease()}, WavePoint{1.0f, glide, Curve::linear()}};
    }
    trajectory = trajectory_from_curve(points, length);
  } else if (change->duration) {
    trajectory = trajectory_from_curve(pitch_curve(), length);
  }
  if (trajectory) {
    placed.segments = std::move(trajectory->segments);
    placed.last_segment = trajectory->last_segment;
  }
  if (change->pitch) {
    placed.pitch = *change->pitch;
  }
  if (change->start) {
    placed.start = *change->start;
  }
  if (change->volume) {
    placed.volume = *change->volume;
  }
  if (change->text) {
    placed.text = *change->text;
  }
  return placed;
}

}  // namespace songloom::song
