/*
 * Lets fmt print the canvas's value types by specialising its formatter for each. fmt calls a
 * formatter's parse on the text after the colon, then format on the value. The types printed as
 * text take parse from the string_view formatter, while the two flag sets with a parse of their
 * own choose there between names and a number. The specialisations must be visible wherever such a
 * value is formatted, so code that prints one includes this header.
 */
#pragma once
// Text forms of the canvas's value types for {fmt}, apart from the types themselves so that the
// headers every drawing file includes do not pull the formatting library in.

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "plenvas/error.hpp"
#include "plenvas/geometry.hpp"
#include "plenvas/image.hpp"
#include "plenvas/path/cache.hpp"
#include "plenvas/text/atlas.hpp"
#include "plenvas/text/font.hpp"
#include "plenvas/text/font_id.hpp"

// The inherited parse accepts string specs such as a width, but format writes straight to the
// output, so they have no effect here.
template <>
struct fmt::formatter<plenvas::Position> : fmt::formatter<std::string_view> {
  auto format(const plenvas::Position& p, fmt::format_context& ctx) const {
    // Doubled braces are fmt's escape for one literal brace: x 1.5 and y 2.5 give "Position { x:
    // 1.5, y: 2.5 }".
    return fmt::format_to(ctx.out(), "Position {{ x: {}, y: {} }}", p.x, p.y);
  }
};

template <>
struct fmt::formatter<plenvas::Vector> : fmt::formatter<std::string_view> {
  auto format(const plenvas::Vector& v, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "Vector {{ x: {}, y: {} }}", v.x, v.y);
  }
};

template <>
struct fmt::formatter<plenvas::Bounds> : fmt::formatter<std::string_view> {
  auto format(const plenvas::Bounds& b, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "Bounds {{ minx: {}, miny: {}, maxx: {}, maxy: {} }}", b.minx, b.miny, b.maxx,
                          b.maxy);
  }
};

template <>
struct fmt::formatter<plenvas::ErrorKind> : fmt::formatter<std::string_view> {
  auto format(const plenvas::ErrorKind&, fmt::format_context& ctx) const {
    // Going through the base formatter applies width and alignment. The value itself is not read,
    // so log detail() separately when the cause matters.
    return fmt::formatter<std::string_view>::format(plenvas::ErrorKind::text(), ctx);
  }
};

template <>
struct fmt::formatter<plenvas::ImageFlags> : fmt::formatter<std::uint32_t> {
  // Set by parse and read by format, which is const and cannot change it.
  bool as_text = false;
  constexpr auto parse(fmt::format_parse_context& ctx) {
    // Both "{}" and "{:}" arrive here with nothing before the closing brace and select the names.
    if (ctx.begin() == ctx.end() || *ctx.begin() == '}') {
      as_text = true;
      return ctx.begin();
    }
    return fmt::formatter<std::uint32_t>::parse(ctx);
  }
  auto format(plenvas::ImageFlags flags, fmt::format_context& ctx) const {
    if (as_text) return fmt::format_to(ctx.out(), "{}", flags.to_string());
    // With a spec the raw bits print as an integer: bits 5 under "{:#x}" give "0x5".
    return fmt::formatter<std::uint32_t>::format(flags.bits(), ctx);
  }
};

template <>
struct fmt::formatter<plenvas::PointFlags> : fmt::formatter<unsigned> {
  bool as_text = false;
  // Same choice as for ImageFlags: an empty spec gives names, and anything else must be a valid
  // integer spec.
  constexpr auto parse(fmt::format_parse_context& ctx) {
    if (ctx.begin() == ctx.end() || *ctx.begin() == '}') {
      as_text = true;
      return ctx.begin();
    }
    return fmt::formatter<unsigned>::parse(ctx);
  }
  auto format(plenvas::PointFlags flags, fmt::format_context& ctx) const {
    if (as_text) return fmt::format_to(ctx.out(), "{}", flags.to_string());
    return fmt::formatter<unsigned>::format(flags.bits(), ctx);
  }
};

template <>
struct fmt::formatter<plenvas::FontId> : fmt::formatter<std::string_view> {
  auto format(const plenvas::FontId& id, fmt::format_context& ctx) const {
    // Index 3 with version 1 prints as "FontId(3v1)".
    return fmt::format_to(ctx.out(), "FontId({}v{})", id.index, id.version);
  }
};

template <>
struct fmt::formatter<plenvas::FontFlags> : fmt::formatter<std::string_view> {
  auto format(plenvas::FontFlags flags, fmt::format_context& ctx) const {
    // Prints the bits in decimal, not as names: bits 5 give "FontFlags(5)".
    return fmt::format_to(ctx.out(), "FontFlags({})", flags.bits());
  }
};

template <>
struct fmt::formatter<plenvas::FontMetrics> : fmt::formatter<std::string_view> {
  auto format(const plenvas::FontMetrics& m, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(),
                          "FontMetrics {{ ascender: {}, descender: {}, height: {}, weight: {}, width: {}, flags: {} }}",
                          m.ascender, m.descender, m.height, m.weight, m.width, m.flags);
  }
};

template <>
struct fmt::formatter<plenvas::RenderMode> : fmt::formatter<std::string_view> {
  auto format(plenvas::RenderMode mode, fmt::format_context& ctx) const {
    // Every mode other than Fill prints as "Stroke", so a new enumerator needs its own case here.
    return fmt::formatter<std::string_view>::format(mode == plenvas::RenderMode::Fill ? "Fill" : "Stroke", ctx);
  }
};
