/*
 * Decodes, checks, repairs and filters UTF-8 text. The decoding step is the one place that judges
 * sequences; the other functions that walk a text advance by the length it reports, directly or
 * through the iterator. That length is at least 1 even for bad input, so each walk ends. Encoding
 * is the reverse path, used to write repaired or filtered text.
 */
#include "basis/utf8.hpp"

namespace basis {

Utf8Step decode_utf8_step(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  int length = 0;
  char32_t scalar = 0;
  // The allowed range of the second byte is what rules out overlongs, surrogates and values
  // above U+10FFFF; every later byte is a plain continuation byte.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    scalar = lead & 0x0F;
    // E0 9F BF would spell U+07FF, which fits in two bytes, and ED A0 80 would spell the surrogate
    // U+D800.
    if (lead == 0xE0) {
      second_low = 0xA0;
    } else if (lead == 0xED) {
      second_high = 0x9F;
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    scalar = lead & 0x07;
    // F0 8F BF BF would spell U+FFFF, which fits in three bytes, and F4 90 80 80 would spell
    // U+110000.
    if (lead == 0xF0) {
      second_low = 0x90;
    } else if (lead == 0xF4) {
      second_high = 0x8F;
    }
  } else {
    // A stray continuation byte, C0, C1 or F5..FF: no sequence starts here.
    return {replacement_character, 1, false};
  }
  for (int i = 1; i < length; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    // The i bytes before the failure were acceptable, so they are the maximal subpart. The
    // offending byte is not consumed: E2 82 41 yields length 2, and 41 is then decoded as "A".
    // Text that ends too early takes the same way out.
    if (index >= bytes.size() || byte(index) < low || byte(index) > high) {
      return {replacement_character, static_cast<std::uint8_t>(i), false};
    }
    // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
    scalar = (scalar << 6) | (byte(index) & 0x3F);
  }
  return {scalar, static_cast<std::uint8_t>(length), true};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step step = decode_utf8_step(bytes.substr(i));
    if (!step.valid) {
      return false;
    }
    i += step.length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: one bad byte becomes the three bytes of U+FFFD, so the result can outgrow
  // it.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Utf8Step step = decode_utf8_step(bytes.substr(i));
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      append_utf8(out, replacement_character);
    }
    i += step.length;
  }
  return out;
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  // An upper bound, since each scalar uses up at least one byte.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Utf8Step step = decode_utf8_step(bytes.substr(i));
    out.push_back(step.scalar);
    i += step.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t scalar) {
  if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) {
    scalar = replacement_character;
  }
  const auto put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (scalar < 0x80) {
    put(scalar);
  } else if (scalar < 0x800) {
    // U+00E9 becomes C3 A9: the upper bits 3 go into the lead, the lower six, 0x29, into the
    // continuation byte.
    put(0xC0 | (scalar >> 6));
    put(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    put(0xE0 | (scalar >> 12));
    put(0x80 | ((scalar >> 6) & 0x3F));
    put(0x80 | (scalar & 0x3F));
  } else {
    put(0xF0 | (scalar >> 18));
    put(0x80 | ((scalar >> 12) & 0x3F));
    put(0x80 | ((scalar >> 6) & 0x3F));
    put(0x80 | (scalar & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  if (c <= 0x20) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  }
  if (c < 0x85) {
    return false;
  }
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  // `begin` at text.size() means that nothing but white space was seen yet; a real start is
  // smaller.
  std::size_t begin = text.size();
  std::size_t end = 0;
  // The iterators hold their own view of the text, so they outlive the temporary Utf8Scalars
  // objects.
  for (auto it = Utf8Scalars(text).begin(), last = Utf8Scalars(text).end(); it != last; ++it) {
    const bool white = it.valid() && is_white_space(*it);
    if (!white) {
      if (begin == text.size()) {
        begin = it.offset();
      }
      // Overwritten at each non-white character, so inner spaces stay: " a b " ends with begin 1
      // and end 4.
      end = it.offset() + it.length();
    }
  }
  if (begin == text.size()) {
    return text.substr(text.size());
  }
  return text.substr(begin, end - begin);
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// A lone byte 85 is ill-formed, not the control U+0085, so it comes out as U+FFFD instead of
// vanishing.
std::string remove_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : Utf8Scalars(text)) {
    if (!is_control(c)) {
      append_utf8(out, c);
    }
  }
  return out;
}

}  // namespace basis
