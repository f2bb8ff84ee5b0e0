// The address of the console's metrics (`--metrics HOST:PORT`): an IP address and a port. The
// metrics tell the console's work to whoever reaches them and take no password, so they are
// served on a loopback address unless the operator says otherwise with `--metrics-any`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qor::console {

struct MetricsAddress {
  std::string host;    // an IPv4 or IPv6 address, without brackets
  std::uint16_t port;  // 0: a free port that the system chooses
  bool operator==(const MetricsAddress&) const = default;
};

// "127.0.0.1:9464", "[::1]:9464", "localhost:9464" (read as 127.0.0.1). Returns the address,
// or a sentence saying what is wrong with `text`: not of that form, a port that is no number
// from 0 to 65535, a host that is no IP address, or one that is not loopback while
// `any_address` is false.
std::variant<MetricsAddress, std::string> ParseMetricsAddress(std::string_view text,
                                                              bool any_address);

// "127.0.0.1:9464", "[::1]:9464".
std::string MetricsAddressText(const MetricsAddress& address);

}  // namespace qor::console
