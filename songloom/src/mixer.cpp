/*
 * Mixes looping stereo layers and one-shot stingers into a single stream of interleaved samples,
 * left before right. Each frame, MasterMix::next pulls from its layers, adds stingers, applies the
 * master volume and soft clipping, then hands out the two samples over two calls. Volumes, meters
 * and the playing position cross between the mix and its controllers through relaxed atomics in
 * SharedMix. Stingers and follow-up mixes arrive as linked nodes through a mailbox, and the mix
 * passes spent nodes to a Graveyard, whose collect deletes them later.
 */
#include "songloom/mixer.hpp"

#include "basis/saturate.hpp"

#include <chrono>
#include <cmath>

namespace songloom {

namespace {

// Floats cross threads as their raw 32-bit pattern, since the atomics hold integers; from_bits is
// the exact inverse.
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }
float from_bits(std::uint32_t value) { return std::bit_cast<float>(value); }

// Turns a frame number into an index of interleaved samples and saturates instead of wrapping.
// Frame 2^63 would otherwise double to 0 and start at the beginning; here it becomes UINT64_MAX,
// which place then treats as past the end.
std::uint64_t twice(std::uint64_t frame) { return frame > UINT64_MAX / 2 ? UINT64_MAX : frame * 2; }

// A NaN operand leaves the peak as it was.
float peak_of(float peak, float value) {
  const float magnitude = std::fabs(value);
  return magnitude > peak ? magnitude : peak;
}

}  // namespace

// Leaves quiet samples alone and bends only what lies above the knee, so the output magnitude does
// not pass 1. NaN comes back unchanged.
float soft_clip(float x) {
  constexpr float knee = soft_clip_knee;
  const float width = 1.0f - knee;
  const float magnitude = std::fabs(x);
  if (std::isnan(x) || magnitude <= knee) {
    return x;
  }
  // The tanh term has slope 1 at the knee, so the curve joins the straight part without a corner,
  // and its limit is knee + width = 1. With a knee of 0.5, for example, an input of 1.0 gives 0.5
  // + 0.5 * tanh(1), about 0.88.
  const float shaped = knee + width * std::tanh((magnitude - knee) / width);
  return std::signbit(x) ? -shaped : shaped;
}

// ---------------------------------------------------------------------------------------------

MixerLayer::MixerLayer(std::vector<float> samples, bool looping, std::uint64_t loop_start_frame,
                       std::uint64_t start_frame)
    : MixerLayer(std::make_shared<const std::vector<float>>(std::move(samples)), looping, loop_start_frame,
                 start_frame) {}

// A null buffer is replaced by an empty one, so data_ and length_ can read through samples_
// unconditionally. Both depend on samples_ being initialised first, and members follow their
// declaration order.
MixerLayer::MixerLayer(std::shared_ptr<const std::vector<float>> samples, bool looping, std::uint64_t loop_start_frame,
                       std::uint64_t start_frame)
    : samples_(samples ? std::move(samples) : std::make_shared<const std::vector<float>>()),
      data_(samples_->data()),
      length_(samples_->size()) {
  // loop_start_ is kept within the buffer so that it can serve as an index; the unclamped value
  // lets place tell whether the loop begins inside the buffer at all.
  if (looping) {
    loop_start_unclamped_ = twice(loop_start_frame);
    loop_start_ = std::min<std::uint64_t>(loop_start_unclamped_, length_);
  }
  place(start_frame);
}

// Moves the cursor to an absolute frame, as if the layer had been playing, and looping, since
// frame 0. With 10 samples and a loop from frame 2 (index 4), frame 6 gives cursor 12, which wraps
// to 4 + (12 - 10) % 6 = 6, that is frame 3. Without a usable loop the cursor stops at length and
// the layer is silent.
void MixerLayer::place(std::uint64_t frame) {
  const std::uint64_t length = length_;
  std::uint64_t cursor = twice(frame);
  // The last condition also keeps the divisor below from being zero, as a loop start clamped to
  // length would leave a loop of no samples.
  if (loop_start_ && cursor >= length && loop_start_unclamped_ < length) {
    cursor = *loop_start_ + (cursor - length) % (length - *loop_start_);
  }
  cursor_ = std::min(cursor, length);
}

std::pair<float, float> MixerLayer::read_frame() {
  const std::uint64_t length = length_;
  // A frame needs two samples, so an odd last sample is never played: with 5 samples, cursor 4
  // already counts as the end. The loop is taken only if it holds a whole frame, otherwise the
  // layer yields silence.
  if (cursor_ + 1 >= length) {
    if (!loop_start_ || *loop_start_ + 1 >= length) {
      return {0.0f, 0.0f};
    }
    cursor_ = *loop_start_;
  }
  const std::pair<float, float> frame{data_[cursor_], data_[cursor_ + 1]};
  cursor_ += 2;
  return frame;
}

// Must mirror the end test in read_frame: true exactly when the next read would return silence for
// want of data. A layer whose loop holds a whole frame is never exhausted.
bool MixerLayer::exhausted() const {
  const std::uint64_t length = length_;
  if (cursor_ + 1 < length) {
    return false;
  }
  return !(loop_start_ && *loop_start_ + 1 < length);
}

// ---------------------------------------------------------------------------------------------

Levels Meter::load() const {
  return Levels{from_bits(peak.load(std::memory_order_relaxed)), from_bits(rms.load(std::memory_order_relaxed))};
}

// The two stores are separate, so a concurrent reader may pair the peak of one block with the rms
// of another. Each value on its own is whole.
void Meter::store(Levels levels) {
  peak.store(bits(levels.peak), std::memory_order_relaxed);
  rms.store(bits(levels.rms), std::memory_order_relaxed);
}

std::shared_ptr<SharedMix> SharedMix::make(const std::vector<float>& start_volumes, float master_volume) {
  return std::make_shared<SharedMix>(start_volumes, master_volume);
}

// The number of layers is fixed here by start_volumes, and the arrays are never resized, which
// lets other threads index them without a lock.
SharedMix::SharedMix(const std::vector<float>& start_volumes, float master_volume)
    : layer_count_(start_volumes.size()),
      layer_volumes_(std::make_unique<std::atomic<std::uint32_t>[]>(start_volumes.size())),
      meters_(std::make_unique<Meter[]>(start_volumes.size())),
      master_volume_(bits(master_volume)) {
  for (std::size_t i = 0; i < layer_count_; ++i) {
    layer_volumes_[i].store(bits(start_volumes[i]), std::memory_order_relaxed);
  }
}

// An index out of range reads as unity gain, so a mix with more layers than this object knows
// plays the extra ones at full level. The setter ignores such an index.
float SharedMix::layer_volume(std::size_t layer) const {
  return layer < layer_count_ ? from_bits(layer_volumes_[layer].load(std::memory_order_relaxed)) : 1.0f;
}

void SharedMix::set_layer_volume(std::size_t layer, float value) {
  if (layer < layer_count_) {
    layer_volumes_[layer].store(bits(value), std::memory_order_relaxed);
  }
}

Levels SharedMix::layer_levels(std::size_t layer) const {
  return layer < layer_count_ ? meters_[layer].load() : Levels{};
}

Levels SharedMix::master_levels() const { return master_levels_.load(); }

float SharedMix::master_volume() const { return from_bits(master_volume_.load(std::memory_order_relaxed)); }

void SharedMix::set_master_volume(float value) { master_volume_.store(bits(value), std::memory_order_relaxed); }

std::uint64_t SharedMix::position_frames() const { return position_frames_.load(std::memory_order_relaxed); }

// Goes through double seconds, and duration_cast cuts any remainder toward zero.
audioout::Duration SharedMix::position() const {
  const double seconds = static_cast<double>(position_frames()) / static_cast<double>(mix_sample_rate);
  return std::chrono::duration_cast<audioout::Duration>(std::chrono::duration<double>(seconds));
}

bool SharedMix::expects_follower() const { return expects_follower_.load(std::memory_order_relaxed); }

// While the flag is set, MasterMix keeps producing frames even after its layers run out, so it
// must be cleared for the stream to end.
void SharedMix::set_expects_follower(bool flag) { expects_follower_.store(flag, std::memory_order_relaxed); }

void SharedMix::publish_layer(std::size_t layer, Levels levels) {
  if (layer < layer_count_) {
    meters_[layer].store(levels);
  }
}

void SharedMix::publish_master(Levels levels) { master_levels_.store(levels); }

void SharedMix::store_position(std::uint64_t frame) { position_frames_.store(frame, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------------

std::size_t Graveyard::collect() { return stack_.delete_list(stack_.take_all()); }

// The unique_ptr owns the node until it is filled; release then passes ownership to the inbox as a
// raw pointer.
void StingerSender::send(PendingStinger stinger) const {
  auto node = std::make_unique<detail::StingerNode>();
  node->samples = std::move(stinger.samples);
  node->start_frame = stinger.start_frame;
  box_->inbox.push(node.release());
}

// Both ends share one box, which stays alive as long as either end does. The graveyard travels in
// the box so that the receiving side can retire nodes without a separate handle.
std::pair<StingerSender, StingerReceiver> stinger_channel(std::shared_ptr<Graveyard> graveyard) {
  auto box = std::make_shared<detail::Mailbox<detail::StingerNode>>();
  box->graveyard = std::move(graveyard);
  return {StingerSender(box), StingerReceiver(box)};
}

detail::FollowerNode::FollowerNode(std::unique_ptr<MasterMix> follower) : mix(std::move(follower)) {}
// Destroying the unique_ptr member needs the complete MasterMix type, so the destructor is defined
// here.
detail::FollowerNode::~FollowerNode() = default;

void FollowerSender::send(MasterMix follower) const {
  box_->inbox.push(new detail::FollowerNode(std::make_unique<MasterMix>(std::move(follower))));
}

// The source's list must be nulled, or both destructors would delete the same nodes.
FollowerReceiver::FollowerReceiver(FollowerReceiver&& other) noexcept
    : box_(std::move(other.box_)), taken_(std::exchange(other.taken_, nullptr)) {}

// Swapping frees nothing here: the nodes this receiver held go to other and are deleted with it.
FollowerReceiver& FollowerReceiver::operator=(FollowerReceiver&& other) noexcept {
  std::swap(box_, other.box_);
  std::swap(taken_, other.taken_);
  return *this;
}

// Deletes nodes that were taken from the inbox but never handed out. The successor is read before
// the node is deleted.
FollowerReceiver::~FollowerReceiver() {
  while (taken_ != nullptr) {
    delete std::exchange(taken_, taken_->next_in_list);
  }
}

// Hands out one node per call, detached from the list and owned by the caller, or null when none
// is waiting. The rest of a batch stays in taken_ for later calls.
detail::FollowerNode* FollowerReceiver::try_receive() {
  if (taken_ == nullptr) {
    taken_ = box_->inbox.take_all();
    if (taken_ == nullptr) {
      return nullptr;
    }
  } else if (!box_->inbox.empty()) {
    // New arrivals go behind the nodes already held, so those taken earlier are still handed out
    // first.
    detail::FollowerNode* tail = taken_;
    while (tail->next_in_list != nullptr) {
      tail = tail->next_in_list;
    }
    tail->next_in_list = box_->inbox.take_all();
  }
  detail::FollowerNode* node = taken_;
  taken_ = node->next_in_list;
  node->next_in_list = nullptr;
  return node;
}

std::pair<FollowerSender, FollowerReceiver> follower_channel(std::shared_ptr<Graveyard> graveyard) {
  auto box = std::make_shared<detail::Mailbox<detail::FollowerNode>>();
  box->graveyard = std::move(graveyard);
  return {FollowerSender(box), FollowerReceiver(box)};
}

// ---------------------------------------------------------------------------------------------

MasterMix::MasterMix(std::vector<MixerLayer> layers, std::shared_ptr<SharedMix> shared, std::uint64_t start_frame,
                     std::optional<LoopJump> loop_jump, std::optional<std::uint64_t> handoff_frame,
                     StingerReceiver stinger_rx, FollowerReceiver follower_rx)
    : layers_(std::move(layers)),
      shared_(std::move(shared)),
      volumes_(layers_.size()),
      accumulators_(layers_.size()),
      stinger_rx_(std::move(stinger_rx)),
      follower_rx_(std::move(follower_rx)),
      loop_jump_(loop_jump),
      handoff_frame_(handoff_frame),
      position_(start_frame) {
  shared_->store_position(start_frame);
  // Volumes begin at their targets, so a new mix does not fade in through the glide in next.
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    volumes_[i] = shared_->layer_volume(i);
  }
}

MasterMix::MasterMix(MasterMix&& other) noexcept
    : layers_(std::move(other.layers_)),
      shared_(std::move(other.shared_)),
      volumes_(std::move(other.volumes_)),
      accumulators_(std::move(other.accumulators_)),
      stinger_rx_(std::move(other.stinger_rx_)),
      stingers_(std::exchange(other.stingers_, nullptr)),
      follower_rx_(std::move(other.follower_rx_)),
      loop_jump_(other.loop_jump_),
      handoff_frame_(other.handoff_frame_),
      pending_right_(other.pending_right_),
      position_(other.position_),
      meter_frames_(other.meter_frames_),
      master_peak_(other.master_peak_),
      master_sum_sq_(other.master_sum_sq_) {}

// The old state ends up in the local and is destroyed on return. The handoff uses swap directly
// instead, because there nothing may be freed.
MasterMix& MasterMix::operator=(MasterMix&& other) noexcept {
  MasterMix taken(std::move(other));
  swap(taken);
  return *this;
}

MasterMix::~MasterMix() { free_stingers(); }

void MasterMix::free_stingers() {
  while (stingers_ != nullptr) {
    delete std::exchange(stingers_, stingers_->next_in_list);
  }
}

// Every data member has to be listed here and in the move constructor. One left out would stay
// behind at a handoff and mix the state of two pieces.
void MasterMix::swap(MasterMix& other) noexcept {
  using std::swap;
  swap(layers_, other.layers_);
  swap(shared_, other.shared_);
  swap(volumes_, other.volumes_);
  swap(accumulators_, other.accumulators_);
  swap(stinger_rx_, other.stinger_rx_);
  swap(stingers_, other.stingers_);
  swap(follower_rx_, other.follower_rx_);
  swap(loop_jump_, other.loop_jump_);
  swap(handoff_frame_, other.handoff_frame_);
  swap(pending_right_, other.pending_right_);
  swap(position_, other.position_);
  swap(meter_frames_, other.meter_frames_);
  swap(master_peak_, other.master_peak_);
  swap(master_sum_sq_, other.master_sum_sq_);
}

// Counts stingers still waiting out their delay as well as those sounding.
std::size_t MasterMix::active_stingers() const {
  std::size_t count = 0;
  for (const detail::StingerNode* node = stingers_; node != nullptr; node = node->next_in_list) {
    ++count;
  }
  return count;
}

// True when the stream goes on.
bool MasterMix::start_frame_checks() {
  // A jump at frame 1000 to frame 200 plays 999 and then 200; frame 1000 itself is not rendered. A
  // mix with a loop jump always goes on from here and never reaches the handoff below.
  if (loop_jump_) {
    if (position_ >= loop_jump_->at_frame) {
      for (MixerLayer& layer : layers_) {
        layer.place(loop_jump_->target_frame);
      }
      position_ = loop_jump_->target_frame;
    }
    return true;
  }
  // If the follower has not arrived by the handoff frame, the test is repeated on each later frame
  // until it does.
  if (handoff_frame_ && position_ >= *handoff_frame_ && follower_rx_) {
    if (detail::FollowerNode* node = follower_rx_->try_receive()) {
      // The old mix leaves in the node that brought the follower, so that neither is freed here.
      Graveyard& graveyard = follower_rx_->graveyard();
      // After this line the object holds the follower's state, including the follower's own
      // receiver, so the graveyard reference has to be fetched beforehand.
      swap(*node->mix);
      graveyard.retire(node);
      // Runs the checks again because the follower may have a loop jump or handoff due on its very
      // first frame.
      return start_frame_checks();
    }
  }
  if (shared_->expects_follower()) {
    return true;
  }
  // An exhausted mix keeps running, silent, up to its handoff frame so that the follower enters on
  // time.
  const bool handoff_ahead = handoff_frame_ && position_ < *handoff_frame_;
  if (handoff_ahead) {
    return true;
  }
  for (const MixerLayer& layer : layers_) {
    if (!layer.exhausted()) {
      return true;
    }
  }
  return false;
}

// Moves new stingers into the active list and turns their absolute start frame into a countdown.
// At position 100, a start of 150 waits 50 frames, while a start of 80 is already past and plays
// at once from its first sample. Later jumps or seeks do not alter the countdown.
void MasterMix::receive_stingers() {
  if (!stinger_rx_) {
    return;
  }
  detail::StingerNode* arrived = stinger_rx_->take_all();
  if (arrived == nullptr) {
    return;
  }
  for (detail::StingerNode* node = arrived; node != nullptr; node = node->next_in_list) {
    node->delay = node->start_frame > position_ ? node->start_frame - position_ : 0;
    node->cursor = 0;
  }
  // Following the address of each link lets the append treat an empty list like a filled one.
  detail::StingerNode** tail = &stingers_;
  while (*tail != nullptr) {
    tail = &(*tail)->next_in_list;
  }
  *tail = arrived;
}

// Adds one frame of each due stinger, and unlinks and retires those that have run out. stinger_rx_
// can be dereferenced because nodes enter the list only through it.
void MasterMix::mix_stingers(float& left, float& right) {
  detail::StingerNode** link = &stingers_;
  while (*link != nullptr) {
    detail::StingerNode* node = *link;
    if (node->delay > 0) {
      --node->delay;
    } else if (node->cursor + 1 < node->samples.size()) {
      left += node->samples[node->cursor];
      right += node->samples[node->cursor + 1];
      node->cursor += 2;
    } else {
      *link = node->next_in_list;
      node->next_in_list = nullptr;
      stinger_rx_->graveyard().retire(node);
      // link is not advanced after a removal, as it already points at the successor.
      continue;
    }
    link = &node->next_in_list;
  }
}

// Publishes peak and rms for the finished block, then clears the sums. Each frame adds two
// squares, hence the factor 2: 100 frames of constant 0.5 sum to 50, and sqrt(50 / 200) is 0.5.
// meter_frames_ must not be zero here.
void MasterMix::publish_meters() {
  const float samples_in_block = static_cast<float>(meter_frames_ * 2);
  const std::size_t count = std::min(accumulators_.size(), shared_->layer_count());
  for (std::size_t k = 0; k < count; ++k) {
    Accumulator& accumulator = accumulators_[k];
    shared_->publish_layer(k, Levels{accumulator.peak, std::sqrt(accumulator.sum_sq / samples_in_block)});
    accumulator = Accumulator{};
  }
  shared_->publish_master(Levels{master_peak_, std::sqrt(master_sum_sq_ / samples_in_block)});
  meter_frames_ = 0;
  master_peak_ = 0.0f;
  master_sum_sq_ = 0.0f;
}

// Renders a whole frame on one call and returns its left sample, then serves the stored right one
// on the next. The end of the stream is therefore reported only between frames.
std::optional<float> MasterMix::next() {
  if (pending_right_) {
    const float right = *pending_right_;
    pending_right_.reset();
    return right;
  }
  if (!start_frame_checks()) {
    return std::nullopt;
  }

  float left = 0.0f;
  float right = 0.0f;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const float target = shared_->layer_volume(i);
    float& volume = volumes_[i];
    // Each frame closes a fixed fraction of the gap, so a volume change does not click. With a
    // glide of 0.01, going from 0 to 1 gives 0.01, then 0.0199, and so on.
    volume = volume + (target - volume) * volume_glide;
    const auto [frame_left, frame_right] = layers_[i].read_frame();
    const float l = volume * frame_left;
    const float r = volume * frame_right;
    left += l;
    right += r;
    Accumulator& accumulator = accumulators_[i];
    accumulator.peak = peak_of(peak_of(accumulator.peak, l), r);
    accumulator.sum_sq += l * l + r * r;
  }

  // Must come before position_ advances, as delays are counted from the frame being mixed.
  // Stingers join after the layer meters, so they show only in the master levels.
  receive_stingers();
  mix_stingers(left, right);

  const float master = shared_->master_volume();
  const float out_left = soft_clip(left * master);
  const float out_right = soft_clip(right * master);
  master_peak_ = peak_of(peak_of(master_peak_, out_left), out_right);
  master_sum_sq_ += out_left * out_left + out_right * out_right;

  // From here position_ names the next frame to render.
  position_ += 1;
  shared_->store_position(position_);

  meter_frames_ += 1;
  if (meter_frames_ == meter_block_frames) {
    publish_meters();
  }

  pending_right_ = out_right;
  return out_left;
}

// Moves all layers and the position together, leaving volumes, stingers and meter sums as they
// are.
bool MasterMix::try_seek(audioout::Duration position) {
  const std::int64_t nanoseconds = position.count();
  // Whole seconds and the remainder are converted apart, which keeps nanosecond detail that a
  // large count would lose in a double.
  const double seconds =
      static_cast<double>(nanoseconds / 1'000'000'000) + static_cast<double>(nanoseconds % 1'000'000'000) / 1e9;
  const auto frame = basis::saturating_cast<std::uint64_t>(seconds * static_cast<double>(mix_sample_rate));
  for (MixerLayer& layer : layers_) {
    layer.place(frame);
  }
  position_ = frame;
  shared_->store_position(frame);
  // Without this, the right sample of the old position would come out first after the seek.
  pending_right_.reset();
  return true;
}

}  // namespace songloom
