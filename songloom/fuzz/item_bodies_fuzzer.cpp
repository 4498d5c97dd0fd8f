// Feeds arbitrary item bodies to the tuning, reverb and wave readers and arbitrary lines to the
// token readers. Whatever reads must write a text that reads back and writes the same again.

#include "fuzz_checks.hpp"

#include "songloom/track/format.hpp"
#include "songloom/track/multisong/reverb.hpp"
#include "songloom/track/multisong/tuning.hpp"
#include "songloom/track/multisong/wave.hpp"
#include "songloom/track/serialize.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace songloom::track;

using songloom::fuzzing::check;
using songloom::fuzzing::lines_of;

template <class Parse, class Serialize, class Settled>
void check_round_trip(const std::vector<std::string>& lines, Parse parse, Serialize serialize, Settled settled,
                      const char* what) {
  const auto first = parse(lines);
  if (!first || !settled(*first)) {
    return;
  }
  std::string text;
  serialize(*first, text);
  const auto second = parse(lines_of(text.substr(0, text.empty() ? 0 : text.size() - 1)));
  check(second.has_value(), what);
  std::string again;
  serialize(*second, again);
  check(again == text, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = lines_of(text);

  const auto always = [](const auto&) { return true; };
  // A first ratio that is infinite or not a number cannot be divided out, so such a tuning keeps
  // changing each time it is read.
  const auto normalized = [](const songloom::song::Tuning& t) { return std::isfinite(t.ratios.front()); };
  check_round_trip(lines, multisong::parse_tuning, multisong::serialize_tuning, normalized, "tuning");
  check_round_trip(lines, multisong::parse_reverb_preset, multisong::serialize_reverb_preset, always, "reverb");
  check_round_trip(lines, multisong::parse_wave, multisong::serialize_wave, always, "wave");

  for (const std::string& line : lines) {
    (void)format::parse_wave_points(line, 1);
    format::Tokens tokens(line);
    while (const auto token = tokens.next()) {
      check(!token->empty(), "empty token");
      if (const auto value = format::parse_float(*token, 1, "x")) {
        const auto back = format::parse_float(serialize::float_text(*value), 1, "x");
        check(
            back && (std::isnan(*value) ? std::isnan(*back)
                                        : std::bit_cast<std::uint32_t>(*back) == std::bit_cast<std::uint32_t>(*value)),
            "number form");
        const auto trimmed = format::parse_float(serialize::trim_float(*value), 1, "x");
        check(trimmed && (std::isnan(*value) || *trimmed == *value), "trimmed number form");
      }
      format::Tokens rest = tokens;
      (void)format::parse_arpeggio(*token, rest, 1);
      format::Tokens quoted = tokens;
      (void)format::read_quoted(*token, quoted, 1);
    }
  }
  return 0;
}
