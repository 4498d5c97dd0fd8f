// Cross-checks the UTF-8 validator, the lossy decoders, the iterator and trimming on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "basis/utf8.hpp"

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool valid = basis::is_valid_utf8(bytes);
  const std::string repaired = basis::to_utf8_lossy(bytes);
  const std::u32string scalars = basis::decode_utf8_lossy(bytes);

  // Repair changes exactly the invalid inputs, and its output is always valid.
  check(valid == (repaired == bytes));
  check(basis::is_valid_utf8(repaired));

  // Both decoders agree, and re-encoding the scalars gives the repaired text.
  std::string encoded;
  for (char32_t c : scalars) {
    check(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
    basis::append_utf8(encoded, c);
  }
  check(encoded == repaired);
  check(basis::decode_utf8_lossy(repaired) == scalars);

  // The iterator walks the same scalars over contiguous sequences covering every byte.
  std::size_t index = 0;
  std::size_t expected_offset = 0;
  const basis::Utf8Scalars range(bytes);
  for (auto it = range.begin(); it != range.end(); ++it) {
    check(index < scalars.size() && *it == scalars[index]);
    check(it.offset() == expected_offset && it.length() >= 1 && it.length() <= 4);
    check(it.valid() || *it == basis::replacement_character);
    expected_offset += it.length();
    ++index;
  }
  check(index == scalars.size() && expected_offset == size);

  // Trimming gives a piece of the input that neither starts nor ends with white space.
  const std::string_view trimmed = basis::trim_white_space(bytes);
  check(trimmed.data() >= bytes.data() && trimmed.data() + trimmed.size() <= bytes.data() + bytes.size());
  if (!trimmed.empty()) {
    const basis::Utf8Scalars trimmed_scalars(trimmed);
    auto first = trimmed_scalars.begin();
    check(!(first.valid() && basis::is_white_space(*first)));
    auto last = first;
    for (auto it = first; it != trimmed_scalars.end(); ++it) {
      last = it;
    }
    check(!(last.valid() && basis::is_white_space(*last)));
  }
  check(basis::trim_white_space(trimmed) == trimmed);

  const std::string cleaned = basis::remove_control_characters(bytes);
  for (char32_t c : basis::Utf8Scalars(cleaned)) {
    check(!basis::is_control(c));
  }
  return 0;
}
