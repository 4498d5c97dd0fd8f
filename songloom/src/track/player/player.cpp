/*
 * Plays a song program: it resolves and renders a song, hands the result to a mixer on an audio
 * sink, and answers questions about position, beat, levels and subtitles. Starting goes through
 * play_at, which stores the document, and then enter_song, which needs that stored playback and
 * replaces the running player. Volume changes and position queries reach the running mix through
 * shared_, and stingers through a channel. When nothing is playing, the controls do nothing and
 * the queries return empty or zero values. Times are converted between beats, seconds and frames
 * at 44100 per second.
 */
#include <songloom/track/player/player.hpp>

#include <songloom/track/multisong/resolve.hpp>
#include <songloom/track/player/render.hpp>

#include <basis/saturate.hpp>

#include <chrono>
#include <cmath>
#include <utility>

namespace songloom::track::player {

namespace {

// Keeps the tempo span above zero for a song of length 0, since beat_at_seconds divides by it.
constexpr float least_span = 0x1p-23f;

std::uint64_t frame_of_seconds(float seconds) {
  return basis::saturating_cast<std::uint64_t>(std::fmax(seconds, 0.0f) * 44'100.0f);
}

// A single unconditional jump back into the song itself, without a tempo change, loops in the
// mix without a gap instead of handing over to a new render.
bool is_self_loop(const MusicDocument& document, const Song& song, float length) {
  if (song.jumps.size() != 1) return false;
  const Jump& jump = song.jumps.front();
  // Comparing addresses tells whether the jump leads to this very song. The skip must lie before
  // the end, or the loop would have no length.
  return !jump.condition && std::holds_alternative<std::monostate>(jump.tempo) &&
         multisong::resolve_jump(document, jump) == &song && jump.skip < length;
}

}  // namespace

// Runtime values win over the song's defaults, and names found on one side only are kept.
Parameters effective_params(const Parameters& song_defaults, const Parameters& runtime) {
  Parameters merged = song_defaults;
  for (const auto& [name, value] : runtime) merged[name] = value;
  return merged;
}

std::expected<void, PlayerError> SongPlayer::play_at(const system::SoundSystem& sound, graph::SongProgram program,
                                                     float start_beat) {
  // Since the old song stops here, a failure in the steps below leaves silence, unlike entering a
  // new song from a running one.
  stop();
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

std::expected<void, PlayerError> SongPlayer::enter_song(const system::SoundSystem& sound, const std::string& song_name,
                                                        float start_beat, std::optional<float> tempo_override) {
  if (!playback_) return {};
  Playback& playback = *playback_;
  // This local reference keeps the document alive while song points into it.
  const std::shared_ptr<const MusicDocument> document = playback.document;
  const Song* song = multisong::resolve_song(*document, song_name);
  if (song == nullptr) return std::unexpected(PlayerError::unknown_song(song_name));
  playback.song = song_name;
  playback.fired.assign(song->jump_ats.size(), false);
  // A song with a seed restarts the same random sequence on every entry; without one the generator
  // carries on from where it was.
  if (song->seed) playback.rng = *song->seed;

  const DocumentBank bank(document);
  auto layers = resolve_layers(bank, *song);
  if (!layers) return std::unexpected(std::move(layers.error()));
  const float length = song_length(*document, *song, *layers);
  // An override replaces the song's bpm. The lower bounds keep tempo, ratio and span positive for
  // the divisions in beat conversion.
  const song::Tempo tempo{std::fmax(tempo_override.value_or(song->bpm), 1.0f), std::fmax(song->ratio, 0.001f),
                          std::fmax(length, least_span)};
  const bool self_loop = is_self_loop(*document, *song, length);

  // Everything renders before anything is committed: the old song keeps playing meanwhile and
  // stays when the render fails.
  auto rendered = render_layers_threaded(*layers, bank, playback.origin, tempo, respect_mute_solo,
                                         effective_params(song->params, params));
  if (!rendered) return std::unexpected(std::move(rendered.error()));

  const std::uint64_t start_frame = frame_of_seconds(tempo.seconds_at(start_beat));
  MixerInput input = build_mixer_from(*layers, song->params, std::move(*rendered), tempo, start_frame, params);
  const std::uint64_t end_frame = song_end_frame(tempo, length);

  // The old player is released only now that the new layers are rendered.
  if (player_) {
    player_->stop();
    player_.reset();
  }
  stinger_tx_.reset();
  follower_tx_.reset();
  shared_.reset();
  graveyard_->collect();
  layer_map_ = std::move(input.layer_index);
  song_params_ = song->params;
  volume_bindings_ = volume_bindings(*layers);
  tempo_param_ = song->tempo_param;
  tempo_override_ = tempo_override;
  const std::vector<song::Subtitle>* subtitles = multisong::resolve_subtitles(*document, song_name);
  // The subtitles are copied, so looking them up later does not need the document.
  subtitles_ = subtitles != nullptr ? *subtitles : std::vector<song::Subtitle>{};
  tempo_ = tempo;
  beats_per_bar_ = static_cast<float>(std::max<std::uint32_t>(song->signature.beats_per_bar, 1));

  // With no layers to mix no sink is opened, and song_end is frame 0 rather than unset as it is
  // for a loop.
  if (input.layers.empty()) {
    playback.song_end = 0;
    return {};
  }
  std::optional<LoopJump> loop_jump;
  std::optional<std::uint64_t> handoff_frame;
  if (self_loop) {
    // The loop runs from the song's end back to the skip point. A skip of 4 beats at a steady 120
    // bpm is 2 s, so it returns to frame 88200.
    loop_jump = LoopJump{frame_of_seconds(tempo.seconds_at(std::fmax(song->jumps.front().skip, 0.0f))), end_frame};
  } else {
    handoff_frame = end_frame;
  }
  std::shared_ptr<SharedMix> shared = SharedMix::make(input.start_volumes, master_volume_);

  // The old player is already gone at this point, so failing to open a sink leaves nothing
  // playing.
  std::optional<audioout::Player> player = sound.create_sink();
  if (!player) return std::unexpected(PlayerError::sink());

  auto [stinger_tx, stinger_rx] = stinger_channel(graveyard_);
  auto [follower_tx, follower_rx] = follower_channel(graveyard_);
  // The mix takes the receiving ends of both channels; the sending ends are stored once playback
  // has started.
  player->append(MasterMix(std::move(input.layers), shared, start_frame, loop_jump, handoff_frame,
                           std::move(stinger_rx), std::move(follower_rx)));
  player->play();
  player_ = std::move(player);
  shared_ = shared;
  stinger_tx_ = std::move(stinger_tx);
  follower_tx_ = std::move(follower_tx);

  if (self_loop) {
    playback.song_end.reset();
  } else {
    playback.song_end = end_frame;
    shared->set_expects_follower(true);
  }
  return {};
}

// Also forgets the document, so enter_song does nothing until the next play_at. Parameters and
// master volume are kept.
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
}

void SongPlayer::pause() {
  if (player_) player_->pause();
}

void SongPlayer::resume() {
  if (player_) player_->play();
}

bool SongPlayer::is_paused() const { return player_ && player_->is_paused(); }

// Depends on whether the player still holds sound, not on whether it is paused.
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
  // The output latency is taken off to give what is heard rather than what is mixed: 1 s mixed
  // with 0.05 s latency reads 0.95 s. Just after the start it stays at zero.
  return mixed > output_latency_ ? mixed - output_latency_ : audioout::Duration::zero();
}

float SongPlayer::beat_at_seconds(double seconds) const {
  const float t = static_cast<float>(seconds);
  const float per_second = tempo_.bpm / 60.0f;
  // With a ratio near 1 the growth goes to zero and the formula below would divide by it; a steady
  // tempo is its limit.
  if (std::fabs(tempo_.ratio - 1.0f) < 0.0001f) return per_second * t;
  const float growth = tempo_.ratio - 1.0f;
  // The tempo changes linearly over beats, from bpm at beat 0 to bpm * ratio at the end of the
  // span, which makes beats exponential in time. At 120 bpm, ratio 2 and span 16, one second
  // reaches about beat 2.13 instead of 2.
  return tempo_.span / growth * std::expm1(per_second * t * growth / tempo_.span);
}

std::optional<float> SongPlayer::current_song_beat() const {
  if (!playback_) return std::nullopt;
  return beat_at_seconds(std::chrono::duration<double>(position()).count());
}

std::optional<std::string> SongPlayer::current_subtitle() const {
  return active_subtitle(subtitles_, beat_at_seconds(std::chrono::duration<double>(position()).count()));
}

std::vector<Levels> SongPlayer::layer_levels() const {
  std::vector<Levels> levels;
  if (!shared_) return levels;
  levels.reserve(layer_map_.size());
  for (const auto& index : layer_map_) {
    // A layer without a place in the mix still gets an empty entry, so the results line up with
    // layer_map_.
    levels.push_back(index && *index < shared_->layer_count() ? shared_->layer_levels(*index) : Levels{});
  }
  return levels;
}

Levels SongPlayer::master_levels() const { return shared_ ? shared_->master_levels() : Levels{}; }

void SongPlayer::set_layer_volume(std::size_t layer, float gain) {
  if (!shared_ || layer >= layer_map_.size() || !layer_map_[layer] || *layer_map_[layer] >= shared_->layer_count()) {
    return;
  }
  // The comparison turns negative gains and NaN into silence.
  shared_->set_layer_volume(*layer_map_[layer], gain > 0.0f ? gain : 0.0f);
}

void SongPlayer::set_master_volume(float gain) {
  // Stored even when nothing plays, because enter_song starts the next mix with it.
  master_volume_ = gain > 0.0f ? gain : 0.0f;
  if (shared_) shared_->set_master_volume(master_volume_);
}

// Writes the snapshot's values over the runtime parameters and leaves the others alone. It returns
// false without playback or for an unknown name.
bool SongPlayer::apply_snapshot(std::string_view name) {
  if (!playback_) return false;
  const Snapshot* snapshot = multisong::resolve_snapshot(*playback_->document, name);
  if (snapshot == nullptr) return false;
  for (const auto& [parameter, value] : snapshot->values) params[parameter] = value;
  return true;
}

std::expected<void, PlayerError> SongPlayer::play_stinger_transposed(const SoundBank& bank, const std::string& motif,
                                                                     const std::string& sound, std::uint8_t quantize,
                                                                     const std::optional<std::filesystem::path>& origin,
                                                                     float transpose) {
  // Without a running mix the request is dropped and still counts as success.
  if (!stinger_tx_ || !shared_) return {};
  Layer layer;
  song::MotifInstance placement;
  placement.motif = motif;
  placement.sound = sound;
  placement.transpose = transpose;
  // The motif is wrapped in a temporary layer, so it goes through the normal layer renderer at the
  // current song's tempo.
  layer.motifs.push_back(std::move(placement));
  auto buffer = render_layer(layer, bank, origin, tempo_);
  if (!buffer) return std::unexpected(std::move(buffer.error()));
  if (buffer->empty()) return {};

  // This is the raw mix position, not position(), because the start frame is counted in mixed
  // frames without the latency.
  const std::uint64_t now = shared_->position_frames();
  std::uint64_t start = now;
  // 0 starts at once, 1 on the next beat, and any other value on the next bar.
  if (quantize != 0) {
    const float beat = beat_at_seconds(static_cast<double>(now) / 44'100.0);
    float next = 0.0f;
    if (quantize == 1) {
      // Exactly on a beat this still picks the following one: beat 4.0 gives 5.
      next = std::floor(beat) + 1.0f;
    } else {
      const float bar = std::fmax(beats_per_bar_, 1.0f);
      // With 4 beats per bar, beat 5.5 lies in bar 1, so the stinger starts at beat 8.
      next = (std::floor(beat / bar) + 1.0f) * bar;
    }
    start = frame_of_seconds(tempo_.seconds_at(next));
  }
  stinger_tx_->send(PendingStinger{std::move(*buffer), start});
  return {};
}

}  // namespace songloom::track::player
