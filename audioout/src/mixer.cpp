/*
 * Sums any number of sources into one float buffer and keeps the result within range by a limiter
 * or a plain clamp. Inputs hand over sources through a shared inbox, which render empties once at
 * its start and appends to its own active list. A source that ends goes to a shared graveyard
 * instead of being deleted in render; collect_garbage, called when sources are added and when the
 * mixer is destroyed, frees it later.
 */
#include "audioout/mixer.hpp"

#include "source_node.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace audioout {

std::uint16_t MixerInput::channels() const { return shared_->channels; }
std::uint32_t MixerInput::sample_rate() const { return shared_->sample_rate; }

// Passes a source through untouched when it already has the mixer's channel count and rate, and
// wraps it in a converter otherwise. A null source, or one with no channels or no rate, gives
// null, which add reports as false.
std::unique_ptr<Source> MixerInput::adapt(std::unique_ptr<Source> source) const {
  if (source == nullptr || source->channels() == 0 || source->sample_rate() == 0) {
    return nullptr;
  }
  if (source->channels() == channels() && source->sample_rate() == sample_rate()) {
    return source;
  }
  return boxed(convert(DynamicSource(std::move(source)), channels(), sample_rate()));
}

bool MixerInput::add(std::unique_ptr<Source> source) const {
  collect_garbage();
  std::unique_ptr<Source> adapted = adapt(std::move(source));
  if (adapted == nullptr) {
    return false;
  }
  push(std::move(adapted));
  return true;
}

void MixerInput::push(std::unique_ptr<Source> source) const {
  auto* node = new detail::SourceNode{std::move(source)};
  shared_->inbox.push(node);
}

void MixerInput::collect_garbage() const { detail::NodeStack::delete_list(shared_->graveyard.take_all()); }

Mixer::Mixer(std::uint16_t channels, std::uint32_t sample_rate, std::optional<Limiter> limiter)
    : shared_(std::make_shared<detail::MixerShared>(channels, sample_rate)),
      scratch_(block_frames * channels, 0.0f),
      limiter_(limiter) {
  if (channels == 0 || sample_rate == 0) {
    std::fputs("audioout::Mixer needs at least one channel and a sample rate\n", stderr);
    std::abort();
  }
  if (limiter_) {
    // The conditions are stated positively and then negated so that a NaN fails them too.
    if (!(limiter_->ceiling > 0.0f && limiter_->ceiling <= 1.0f && limiter_->release_seconds > 0.0f)) {
      std::fputs("audioout::Limiter needs a ceiling in (0, 1] and a positive release time\n", stderr);
      std::abort();
    }
    // The envelope's decay per frame: with a release of 0.1 s at 48000 Hz, it falls to 1/e, about
    // 37 percent, in 4800 frames.
    release_factor_ = std::exp(-1.0f / (limiter_->release_seconds * static_cast<float>(sample_rate)));
  }
}

Mixer::~Mixer() {
  detail::NodeStack::delete_list(active_);
  input().collect_garbage();
}

std::uint16_t Mixer::channels() const { return shared_->channels; }
std::uint32_t Mixer::sample_rate() const { return shared_->sample_rate; }

void Mixer::retire(detail::SourceNode* node) { shared_->graveyard.push(node); }

void Mixer::render(std::span<float> out) {
  if (detail::SourceNode* arrived = shared_->inbox.take_all()) {
    if (active_tail_ == nullptr) {
      active_ = arrived;
    } else {
      active_tail_->next = arrived;
    }
    // Walks only the arrivals, to count them and leave the tail on the last one for the next
    // append.
    for (detail::SourceNode* node = arrived; node != nullptr; node = node->next) {
      active_tail_ = node;
      ++active_count_;
    }
  }

  std::fill(out.begin(), out.end(), 0.0f);
  const std::size_t block_samples = scratch_.size();
  for (std::size_t start = 0; start < out.size(); start += block_samples) {
    // The last block may be shorter: with a scratch of 2048 samples, an output of 5000 is mixed as
    // 2048, 2048 and 904.
    const std::span<float> block = out.subspan(start, std::min(block_samples, out.size() - start));
    const std::span<float> scratch = std::span<float>(scratch_).first(block.size());
    detail::SourceNode* previous = nullptr;
    detail::SourceNode* node = active_;
    while (node != nullptr) {
      // Read before the node can be retired, since another thread may delete it once it is in the
      // graveyard.
      detail::SourceNode* next = node->next;
      const std::size_t written = node->source->read(scratch);
      for (std::size_t i = 0; i < written; ++i) {
        block[i] += scratch[i];
      }
      // A short read means the source has ended; what it did write is already mixed in. A source
      // that wants to stay must fill the whole span.
      if (written < scratch.size()) {
        if (previous == nullptr) {
          active_ = next;
        } else {
          previous->next = next;
        }
        // When the only node leaves, the tail becomes null, and the next arrivals then start a new
        // list.
        if (active_tail_ == node) {
          active_tail_ = previous;
        }
        --active_count_;
        retire(node);
      } else {
        previous = node;
      }
      node = next;
    }
  }

  if (limiter_) {
    limit(out);
    return;
  }
  for (float& sample : out) {
    // NaN is tested first because clamp would let it through.
    sample = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
  }
}

// The envelope rises with a frame's loudest channel at once and falls back exponentially; while
// it is above the ceiling, every channel of the frame is scaled by ceiling / envelope, which keeps
// the frame within the ceiling and the channels in proportion. The level the envelope reads is
// capped, so that a stray infinity does not silence the output for minutes.
void Mixer::limit(std::span<float> out) {
  constexpr float loudest_level = 16.0f;
  const std::size_t channels = shared_->channels;
  const float ceiling = limiter_->ceiling;
  for (std::size_t frame = 0; frame + channels <= out.size(); frame += channels) {
    const std::span<float> samples = out.subspan(frame, channels);
    float level = 0.0f;
    for (float& sample : samples) {
      if (std::isnan(sample)) sample = 0.0f;
      level = std::max(level, std::fabs(sample));
    }
    envelope_ = std::max(std::min(level, loudest_level), envelope_ * release_factor_);
    if (envelope_ <= ceiling) continue;
    const float gain = ceiling / envelope_;
    // The clamp matters when the envelope was capped: a sample of 32 with a ceiling of 0.8 gets a
    // gain of 0.8 / 16 = 0.05, giving 1.6, and is cut to 0.8.
    for (float& sample : samples) sample = std::clamp(sample * gain, -ceiling, ceiling);
  }
}

}  // namespace audioout
