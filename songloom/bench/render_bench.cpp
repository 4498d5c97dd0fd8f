// Layer render speed as a multiple of real time: seconds of stereo audio rendered per second of
// work, for layers shaped like the game's music (a lead line, a bass line, pad chords, a noise
// percussion track placed through a motif, and the lead's layer behind an echo and a reverb),
// and for a line played by each instrument of the built-in library.
#include "songloom/track/graph.hpp"
#include "songloom/track/player/effects.hpp"
#include "songloom/track/player/render.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace songloom::track::player {
namespace {

// A sound bank held in plain lists, enough for the layers built here. Kinds of item it does not
// hold answer nullptr, as does an unknown name. The pointers it hands out point into the lists, so
// the lists must not change while a render uses them.
class Bank final : public SoundBank {
 public:
  std::vector<std::pair<std::string, song::Sound>> sounds;
  std::vector<std::pair<std::string, std::vector<song::Note>>> motifs;

  const song::Sound* sound(std::string_view name) const override { return find(sounds, name); }
  const Layer* layer(std::string_view) const override { return nullptr; }
  const std::vector<song::Note>* motif(std::string_view name) const override { return find(motifs, name); }
  const std::vector<song::WavePoint>* wave(std::string_view) const override { return nullptr; }
  const song::Tuning* tuning(std::string_view) const override { return nullptr; }
  const multisong::ReverbPreset* reverb_preset(std::string_view) const override { return nullptr; }

 private:
  template <class T>
  static const T* find(const std::vector<std::pair<std::string, T>>& list, std::string_view name) {
    // Binding by reference matters: the returned address has to be that of the stored element, not
    // of a loop copy. The first of two equal names wins.
    for (const auto& [key, value] : list) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

// The length in beats goes into the last segment, because a note has no separate length set here.
song::Note note(std::string sound, float start, float beats, float pitch) {
  song::Note n;
  n.sound = std::move(sound);
  n.start = start;
  n.pitch = pitch;
  n.last_segment = {0.0f, beats, song::Curve::ease()};
  return n;
}

Bank make_bank() {
  Bank bank;
  song::Sound lead;
  lead.harmonics = {{"saw", 1.0f, 0.6f, 0.0f}, {"triangle", 2.0f, 0.3f, 0.0f}};
  lead.attack = {0.01f, song::Curve::linear()};
  lead.decay = {0.1f, song::Curve::ease()};
  lead.sustain = 0.7f;
  lead.release = {0.1f, song::Curve::ease()};
  lead.vibrato = {"", 5.0f, 0.2f};
  lead.filter_cutoff = 3'000.0f;
  lead.detune = 0.05f;
  lead.volume = 0.5f;
  song::Sound bass;
  bass.harmonics = {{"hard_square", 1.0f, 0.5f, 0.0f}, {"sine", 0.5f, 0.5f, 0.0f}};
  bass.attack = {0.005f, song::Curve::linear()};
  bass.release = {0.05f, song::Curve::ease()};
  bass.volume = 0.6f;
  song::Sound pad;
  pad.harmonics = {{"sine", 1.0f, 0.5f, 0.0f}, {"sine", 2.0f, 0.25f, 0.0f}, {"triangle", 3.0f, 0.1f, 0.0f}};
  pad.attack = {0.3f, song::Curve::ease()};
  pad.release = {0.5f, song::Curve::ease()};
  pad.tremolo = {"sine", 3.0f, 0.2f};
  pad.volume = 0.3f;
  song::Sound hat;
  hat.noise = 0.8f;
  hat.decay = {0.05f, song::Curve::ease()};
  hat.sustain = 0.0f;
  hat.filter_cutoff = 8'000.0f;
  bank.sounds = {{"lead", lead}, {"bass", bass}, {"pad", pad}, {"hat", hat}};
  std::vector<song::Note> beat;
  // Eight notes from beat 0 to 3.5 fill four beats, which is the spacing at which hat_layer places
  // the motif.
  for (int i = 0; i < 8; ++i) beat.push_back(note("", static_cast<float>(i) * 0.5f, 0.25f, 0.0f));
  bank.motifs = {{"eighths", beat}};
  return bank;
}

// 64 beats at 120 bpm: 32 seconds.
constexpr float beats = 64.0f;
// The layer builders fill these 64 beats through their own loop counts: 128 half beats, 64 beats
// or 16 bars of four. A new length has to be changed there too.
const song::Tempo tempo{120.0f, 1.0f, beats};

Layer lead_layer() {
  Layer layer("lead");
  const float line[] = {0, 2, 4, 7, 9, 7, 4, 2};
  for (int i = 0; i < 128; ++i) layer.notes.push_back(note("lead", i * 0.5f, 0.5f, line[i % 8]));
  return layer;
}

// Integer division holds each pitch for four beats: i = 0 to 3 gives -24, 4 to 7 gives -19, then
// -14 and -9, and i = 16 starts over at -24.
Layer bass_layer() {
  Layer layer("bass");
  for (int i = 0; i < 64; ++i)
    layer.notes.push_back(note("bass", static_cast<float>(i), 1.0f, -24.0f + (i / 4 % 4) * 5.0f));
  return layer;
}

// Each bar stacks three notes at the same start, at pitches -12, -8 and -5, so three pad voices
// sound together.
Layer pad_layer() {
  Layer layer("pad");
  for (int bar = 0; bar < 16; ++bar) {
    for (float step : {0.0f, 4.0f, 7.0f}) layer.notes.push_back(note("pad", bar * 4.0f, 4.0f, step - 12.0f));
  }
  return layer;
}

// Holds no notes of its own. All 128 come from 16 placements of the motif, so this case includes
// the motif lookup and expansion in the measured time.
Layer hat_layer() {
  Layer layer("hats");
  for (int bar = 0; bar < 16; ++bar) {
    layer.motifs.push_back(song::MotifInstance{"eighths", "hat", std::nullopt, {}, bar * 4.0f, 0.0f, std::nullopt});
  }
  return layer;
}

// Times rendering plus effects and reports audio seconds per second of work. The rate counter
// multiplies the seconds of one iteration by the iterations and divides by the time, so 32 s of
// audio rendered in 0.1 s reads as 320.
void render_with(benchmark::State& state, const SoundBank& bank, const Layer& layer,
                 const std::vector<song::Effect>& chain) {
  const std::map<std::string, float> params;
  double seconds = 0.0;
  for (auto _ : state) {
    // A fresh buffer per iteration is needed because the effects work in place and would otherwise
    // pile up.
    auto buffer = render_layer(layer, bank, std::nullopt, tempo);
    if (!buffer) {
      state.SkipWithError(buffer.error().message().c_str());
      return;
    }
    apply_effects(*buffer, chain, 44'100.0f, params);
    // The buffer is interleaved stereo, so half its size is the frame count. It is read after the
    // effects, so the length is that of the final audio.
    seconds = static_cast<double>(buffer->size() / 2) / 44'100.0;
    benchmark::DoNotOptimize(buffer->data());
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The bank and the chain are built before the timed loop and do not count. Without effects the
// chain stays empty, so the lead with and without them differs only by the cost of the chain.
void render(benchmark::State& state, Layer layer, bool effects) {
  const Bank bank = make_bank();
  std::vector<song::Effect> chain;
  if (effects) {
    chain = {{song::effects::Echo{0.375f, 0.35f, 0.25f}}, {song::effects::Reverb{0.6f, 0.7f, 0.3f, 0.02f}}};
  }
  render_with(state, bank, layer, chain);
}

BENCHMARK_CAPTURE(render, lead, lead_layer(), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, bass, bass_layer(), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, pad_chords, pad_layer(), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, hats_motif, hat_layer(), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(render, lead_echo_reverb, lead_layer(), true)->Unit(benchmark::kMillisecond);

// The library instruments as a document imports them.
const DocumentBank& library_bank() {
  static const DocumentBank bank = [] {
    const std::pair<std::string, std::string> source{"bench.track", "@import std:instruments\n\n# Songs\n\n## bench\n"};
    auto program = track::graph::SongProgram::from_sources("bench.track", std::span(&source, 1));
    if (!program) {
      std::fprintf(stderr, "the library does not load: %s\n", program.error().message().c_str());
      std::abort();
    }
    return DocumentBank(std::make_shared<const MusicDocument>(std::move(program->document)));
  }();
  return bank;
}

// A line of overlapping notes, one every half beat and each a beat long, over two octaves.
Layer instrument_line(const std::string& sound) {
  Layer layer(sound);
  const float line[] = {0, 7, 12, 16, 19, 12, 7, 4, -5, 0, 4, 7, 12, 7, 4, 0};
  for (int i = 0; i < 128; ++i) layer.notes.push_back(note(sound, i * 0.5f, 1.0f, line[i % 16] - 12.0f));
  return layer;
}

void render_instrument(benchmark::State& state, const std::string& sound) {
  render_with(state, library_bank(), instrument_line(sound), {});
}

// The instrument names are known only once the library is loaded, so these cases are registered by
// code instead of a macro. The variable exists to run that code before main starts the benchmarks.
[[maybe_unused]] const bool instruments_registered = [] {
  for (const auto& item : library_bank().document().sections.sounds.items) {
    benchmark::RegisterBenchmark(("instrument/" + item.name).c_str(), render_instrument, item.name)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace songloom::track::player
