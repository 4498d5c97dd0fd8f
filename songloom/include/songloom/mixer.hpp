#pragma once

// The song mix: rendered stereo layers played together on the audio output thread, with
// per-layer gains that glide to targets set from the game thread, one-shot stingers, a master
// gain with a soft clip, meters, and the hand-over to a follower mix at a fixed frame.
//
// The audio thread never allocates, frees or blocks here. Stingers and followers arrive as
// nodes allocated by the sender; what the audio thread is done with (finished stingers, a mix
// replaced by its follower) goes into a `Graveyard` that the game thread empties.

#include "audioout/source.hpp"

#include "basis/node_stack.hpp"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace songloom {

inline constexpr std::uint32_t mix_sample_rate = 44'100;
inline constexpr std::uint64_t meter_block_frames = 1'024;
inline constexpr float volume_glide = 0.005f;

inline constexpr float soft_clip_knee = 0.8f;

// Identity up to the knee at 0.8, then a tanh shoulder that approaches ±1 and never passes it.
float soft_clip(float x);

class MixerLayer {
 public:
  MixerLayer(std::vector<float> samples, bool looping, std::uint64_t loop_start_frame, std::uint64_t start_frame);
  // Shares a rendered buffer with others (a song that follows itself plays the same render again).
  MixerLayer(std::shared_ptr<const std::vector<float>> samples, bool looping, std::uint64_t loop_start_frame,
             std::uint64_t start_frame);

  // Moves the read position to the frame: wrapped into the loop when the layer loops and the
  // frame lies past the end, else clamped to the end.
  void place(std::uint64_t frame);
  // The next stereo frame, wrapping into the loop; silence once exhausted.
  std::pair<float, float> read_frame();
  bool exhausted() const;

  const std::optional<std::uint64_t>& loop_start() const { return loop_start_; }
  const std::vector<float>& samples() const { return *samples_; }
  std::uint64_t cursor() const { return cursor_; }

 private:
  std::optional<std::uint64_t> loop_start_;
  std::shared_ptr<const std::vector<float>> samples_;  // never null
  const float* data_ = nullptr;
  std::uint64_t length_ = 0;
  std::uint64_t cursor_ = 0;
  // 2 × the loop start frame before clamping: a loop that starts at or past the end never wraps.
  std::uint64_t loop_start_unclamped_ = 0;
};

struct Levels {
  float peak = 0.0f;
  float rms = 0.0f;
};

struct Meter {
  std::atomic<std::uint32_t> peak{0};
  std::atomic<std::uint32_t> rms{0};

  Levels load() const;
  void store(Levels levels);
};

// The atomics that the game thread and the audio thread share for one mix. Every access is a
// plain relaxed load or store of a whole value.
class SharedMix {
 public:
  static std::shared_ptr<SharedMix> make(const std::vector<float>& start_volumes, float master_volume);

  explicit SharedMix(const std::vector<float>& start_volumes, float master_volume);

  std::size_t layer_count() const { return layer_count_; }
  float layer_volume(std::size_t layer) const;
  void set_layer_volume(std::size_t layer, float value);
  Levels layer_levels(std::size_t layer) const;
  Levels master_levels() const;
  float master_volume() const;
  void set_master_volume(float value);
  std::uint64_t position_frames() const;
  audioout::Duration position() const;
  bool expects_follower() const;
  void set_expects_follower(bool flag);

  // Audio thread.
  void publish_layer(std::size_t layer, Levels levels);
  void publish_master(Levels levels);
  void store_position(std::uint64_t frame);

 private:
  std::size_t layer_count_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> layer_volumes_;
  std::unique_ptr<Meter[]> meters_;
  Meter master_levels_;
  std::atomic<std::uint64_t> position_frames_{0};
  std::atomic<std::uint32_t> master_volume_;
  std::atomic<bool> expects_follower_{false};
};

namespace detail {

// Something the audio thread has finished with, waiting to be freed elsewhere.
struct RetiredNode {
  virtual ~RetiredNode() = default;
  RetiredNode* next_retired = nullptr;
};

}  // namespace detail

// Where the audio thread leaves what it no longer needs. The owner on the game thread calls
// `collect` now and then; whatever is left is freed with the graveyard.
class Graveyard {
 public:
  void retire(detail::RetiredNode* node) { stack_.push(node); }
  // Frees everything retired so far; returns how many nodes that was.
  std::size_t collect();

 private:
  basis::NodeStack<detail::RetiredNode, &detail::RetiredNode::next_retired> stack_;
};

struct PendingStinger {
  std::vector<float> samples;  // interleaved stereo at 44,100 frames per second
  std::uint64_t start_frame = 0;
};

namespace detail {

struct StingerNode final : RetiredNode {
  std::vector<float> samples;
  std::uint64_t start_frame = 0;
  std::uint64_t delay = 0;
  std::uint64_t cursor = 0;
  StingerNode* next_in_list = nullptr;
};

}  // namespace detail

class MasterMix;

namespace detail {

struct FollowerNode final : RetiredNode {
  explicit FollowerNode(std::unique_ptr<MasterMix> follower);
  ~FollowerNode() override;
  std::unique_ptr<MasterMix> mix;
  FollowerNode* next_in_list = nullptr;
};

// A one-way channel of nodes. Sends never block; the receiving side keeps what it took in
// arrival order and reads it without blocking.
template <class Node>
struct Mailbox {
  basis::NodeStack<Node, &Node::next_in_list> inbox;
  std::shared_ptr<Graveyard> graveyard;
};

}  // namespace detail

class StingerSender {
 public:
  // Allocates here, on the sending thread, so that the receiving audio thread does not.
  void send(PendingStinger stinger) const;

 private:
  friend std::pair<StingerSender, class StingerReceiver> stinger_channel(std::shared_ptr<Graveyard>);
  explicit StingerSender(std::shared_ptr<detail::Mailbox<detail::StingerNode>> box) : box_(std::move(box)) {}
  std::shared_ptr<detail::Mailbox<detail::StingerNode>> box_;
};

class StingerReceiver {
 public:
  StingerReceiver(StingerReceiver&&) noexcept = default;
  StingerReceiver& operator=(StingerReceiver&&) noexcept = default;
  // Everything sent so far, oldest first; the caller owns the nodes.
  detail::StingerNode* take_all() const { return box_->inbox.take_all(); }
  Graveyard& graveyard() const { return *box_->graveyard; }

 private:
  friend std::pair<StingerSender, StingerReceiver> stinger_channel(std::shared_ptr<Graveyard>);
  explicit StingerReceiver(std::shared_ptr<detail::Mailbox<detail::StingerNode>> box) : box_(std::move(box)) {}
  std::shared_ptr<detail::Mailbox<detail::StingerNode>> box_;
};

// Finished stingers are retired to `graveyard`.
std::pair<StingerSender, StingerReceiver> stinger_channel(std::shared_ptr<Graveyard> graveyard);

class FollowerSender {
 public:
  void send(MasterMix follower) const;

 private:
  friend std::pair<FollowerSender, class FollowerReceiver> follower_channel(std::shared_ptr<Graveyard>);
  explicit FollowerSender(std::shared_ptr<detail::Mailbox<detail::FollowerNode>> box) : box_(std::move(box)) {}
  std::shared_ptr<detail::Mailbox<detail::FollowerNode>> box_;
};

class FollowerReceiver {
 public:
  FollowerReceiver(FollowerReceiver&& other) noexcept;
  FollowerReceiver& operator=(FollowerReceiver&& other) noexcept;
  FollowerReceiver(const FollowerReceiver&) = delete;
  FollowerReceiver& operator=(const FollowerReceiver&) = delete;
  ~FollowerReceiver();

  // The oldest follower not yet received, or null.
  detail::FollowerNode* try_receive();
  Graveyard& graveyard() const { return *box_->graveyard; }

 private:
  friend std::pair<FollowerSender, FollowerReceiver> follower_channel(std::shared_ptr<Graveyard>);
  explicit FollowerReceiver(std::shared_ptr<detail::Mailbox<detail::FollowerNode>> box) : box_(std::move(box)) {}
  std::shared_ptr<detail::Mailbox<detail::FollowerNode>> box_;
  detail::FollowerNode* taken_ = nullptr;  // received from the inbox, oldest first
};

// A mix replaced by its follower is retired, whole, to `graveyard`.
std::pair<FollowerSender, FollowerReceiver> follower_channel(std::shared_ptr<Graveyard> graveyard);

struct LoopJump {
  std::uint64_t target_frame = 0;
  std::uint64_t at_frame = 0;
};

// The sample source of a song: stereo, 44,100 frames per second, endless until its end test
// says otherwise, seekable.
class MasterMix {
 public:
  MasterMix(std::vector<MixerLayer> layers, std::shared_ptr<SharedMix> shared, std::uint64_t start_frame,
            std::optional<LoopJump> loop_jump, std::optional<std::uint64_t> handoff_frame, StingerReceiver stinger_rx,
            FollowerReceiver follower_rx);
  MasterMix(MasterMix&& other) noexcept;
  MasterMix& operator=(MasterMix&& other) noexcept;
  MasterMix(const MasterMix&) = delete;
  MasterMix& operator=(const MasterMix&) = delete;
  ~MasterMix();

  std::optional<float> next();
  bool try_seek(audioout::Duration position);
  std::uint16_t channels() const { return 2; }
  std::uint32_t sample_rate() const { return mix_sample_rate; }
  std::optional<audioout::Duration> total_duration() const { return std::nullopt; }

  void swap(MasterMix& other) noexcept;

  std::uint64_t position() const { return position_; }
  const std::vector<MixerLayer>& layers() const { return layers_; }
  const std::shared_ptr<SharedMix>& shared() const { return shared_; }
  std::size_t active_stingers() const;

 private:
  struct Accumulator {
    float peak = 0.0f;
    float sum_sq = 0.0f;
  };

  bool start_frame_checks();
  void receive_stingers();
  void mix_stingers(float& left, float& right);
  void publish_meters();
  void free_stingers();

  std::vector<MixerLayer> layers_;
  std::shared_ptr<SharedMix> shared_;
  std::vector<float> volumes_;
  std::vector<Accumulator> accumulators_;
  std::optional<StingerReceiver> stinger_rx_;
  detail::StingerNode* stingers_ = nullptr;  // active, in order of arrival
  std::optional<FollowerReceiver> follower_rx_;
  std::optional<LoopJump> loop_jump_;
  std::optional<std::uint64_t> handoff_frame_;
  std::optional<float> pending_right_;
  std::uint64_t position_ = 0;
  std::uint64_t meter_frames_ = 0;
  float master_peak_ = 0.0f;
  float master_sum_sq_ = 0.0f;
};

}  // namespace songloom
