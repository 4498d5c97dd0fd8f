// The server address comes from the profile's online options, which the player types or edits in
// the file. An address that parses must name a host, a port other than 0 and a target path, and
// the address written back from those parts must parse to the same parts.
#include "online/ws_url.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto url = rallox::online::parse_ws_url(input);
  if (!url) {
    if (url.error().empty()) {
      std::fprintf(stderr, "a refused address without a reason\n");
      std::abort();
    }
    return 0;
  }
  if (url->host.empty() || url->port == 0 || !url->target.starts_with("/") ||
      url->target.find('#') != std::string::npos) {
    std::fprintf(stderr, "parts that no address has: host '%s', port %u, target '%s'\n", url->host.c_str(),
                 static_cast<unsigned>(url->port), url->target.c_str());
    std::abort();
  }
  // The port is split off at the last colon, so a host is written back as it is, unless it came
  // out of brackets with a "[" of its own, which only brackets keep apart from the port again.
  const bool bracketed = url->host.starts_with("[");
  const std::string written =
      "ws://" + (bracketed ? "[" + url->host + "]" : url->host) + ":" + std::to_string(url->port) + url->target;
  const auto again = rallox::online::parse_ws_url(written);
  if (!again || again->host != url->host || again->port != url->port || again->target != url->target) {
    std::fprintf(stderr, "the parts do not read back from %s\n", written.c_str());
    std::abort();
  }
  return 0;
}
