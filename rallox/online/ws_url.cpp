#include "online/ws_url.hpp"

#include <cctype>

#include <fmt/format.h>
#include "basis/parse.hpp"

namespace rallox::online {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter because std::tolower is undefined for negative values, which a plain char
    // can hold.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::expected<WsUrl, std::string> parse_ws_url(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) {
    return std::unexpected(fmt::format("Invalid URL: {}", url));
  }
  const std::string_view scheme = url.substr(0, scheme_end);
  if (!iequals(scheme, "ws")) {
    return std::unexpected(fmt::format("Unsupported URL scheme: {}", scheme));
  }
  std::string_view rest = url.substr(scheme_end + 3);
  // Without a "#", find returns npos and substr keeps the whole text.
  rest = rest.substr(0, rest.find('#'));
  const auto authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  WsUrl result;
  if (authority_end == std::string_view::npos) {
    result.target = "/";
  } else if (rest[authority_end] == '?') {
    result.target = fmt::format("/{}", rest.substr(authority_end));
  } else {
    result.target = std::string(rest.substr(authority_end));
  }
  // Addresses with user information in front of the host are refused.
  if (authority.find('@') != std::string_view::npos) {
    return std::unexpected(fmt::format("Invalid URL: {}", url));
  }

  std::string_view host = authority;
  std::string_view port;
  // Brackets are handled before any search for a colon, because an IPv6 address contains colons
  // itself: "[::1]:9000" gives host "::1" and port "9000".
  if (authority.starts_with("[")) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) {
      return std::unexpected(fmt::format("Invalid URL: {}", url));
    }
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(":")) {
        return std::unexpected(fmt::format("Invalid URL: {}", url));
      }
      port = after.substr(1);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) {
    return std::unexpected(fmt::format("Invalid URL: {}", url));
  }
  result.host = std::string(host);
  // An absent port and an empty one, as in "host:", both keep the default of 80.
  if (!port.empty()) {
    const auto number = basis::parse_int<std::uint16_t>(port);
    if (!number || *number == 0 || port.starts_with("+")) {
      return std::unexpected(fmt::format("Invalid port in URL: {}", url));
    }
    result.port = *number;
  }
  return result;
}

}  // namespace rallox::online
