#include "console/rules/metrics_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

#include "common/text.h"

namespace qor::console {
namespace {

// Whether `host` is an IP address, and whether it is one of this machine's loopback ones
// (127.0.0.0/8, ::1, and ::ffff:127.x.y.z, the IPv4 loopback written as IPv6).
struct HostKind {
  bool address = false;
  bool loopback = false;
};

// IPv4 is tried first, then IPv6; text that is neither, such as a host name, gives both flags
// false. For IPv6, only the exact all-zero-but-last-byte address counts as loopback, or a mapped
// address whose first IPv4 byte is 127.
HostKind Kind(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    return {true, (ntohl(v4.s_addr) >> 24) == 127};
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    const bool loopback = std::memcmp(v6.s6_addr, kLoopback, 16) == 0 ||
                          (std::memcmp(v6.s6_addr, kMapped, 12) == 0 && v6.s6_addr[12] == 127);
    return {true, loopback};
  }
  return {};
}

}  // namespace

std::variant<MetricsAddress, std::string> ParseMetricsAddress(std::string_view text,
                                                              bool any_address) {
  // Every refusal starts with this, so the operator sees the option and the exact text it was
  // given.
  const std::string shown = "--metrics \"" + EchoInput(text) + "\"";
  std::string host;
  std::string_view port_text;
  if (text.starts_with("[")) {
    // Searching for "]:" rather than "]" refuses "[::1]9464", where nothing separates the bracket
    // from the port. The substring from 1 to close drops both brackets: "[::1]:80" gives host
    // "::1".
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos) {
      return shown + " is not HOST:PORT (an IPv6 address in brackets: [::1]:9464)";
    }
    host = std::string(text.substr(1, close - 1));
    port_text = text.substr(close + 2);
  } else {
    // With rfind, the port is everything after the last colon. Position 0 means an empty host, as
    // in ":9464".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
      return shown + " is not HOST:PORT (for example 127.0.0.1:9464)";
    }
    host = std::string(text.substr(0, colon));
    // "::1:9464" splits into host "::1", which still holds colons and cannot be told apart from a
    // port, so brackets are required.
    if (host.find(':') != std::string::npos) {
      return shown + " is not HOST:PORT (an IPv6 address goes in brackets: [::1]:9464)";
    }
    port_text = text.substr(colon + 1);
  }
  unsigned port = 0;
  // from_chars on an unsigned reads no sign, so "-1" fails with an error code. "94x" stops early
  // and leaves `end` short of the end. "65536" parses but fails the range test, since the result
  // is later narrowed to 16 bits.
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() ||
      port > 65535) {
    return shown + ": the port must be a number from 0 to 65535";
  }
  // Only the exact lowercase word is rewritten. Anything else that is not an IP address is refused
  // below.
  if (host == "localhost") host = "127.0.0.1";
  const HostKind kind = Kind(host);
  if (!kind.address) {
    return shown + ": the host must be an IP address (127.0.0.1, [::1]) or localhost";
  }
  if (!kind.loopback && !any_address) {
    return shown +
           " is not a loopback address: the metrics take no password, so they are served on "
           "127.0.0.0/8 or ::1 unless --metrics-any allows any address";
  }
  return MetricsAddress{host, static_cast<std::uint16_t>(port)};
}

std::string MetricsAddressText(const MetricsAddress& address) {
  const std::string port = std::to_string(address.port);
  // A colon in the host can only come from IPv6, which needs brackets so that the port's colon
  // stays distinct.
  if (address.host.find(':') != std::string::npos) return "[" + address.host + "]:" + port;
  return address.host + ":" + port;
}

}  // namespace qor::console
