/*
 * Plays the songs of one document through an audio sink and moves between them. play_at() stores
 * the document, and enter_song() renders a song's layers before it replaces the running mix. From
 * then on update() has to be called regularly: it applies live parameters, takes timed jumps and,
 * shortly before a song ends, chooses a follower. The follower renders on a SongPreparation
 * thread, its mix is sent into the running one through a channel, and hand_over() then moves the
 * player's records to the new song. The frame position in the shared mix is the clock for all of
 * this.
 */
#include "songloom/track/player/song_player.hpp"

#include "songloom/track/multisong/resolve.hpp"
#include "songloom/track/player/render.hpp"

#include "basis/saturate.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

namespace songloom::track::player {

namespace {

constexpr float least_span = 0x1p-23f;

std::uint64_t frame_of_seconds(float seconds) {
  return basis::saturating_cast<std::uint64_t>(std::fmax(seconds, 0.0f) * 44'100.0f);
}

// A single unconditional jump back into the song itself, without a tempo change, loops in the
// mix without a gap instead of handing over to a new render.
bool is_self_loop(const MusicDocument& document, const Song& song, float length) {
  if (song.jumps.size() != 1) return false;
  const Jump& jump = song.jumps.front();
  // The jump's target is compared by address, so song must come from this same document. A skip at
  // or past the length would leave nothing to repeat.
  return !jump.condition && std::holds_alternative<std::monostate>(jump.tempo) &&
         multisong::resolve_jump(document, jump) == &song && jump.skip < length;
}

// The tempo a song plays at: its own or the jump's, with the ramp stretched over its length.
song::Tempo tempo_record(const Song& song, float length, std::optional<float> tempo_override) {
  // The jump's tempo replaces the song's bpm but not its ratio, so a ramp keeps its proportion: a
  // song with ratio 1.2 entered at 150 bpm ends at 180.
  return song::Tempo{std::fmax(tempo_override.value_or(song.bpm), 1.0f), std::fmax(song.ratio, 0.001f),
                     std::fmax(length, least_span)};
}

// How a mix of the song ends: a song that loops onto itself jumps back in the mix, any other
// hands over to a follower at its end frame.
struct MixEnd {
  std::optional<LoopJump> loop_jump;
  std::optional<std::uint64_t> handoff_frame;
};

MixEnd mix_end(const Song& song, const song::Tempo& tempo, bool self_loop, std::uint64_t end_frame) {
  if (self_loop) {
    return {LoopJump{frame_of_seconds(tempo.seconds_at(std::fmax(song.jumps.front().skip, 0.0f))), end_frame},
            std::nullopt};
  }
  return {std::nullopt, end_frame};
}

}  // namespace

Parameters effective_params(const Parameters& song_defaults, const Parameters& runtime) {
  Parameters merged = song_defaults;
  for (const auto& [name, value] : runtime) merged[name] = value;
  return merged;
}

std::expected<void, PlayerError> SongPlayer::play_at(const system::SoundSystem& sound, graph::SongProgram program,
                                                     float start_beat) {
  stop();
  // A RenderKey names the song but not its document, so renders of an earlier document could be
  // mistaken for this one's.
  render_cache_.clear();
  // The stored master volume carries over, so that a new song never sounds louder for a moment
  // than the caller's volume setting.
  output_latency_ = sound.output_latency();
  Playback playback;
  playback.document = std::make_shared<const MusicDocument>(std::move(program.document));
  playback.origin = std::move(program.origin);
  playback.song = program.entry;
  playback_ = std::move(playback);
  return enter_song(sound, program.entry, start_beat, std::nullopt);
}

// Replaces the running mix by a song of the current document, from a given beat. The song's layers
// are rendered on behalf of the calling thread, which waits, or taken from the cache; then the old
// sink is stopped and a new one built. play_at(), trigger_jump(), timed jumps and deferred
// followers come through here.
std::expected<void, PlayerError> SongPlayer::enter_song(const system::SoundSystem& sound, const std::string& song_name,
                                                        float start_beat, std::optional<float> tempo_override) {
  if (!playback_) return {};
  Playback& playback = *playback_;
  // The song, its layers and the subtitles point into the document; this copy keeps them valid
  // through the whole call.
  const std::shared_ptr<const MusicDocument> document = playback.document;
  const Song* song = multisong::resolve_song(*document, song_name);
  if (song == nullptr) return std::unexpected(PlayerError::unknown_song(song_name));
  playback.song = song_name;
  playback.fired.assign(song->jump_ats.size(), false);
  // A song with a seed restarts the random sequence, so its random conditions draw the same
  // numbers after each entry through here.
  if (song->seed) playback.rng = *song->seed;

  const DocumentBank bank(document);
  auto layers = resolve_layers(bank, *song);
  if (!layers) return std::unexpected(std::move(layers.error()));
  const float length = song_length(*document, *song, *layers);
  const song::Tempo tempo = tempo_record(*song, length, tempo_override);
  const bool self_loop = is_self_loop(*document, *song, length);

  // Everything renders before anything is committed: the old song keeps playing meanwhile and
  // stays when the render fails.
  RenderKey key{song_name, effective_params(song->params, params), tempo, respect_mute_solo};
  std::optional<SharedLayers> buffers = cached(key);
  if (!buffers) {
    ++renders_;
    // Rendered with the key's own merged parameters, so the buffers match the key they are stored
    // under.
    auto rendered = render_layers_threaded(*layers, bank, playback.origin, tempo, respect_mute_solo, key.params);
    if (!rendered) return std::unexpected(std::move(rendered.error()));
    buffers = share_layers(std::move(*rendered));
    remember(std::move(key), *buffers);
  }

  const std::uint64_t start_frame = frame_of_seconds(tempo.seconds_at(start_beat));
  MixerInput input = build_mixer_from(*layers, song->params, *buffers, tempo, start_frame, params);
  const std::uint64_t end_frame = song_end_frame(tempo, length);

  if (player_) {
    player_->stop();
    player_.reset();
  }
  // The receivers went into the old mix, so the senders are dropped with it; a follower still
  // being prepared was meant for that mix too.
  stinger_tx_.reset();
  follower_tx_.reset();
  drop_next_song();
  shared_.reset();
  graveyard_->collect();
  reap_preparations();
  layer_map_ = std::move(input.layer_index);
  song_params_ = song->params;
  volume_bindings_ = volume_bindings(*layers);
  tempo_param_ = song->tempo_param;
  tempo_override_ = tempo_override;
  const std::vector<song::Subtitle>* subtitles = multisong::resolve_subtitles(*document, song_name);
  subtitles_ = subtitles != nullptr ? *subtitles : std::vector<song::Subtitle>{};
  tempo_ = tempo;
  beats_per_bar_ = static_cast<float>(std::max<std::uint32_t>(song->signature.beats_per_bar, 1));

  if (input.layers.empty()) {
    // A song without audible layers ends at once: with no mix the position reads 0, so the next
    // update() is at the end, chooses a follower, finds no channel and enters it directly.
    playback.song_end = 0;
    return {};
  }
  const MixEnd ends = mix_end(*song, tempo, self_loop, end_frame);
  std::shared_ptr<SharedMix> shared = SharedMix::make(input.start_volumes, master_volume_);

  std::optional<audioout::Player> player = sound.create_sink();
  if (!player) return std::unexpected(PlayerError::sink());

  auto [stinger_tx, stinger_rx] = stinger_channel(graveyard_);
  auto [follower_tx, follower_rx] = follower_channel(graveyard_);
  player->append(MasterMix(std::move(input.layers), shared, start_frame, ends.loop_jump, ends.handoff_frame,
                           std::move(stinger_rx), std::move(follower_rx)));
  player->play();
  player_ = std::move(player);
  shared_ = shared;
  stinger_tx_ = std::move(stinger_tx);
  follower_tx_ = std::move(follower_tx);

  // A self-looping mix has no end, so update() looks for no follower; any other song gets the
  // frame at which one is due.
  if (self_loop) {
    playback.song_end.reset();
  } else {
    playback.song_end = end_frame;
    shared->set_expects_follower(true);
  }
  return {};
}

// Ends playback and lets go of what is tied to it; runtime parameters, master volume and cached
// renders stay. It can be called with nothing playing. A render still under way is cancelled and
// parked, not waited for.
void SongPlayer::stop() {
  if (player_) {
    player_->stop();
    player_.reset();
  }
  shared_.reset();
  layer_map_.clear();
  playback_.reset();
  subtitles_.clear();
  stinger_tx_.reset();
  follower_tx_.reset();
  drop_next_song();
  reap_preparations();
  // A mix that handed over to its follower waits here; it refers back to the graveyard, so it
  // would never be freed once the player is gone.
  graveyard_->collect();
}

SongPlayer::~SongPlayer() {
  stop();
  // Every preparation thread is joined here, so none outlives the player.
  abandoned_.clear();
}

void SongPlayer::pause() {
  if (player_) player_->pause();
}

void SongPlayer::resume() {
  if (player_) player_->play();
}

bool SongPlayer::is_paused() const { return player_ && player_->is_paused(); }

bool SongPlayer::is_playing() const { return player_ && !player_->empty(); }

std::expected<void, audioout::SeekError> SongPlayer::seek(audioout::Duration position) {
  if (!player_) return {};
  return player_->seek(position);
}

void SongPlayer::set_speed(float factor) {
  if (player_) player_->set_speed(factor);
}

audioout::Duration SongPlayer::position() const {
  if (!shared_) return audioout::Duration::zero();
  const auto mixed = std::chrono::duration_cast<audioout::Duration>(
      std::chrono::duration<double>(static_cast<double>(shared_->position_frames()) / 44'100.0));
  // What is heard lags what is mixed by the output latency: with 1 second mixed and 50 ms of
  // latency, the position is 0.95 seconds. It stays at zero until the latency has passed.
  return mixed > output_latency_ ? mixed - output_latency_ : audioout::Duration::zero();
}

// Gives the beat reached after a time, under a tempo that changes linearly with the beat, from bpm
// to bpm times ratio at the end of the span. Solving that gives an exponential: at 120 bpm, ratio
// 2 and span 8, one second is 8 * (e^0.25 - 1), about 2.27 beats, against 2 at a steady tempo.
float SongPlayer::beat_at_seconds(double seconds) const {
  const float t = static_cast<float>(seconds);
  const float per_second = tempo_.bpm / 60.0f;
  // A ratio close to 1 counts as steady; the formula below would divide by a growth of almost
  // zero.
  if (std::fabs(tempo_.ratio - 1.0f) < 0.0001f) return per_second * t;
  const float growth = tempo_.ratio - 1.0f;
  return tempo_.span / growth * std::expm1(per_second * t * growth / tempo_.span);
}

std::optional<float> SongPlayer::current_song_beat() const {
  if (!playback_) return std::nullopt;
  return beat_at_seconds(std::chrono::duration<double>(position()).count());
}

std::optional<std::string> SongPlayer::current_subtitle() const {
  // Goes by the heard position, with latency taken off; jumps in update() go by the mixed position
  // instead.
  return active_subtitle(subtitles_, beat_at_seconds(std::chrono::duration<double>(position()).count()));
}

std::vector<Levels> SongPlayer::layer_levels() const {
  std::vector<Levels> levels;
  if (!shared_) return levels;
  levels.reserve(layer_map_.size());
  for (const auto& index : layer_map_) {
    levels.push_back(index && *index < shared_->layer_count() ? shared_->layer_levels(*index) : Levels{});
  }
  return levels;
}

Levels SongPlayer::master_levels() const { return shared_ ? shared_->master_levels() : Levels{}; }

// The layer counts in the song's order and is mapped to the mix; out of range or silent layers are
// ignored. A layer with a volume binding is set again by the next update().
void SongPlayer::set_layer_volume(std::size_t layer, float gain) {
  if (!shared_ || layer >= layer_map_.size() || !layer_map_[layer] || *layer_map_[layer] >= shared_->layer_count()) {
    return;
  }
  shared_->set_layer_volume(*layer_map_[layer], gain > 0.0f ? gain : 0.0f);
}

void SongPlayer::set_master_volume(float gain) {
  master_volume_ = gain > 0.0f ? gain : 0.0f;
  if (shared_) shared_->set_master_volume(master_volume_);
}

bool SongPlayer::apply_snapshot(std::string_view name) {
  if (!playback_) return false;
  const Snapshot* snapshot = multisong::resolve_snapshot(*playback_->document, name);
  if (snapshot == nullptr) return false;
  // Bound volumes and a tempo parameter follow at the next update(); layers already rendered do
  // not change.
  for (const auto& [parameter, value] : snapshot->values) params[parameter] = value;
  return true;
}

// Renders a motif as a layer with one placement at the current tempo and sends it to the running
// mix with a start frame. The render runs on the calling thread. Having no mix to play into, or an
// empty render, counts as success.
std::expected<void, PlayerError> SongPlayer::play_stinger_transposed(const SoundBank& bank, const std::string& motif,
                                                                     const std::string& sound, std::uint8_t quantize,
                                                                     const std::optional<std::filesystem::path>& origin,
                                                                     float transpose) {
  if (!stinger_tx_ || !shared_) return {};
  Layer layer;
  song::MotifInstance placement;
  placement.motif = motif;
  placement.sound = sound;
  placement.transpose = transpose;
  layer.motifs.push_back(std::move(placement));
  auto buffer = render_layer(layer, bank, origin, tempo_);
  if (!buffer) return std::unexpected(std::move(buffer.error()));
  if (buffer->empty()) return {};

  // Read after the render, so the time it took does not put the start in the past.
  const std::uint64_t now = shared_->position_frames();
  std::uint64_t start = now;
  // 0 starts now, 1 on the next beat, any other value on the next bar. Next is strictly later:
  // exactly on beat 4 the next beat is 5.
  if (quantize != 0) {
    const float beat = beat_at_seconds(static_cast<double>(now) / 44'100.0);
    float next = 0.0f;
    if (quantize == 1) {
      next = std::floor(beat) + 1.0f;
    } else {
      const float bar = std::fmax(beats_per_bar_, 1.0f);
      // At beat 5.5 with 4 beats to a bar, 5.5 / 4 floors to 1; plus 1 and times 4 gives beat 8.
      next = (std::floor(beat / bar) + 1.0f) * bar;
    }
    start = frame_of_seconds(tempo_.seconds_at(next));
  }
  stinger_tx_->send(PendingStinger{std::move(*buffer), start});
  return {};
}

}  // namespace songloom::track::player

// ---- Follower songs ---------------------------------------------------------------------------

namespace songloom::track::player {

namespace {

// Half a second of mix time before a song's end its follower is chosen and starts rendering.
constexpr std::uint64_t follower_lead_frames = 22'050;
// Renders kept per playing document: a conditional loop and the song it finally hands over to.
constexpr std::size_t render_cache_size = 2;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// With not-a-number on either side, NotEqual holds and the others fail. Equal is exact, with no
// tolerance for rounding.
bool compare(Comparison comparison, float number, float value) {
  switch (comparison) {
    case Comparison::Less:
      return number < value;
    case Comparison::LessEqual:
      return number <= value;
    case Comparison::Greater:
      return number > value;
    case Comparison::GreaterEqual:
      return number >= value;
    case Comparison::Equal:
      return number == value;
    case Comparison::NotEqual:
      return number != value;
  }
  return false;
}

float parameter_value(const std::string& name, const Parameters& runtime, const Parameters& defaults) {
  if (const auto found = runtime.find(name); found != runtime.end()) return found->second;
  if (const auto found = defaults.find(name); found != defaults.end()) return found->second;
  return 0.0f;
}

}  // namespace

// Xorshift step over 32 bits: state 1 becomes 270,369 and returns about 0.000063. The state must
// not be 0, which maps to itself. The largest states round up to exactly 1 in float.
float next_random(std::uint32_t& state) {
  std::uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state = x;
  return static_cast<float>(x) * 0x1p-32f;
}

bool Playback::test_condition(const JumpCondition& condition, std::uint32_t plays_count, const Parameters& runtime,
                              const Parameters& song_defaults) {
  float number = 0.0f;
  if (const auto* name = std::get_if<std::string>(&condition.source)) {
    number = parameter_value(*name, runtime, song_defaults);
  } else if (std::holds_alternative<Plays>(condition.source)) {
    number = static_cast<float>(plays_count);
  } else {
    // Each test of a random condition draws a number, so the order and number of tests shape the
    // sequence.
    number = next_random(rng);
  }
  return compare(condition.comparison, number, condition.value);
}

// ---- The preparation thread ----

struct SongPreparation::State {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::optional<Result> result;
  std::atomic<bool> cancelled{false};

  // Result and done change under one lock, so a reader that sees done also sees the result. An
  // empty outcome stands for cancelled or failed.
  void finish(std::optional<Result> outcome) {
    {
      const std::lock_guard lock(mutex);
      result = std::move(outcome);
      done = true;
    }
    done_signal.notify_all();
  }
};

namespace {

// Runs on the preparation thread and works from its arguments alone, without touching the player.
// It derives layers, tempo and parameters as enter_song() does, which lets its buffers be stored
// under a key that enter_song() can match.
SongPreparation::Result render_follower(const std::shared_ptr<const MusicDocument>& document, const std::string& target,
                                        const std::optional<std::filesystem::path>& origin, bool respect_mute_solo,
                                        std::optional<float> tempo_override, const Parameters& params) {
  const Song* song = multisong::resolve_song(*document, target);
  if (song == nullptr) return std::unexpected(PlayerError::unknown_song(target));
  const DocumentBank bank(document);
  auto layers = resolve_layers(bank, *song);
  if (!layers) return std::unexpected(std::move(layers.error()));
  const song::Tempo tempo = tempo_record(*song, song_length(*document, *song, *layers), tempo_override);
  auto rendered =
      render_layers_threaded(*layers, bank, origin, tempo, respect_mute_solo, effective_params(song->params, params));
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  return share_layers(std::move(*rendered));
}

}  // namespace

SongPreparation::SongPreparation(std::shared_ptr<const MusicDocument> document, std::string target,
                                 std::optional<std::filesystem::path> origin, bool respect_mute_solo,
                                 std::optional<float> tempo_override, Parameters params)
    : state_(std::make_shared<State>()) {
  // A thread that cannot start leaves a preparation without result: the song then plays out.
  try {
    start(std::move(document), std::move(target), std::move(origin), respect_mute_solo, tempo_override,
          std::move(params));
  } catch (const std::system_error&) {
    // Marks it done, or a waiting receive() would block for good.
    state_->finish(std::nullopt);
  }
}

void SongPreparation::start(std::shared_ptr<const MusicDocument> document, std::string target,
                            std::optional<std::filesystem::path> origin, bool respect_mute_solo,
                            std::optional<float> tempo_override, Parameters params) {
  // The thread owns copies of what it needs: the player may change its parameters meanwhile, and
  // the shared document stays alive until the render ends.
  thread_ = std::thread([state = state_, document = std::move(document), target = std::move(target),
                         origin = std::move(origin), respect_mute_solo, tempo_override, params = std::move(params)] {
    if (state->cancelled.load(std::memory_order_relaxed)) {
      state->finish(std::nullopt);
      return;
    }
    // Nothing may escape the thread; a fault ends it without a result, which the player reads
    // as a preparation that failed.
    try {
      Result result = render_follower(document, target, origin, respect_mute_solo, tempo_override, params);
      // The flag is read before and after the render, not during it, so a cancelled render still
      // runs to its end and is then thrown away.
      state->finish(state->cancelled.load(std::memory_order_relaxed) ? std::nullopt
                                                                     : std::optional<Result>(std::move(result)));
    } catch (...) {
      state->finish(std::nullopt);
    }
  });
}

SongPreparation::SongPreparation(SharedLayers layers) : state_(std::make_shared<State>()) {
  state_->result.emplace(std::move(layers));
  state_->done = true;
}

SongPreparation::~SongPreparation() {
  cancel();
  // Can block for as long as a render takes, which is why the player parks unwanted preparations
  // until they finish.
  if (thread_.joinable()) thread_.join();
}

void SongPreparation::cancel() { state_->cancelled.store(true, std::memory_order_relaxed); }

bool SongPreparation::finished() const {
  const std::lock_guard lock(state_->mutex);
  return state_->done;
}

// Outer empty: still running. Inner empty: done without a result, through cancelling, a fault or a
// thread that could not start. Otherwise it holds the layers or an error. With wait set it blocks
// until done; a result is given out once.
std::optional<std::optional<SongPreparation::Result>> SongPreparation::receive(bool wait) {
  std::unique_lock lock(state_->mutex);
  if (wait) {
    state_->done_signal.wait(lock, [this] { return state_->done; });
  }
  if (!state_->done) return std::nullopt;
  std::optional<Result> result = std::move(state_->result);
  // A moved-from optional still counts as filled, so it is emptied by hand.
  state_->result.reset();
  return std::optional<std::optional<Result>>(std::move(result));
}

// ---- The player ----

void SongPlayer::drop_next_song() {
  if (next_song_) {
    if (auto* preparing = std::get_if<Preparing>(&*next_song_); preparing != nullptr && preparing->preparation) {
      // Its result is no longer wanted; the thread is joined once it has finished.
      preparing->preparation->cancel();
      abandoned_.push_back(std::move(preparing->preparation));
    }
  }
  next_song_.reset();
}

void SongPlayer::reap_preparations() {
  std::erase_if(abandoned_,
                [](const std::unique_ptr<SongPreparation>& preparation) { return preparation->finished(); });
}

std::optional<SharedLayers> SongPlayer::cached(const std::optional<RenderKey>& key) {
  if (!key) return std::nullopt;
  for (auto it = render_cache_.begin(); it != render_cache_.end(); ++it) {
    if (it->first == *key) {
      // A hit moves to the front, so the list runs from most to least recently used.
      std::rotate(render_cache_.begin(), it, it + 1);
      return render_cache_.front().second;
    }
  }
  return std::nullopt;
}

void SongPlayer::remember(RenderKey key, SharedLayers layers) {
  // Removes an entry with the same key first, so no render takes up two places. With room for two,
  // adding C in front of A and B drops B.
  std::erase_if(render_cache_, [&key](const auto& entry) { return entry.first == key; });
  render_cache_.insert(render_cache_.begin(), {std::move(key), std::move(layers)});
  if (render_cache_.size() > render_cache_size) render_cache_.resize(render_cache_size);
}

// Leaves the song name empty for the caller to fill in. The rest must be built exactly as in
// enter_song(), or a prepared render is not found there. There is no key when a layer is unknown;
// the render then reports that error.
std::optional<RenderKey> SongPlayer::render_key(const Song& song, std::optional<float> tempo_override) const {
  const DocumentBank bank(playback_->document);
  auto layers = resolve_layers(bank, song);
  if (!layers) return std::nullopt;
  const float length = song_length(*playback_->document, song, *layers);
  return RenderKey{
      {}, effective_params(song.params, params), tempo_record(song, length, tempo_override), respect_mute_solo};
}

std::optional<float> SongPlayer::start_tempo(const Jump& jump) const {
  if (const auto* absolute = std::get_if<TempoAbsolute>(&jump.tempo)) return absolute->bpm;
  // A factor applies to the tempo the current song ends at: 120 bpm with ratio 1.5 ends at 180,
  // and a factor of 0.5 starts the next song at 90.
  if (const auto* factor = std::get_if<TempoFactor>(&jump.tempo)) return factor->factor * tempo_.bpm * tempo_.ratio;
  return std::nullopt;
}

// Frees what is finished, applies live parameters, takes a timed jump if one is due, and near the
// end chooses, receives and hands over to a follower, in that order. It can block in two cases: at
// the song's end, where it waits for an unfinished render, and on a jump or deferred follower that
// has to render its song.
std::expected<void, PlayerError> SongPlayer::update(const system::SoundSystem& sound) {
  graveyard_->collect();
  reap_preparations();

  for (std::size_t i = 0; i < volume_bindings_.size(); ++i) {
    const std::optional<VolumeBinding>& binding = volume_bindings_[i];
    if (!binding || !shared_ || i >= layer_map_.size() || !layer_map_[i] || *layer_map_[i] >= shared_->layer_count()) {
      continue;
    }
    shared_->set_layer_volume(*layer_map_[i], eval_volume_binding(*binding, params, song_params_));
  }
  if (tempo_param_) {
    const float speed = parameter_value(tempo_param_->name, params, song_params_) * tempo_param_->scale;
    set_speed(speed > 0.0f ? speed : 0.0f);
  }
  if (!playback_) return {};

  // Jumps at beats and markers, each passed once per entry into the song.
  if (const Song* song = multisong::resolve_song(*playback_->document, playback_->song);
      song != nullptr && std::ranges::find(playback_->fired, false) != playback_->fired.end()) {
    const std::uint64_t frames = shared_ ? shared_->position_frames() : 0;
    const float beat = beat_at_seconds(static_cast<double>(frames) / 44'100.0);
    for (std::size_t i = 0; i < song->jump_ats.size() && i < playback_->fired.size(); ++i) {
      if (playback_->fired[i]) continue;
      const JumpAt& jump_at = song->jump_ats[i];
      const std::optional<float> at = jump_at.position.beat_in(song->markers);
      if (!at || *at > beat) continue;
      // Marked before the condition is tested, so a jump whose condition fails is not tried again
      // until the song is next entered.
      playback_->fired[i] = true;
      const Jump& jump = jump_at.jump;
      const auto found = playback_->plays.find(playback_->song);
      // choose_follower() adds to this count near a song's end, so it is still 0 before that point
      // in the first run.
      const std::uint32_t plays = found != playback_->plays.end() ? found->second : 0;
      if (jump.condition && !playback_->test_condition(*jump.condition, plays, params, song_params_)) continue;
      if (multisong::resolve_jump(*playback_->document, jump) == nullptr) continue;
      return enter_song(sound, jump.target, jump.skip, start_tempo(jump));
    }
  }

  if (!playback_->song_end) return {};
  const std::uint64_t end = *playback_->song_end;
  // Whole frames on both sides: the end is reached exactly at its frame.
  const std::uint64_t now = shared_ ? shared_->position_frames() : 0;
  const bool at_end = now >= end;

  // With the end at frame 441,000 the follower is chosen from frame 418,950 on; next_song_ is then
  // set, which keeps it from being chosen again.
  if (!next_song_ && saturating_add(now, follower_lead_frames) >= end) choose_follower();

  if (next_song_) {
    if (auto* preparing = std::get_if<Preparing>(&*next_song_)) {
      // Polls before the end and blocks at it, when there is no more time to wait in the
      // background.
      std::optional<std::optional<SongPreparation::Result>> received = preparing->preparation->receive(at_end);
      if (received) {
        Preparing taken = std::move(*preparing);
        next_song_.reset();
        if (!*received) {
          follow_failed();
        } else if (!**received) {
          follow_failed();
          return std::unexpected(std::move((**received).error()));
        } else {
          SharedLayers rendered = std::move(***received);
          if (taken.key) remember(*taken.key, rendered);
          next_song_ = build_follower(std::move(taken), std::move(rendered));
        }
      }
    }
  }

  if (!at_end || !next_song_) return {};
  // Taken out first, as enter_song() drops whatever next_song_ holds.
  NextSong next = std::move(*next_song_);
  next_song_.reset();
  if (auto* ready = std::get_if<Ready>(&next)) return hand_over(std::move(*ready));
  if (auto* deferred = std::get_if<Deferred>(&next)) {
    if (deferred->transition) {
      if (auto fired = fire_transition(*deferred->transition); !fired) return fired;
    }
    // If the follower was already rendered, this finds it in the cache, provided the parameters
    // and the mute and solo setting are unchanged.
    return enter_song(sound, deferred->target, deferred->start_beat, deferred->tempo_override);
  }
  if (std::holds_alternative<NoFollower>(next)) {
    // The song is over for the player, but the sink is left alone so that the mix plays out.
    if (shared_) shared_->set_expects_follower(false);
    playback_.reset();
    return {};
  }
  // Still preparing at the end cannot happen: the receive above waited for it.
  next_song_ = std::move(next);
  return {};
}

// Without an end frame update() stops looking for a follower, so a failure is not retried at each
// call; the current mix plays out.
void SongPlayer::follow_failed() {
  playback_->song_end.reset();
  if (shared_) shared_->set_expects_follower(false);
}

void SongPlayer::choose_follower() {
  const MusicDocument& document = *playback_->document;
  // Counted before the jumps are tested, so the first run counts as 1. A jump back to the same
  // song on fewer than 3 plays is taken twice, and the song is heard three times.
  const std::uint32_t plays = ++playback_->plays[playback_->song];
  const Song* song = multisong::resolve_song(document, playback_->song);
  const Jump* chosen = nullptr;
  if (song != nullptr) {
    for (const Jump& jump : song->jumps) {
      // The first match wins; a jump without a condition matches, so those after it are not
      // reached.
      if (!jump.condition || playback_->test_condition(*jump.condition, plays, params, song_params_)) {
        chosen = &jump;
        break;
      }
    }
  }
  if (chosen == nullptr || multisong::resolve_jump(document, *chosen) == nullptr) {
    next_song_ = NoFollower{};
    return;
  }
  // Without a channel into a running mix there is nothing to chain onto, so the song is entered at
  // the end instead.
  if (!follower_tx_) {
    next_song_ = Deferred{chosen->target, chosen->transition, start_tempo(*chosen), chosen->skip};
    return;
  }
  prepare_next_song(chosen->target, chosen->transition, start_tempo(*chosen), chosen->skip);
}

void SongPlayer::prepare_next_song(std::string target, std::optional<JumpTransition> transition,
                                   std::optional<float> tempo_override, float start_beat) {
  Preparing preparing;
  if (const Song* song = multisong::resolve_song(*playback_->document, target)) {
    preparing.key = render_key(*song, tempo_override);
    if (preparing.key) preparing.key->song = target;
  }
  if (std::optional<SharedLayers> layers = cached(preparing.key)) {
    preparing.preparation = std::make_unique<SongPreparation>(std::move(*layers));
    // Cleared so that update() does not store the layers a second time.
    preparing.key.reset();
  } else {
    ++renders_;
    preparing.preparation = std::make_unique<SongPreparation>(playback_->document, target, playback_->origin,
                                                              respect_mute_solo, tempo_override, params);
  }
  preparing.target = std::move(target);
  preparing.transition = std::move(transition);
  preparing.tempo_override = tempo_override;
  preparing.start_beat = start_beat;
  next_song_ = std::move(preparing);
}

// Builds the follower's mix and sends it to the running mix, which goes over to it at its handoff
// frame. Ready then holds the new mix's handles until hand_over(). Where no mix can be chained, as
// with a song without audible layers, it returns Deferred, and update() enters the song at the
// end.
NextSong SongPlayer::build_follower(Preparing preparing, SharedLayers rendered) {
  Deferred deferred{preparing.target, preparing.transition, preparing.tempo_override, preparing.start_beat};
  const MusicDocument& document = *playback_->document;
  const Song* song = multisong::resolve_song(document, preparing.target);
  if (song == nullptr) return deferred;
  const DocumentBank bank(playback_->document);
  auto layers = resolve_layers(bank, *song);
  if (!layers) return deferred;
  const float length = song_length(document, *song, *layers);
  const song::Tempo tempo = tempo_record(*song, length, preparing.tempo_override);
  const std::uint64_t start_frame = frame_of_seconds(tempo.seconds_at(preparing.start_beat));
  MixerInput input = build_mixer_from(*layers, song->params, rendered, tempo, start_frame, params);
  if (input.layers.empty()) return deferred;

  const bool self_loop = is_self_loop(document, *song, length);
  const std::uint64_t end_frame = song_end_frame(tempo, length);
  const MixEnd ends = mix_end(*song, tempo, self_loop, end_frame);
  std::shared_ptr<SharedMix> shared = SharedMix::make(input.start_volumes, master_volume_);
  // Done before the mix is sent, so it cannot be playing without this set.
  if (!self_loop) shared->set_expects_follower(true);
  auto [stinger_tx, stinger_rx] = stinger_channel(graveyard_);
  auto [follower_tx, follower_rx] = follower_channel(graveyard_);
  // The member follower_tx_ leads into the running mix; the local follower_tx leads into the new
  // one and serves the song after it.
  if (!follower_tx_) return deferred;
  follower_tx_->send(MasterMix(std::move(input.layers), shared, start_frame, ends.loop_jump, ends.handoff_frame,
                               std::move(stinger_rx), std::move(follower_rx)));
  return Ready{std::move(preparing.target), std::move(shared),      std::move(input.layer_index),
               std::move(stinger_tx),       std::move(follower_tx), std::move(preparing.transition),
               preparing.tempo_override,    ends.handoff_frame};
}

// The mix has already been passed on by build_follower(), so here the player's own records change
// over to the new song; the sink is not touched.
std::expected<void, PlayerError> SongPlayer::hand_over(Ready ready) {
  if (ready.transition) {
    if (auto fired = fire_transition(*ready.transition); !fired) return fired;
  }
  // The volume may have been changed since the mix was made.
  ready.shared->set_master_volume(master_volume_);
  shared_ = std::move(ready.shared);
  layer_map_ = std::move(ready.layer_map);
  stinger_tx_ = std::move(ready.stinger_tx);
  follower_tx_ = std::move(ready.follower_tx);
  tempo_override_ = ready.tempo_override;

  const MusicDocument& document = *playback_->document;
  playback_->song = ready.target;
  playback_->song_end = ready.song_end;
  const Song* song = multisong::resolve_song(document, ready.target);
  playback_->fired.assign(song != nullptr ? song->jump_ats.size() : 0, false);
  if (song != nullptr) {
    song_params_ = song->params;
    tempo_param_ = song->tempo_param;
    const std::vector<song::Subtitle>* subtitles = multisong::resolve_subtitles(document, ready.target);
    subtitles_ = subtitles != nullptr ? *subtitles : std::vector<song::Subtitle>{};
    beats_per_bar_ = static_cast<float>(std::max<std::uint32_t>(song->signature.beats_per_bar, 1));
    const DocumentBank bank(playback_->document);
    if (auto layers = resolve_layers(bank, *song)) {
      volume_bindings_ = volume_bindings(*layers);
      tempo_ = tempo_record(*song, song_length(document, *song, *layers), ready.tempo_override);
    }
  }
  return {};
}

// Takes a jump at once, without testing its condition. The index counts the song's end jumps, not
// the timed ones in jump_ats.
std::expected<void, PlayerError> SongPlayer::trigger_jump(const system::SoundSystem& sound, std::size_t index) {
  if (!playback_) return {};
  const Song* song = multisong::resolve_song(*playback_->document, playback_->song);
  if (song == nullptr) return std::unexpected(PlayerError::unknown_song(playback_->song));
  if (index >= song->jumps.size()) return std::unexpected(PlayerError::jump_index(index));
  const Jump jump = song->jumps[index];
  if (jump.transition) {
    if (auto fired = fire_transition(*jump.transition); !fired) return fired;
  }
  return enter_song(sound, jump.target, jump.skip, start_tempo(jump));
}

// Plays a stinger without quantizing or transposing, rendered from the playing document at the
// current tempo. A failed render is passed back, and the callers then return before they change
// songs.
std::expected<void, PlayerError> SongPlayer::fire_transition(const JumpTransition& transition) {
  if (!playback_ || !stinger_tx_ || !shared_) return {};
  Layer layer;
  song::MotifInstance placement;
  placement.motif = transition.motif;
  placement.sound = transition.sound;
  layer.motifs.push_back(std::move(placement));
  const DocumentBank bank(playback_->document);
  auto buffer = render_layer(layer, bank, playback_->origin, tempo_);
  if (!buffer) return std::unexpected(std::move(buffer.error()));
  if (buffer->empty()) return {};
  stinger_tx_->send(PendingStinger{std::move(*buffer), shared_->position_frames()});
  return {};
}

}  // namespace songloom::track::player
