#include <songloom/track/upgrade.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using songloom::track::upgrade::sound_entry_line;

TEST(SoundEntryLine, OldSettingsGainTheirAtAndHarmonicsStay) {
  struct Case {
    std::string entry;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"decay 0.25 ease-out", "@decay 0.25 ease-out"},
      {"slide 5 0.04", "@slide 5 0.04"},
      {"vol-jitter 0.1", "@vol-jitter 0.1"},
      {"voice", "@voice"},
      {"sample \"a, b.wav\"", "@sample \"a, b.wav\""},
      {"arpeggio 0 4 7 rate 8", "@arpeggio 0 4 7 rate 8"},
      {"distortion\t1.5", "@distortion\t1.5"},
      {"release\xE2\x80\x83" "0.2", "@release\xE2\x80\x83" "0.2"},  // an em space ends the word too
      {"sine 0.5", "sine 0.5"},
      {"triangle@0.5 0.5", "triangle@0.5 0.5"},
      {"filter 800", "filter 800"},
      {"duty_sweep 0.1", "duty_sweep 0.1"},
      {"decays 1", "decays 1"},
      {"Volume 1", "Volume 1"},
      {"volume", "@volume"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(sound_entry_line(c.entry), c.line);
  }
  for (const char* setting : {"voice", "steps", "noise", "decay", "slide", "detune", "volume", "attack", "sample",
                              "sustain", "release", "vibrato", "tremolo", "arpeggio", "distortion", "vol-jitter"}) {
    EXPECT_EQ(sound_entry_line(std::string(setting) + " 1"), std::string("@") + setting + " 1");
  }
}

}  // namespace
