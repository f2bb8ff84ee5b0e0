/*
 * Table-driven tests of ParseMetricsAddress and MetricsAddressText. The first test runs loopback
 * and non-loopback hosts with and without permission for any address, then malformed forms: a
 * missing host or port, an unbracketed IPv6 address, a bad port, and a non-IP host. The second
 * test checks that an address written as text parses back to the same address.
 */
#include "console/rules/metrics_address.h"

#include <gtest/gtest.h>

namespace qor::console {
namespace {

// Loopback addresses are served as given; any other needs --metrics-any; what is no address
// is named with the reason.
TEST(MetricsAddressTest, LoopbackUnlessAnyIsAllowed) {
  const struct {
    const char* text;
    bool any;
    const char* host;    // nullptr: refused
    int port;            // the port, or nothing when refused
    const char* reason;  // part of the refusal
  } cases[] = {
      {"127.0.0.1:9464", false, "127.0.0.1", 9464, ""},
      {"127.8.9.10:0", false, "127.8.9.10", 0, ""},
      {"localhost:65535", false, "127.0.0.1", 65535, ""},
      {"[::1]:9464", false, "::1", 9464, ""},
      {"[::ffff:127.0.0.1]:9464", false, "::ffff:127.0.0.1", 9464, ""},
      {"10.0.0.1:9464", false, nullptr, 0, "is not a loopback address"},
      {"0.0.0.0:9464", false, nullptr, 0, "--metrics-any"},
      {"[::]:9464", false, nullptr, 0, "is not a loopback address"},
      {"[::ffff:10.0.0.1]:9464", false, nullptr, 0, "is not a loopback address"},
      {"10.0.0.1:9464", true, "10.0.0.1", 9464, ""},
      {"0.0.0.0:9464", true, "0.0.0.0", 9464, ""},
      {"[::]:1", true, "::", 1, ""},
      {"9464", false, nullptr, 0, "is not HOST:PORT"},
      {":9464", false, nullptr, 0, "is not HOST:PORT"},
      {"", false, nullptr, 0, "is not HOST:PORT"},
      {"::1:9464", false, nullptr, 0, "goes in brackets"},
      {"[::1]9464", false, nullptr, 0, "in brackets"},
      {"127.0.0.1:", false, nullptr, 0, "the port must be a number"},
      {"127.0.0.1:65536", false, nullptr, 0, "the port must be a number"},
      {"127.0.0.1:-1", false, nullptr, 0, "the port must be a number"},
      {"127.0.0.1:94x", false, nullptr, 0, "the port must be a number"},
      {"metrics.example:9464", true, nullptr, 0, "must be an IP address"},
      {"127.0.0.256:9464", true, nullptr, 0, "must be an IP address"},
  };
  // Each row is parsed with its own `any` flag, so the same text can appear once refused and once
  // accepted.
  for (const auto& c : cases) {
    const auto parsed = ParseMetricsAddress(c.text, c.any);
    if (c.host != nullptr) {
      ASSERT_TRUE(std::holds_alternative<MetricsAddress>(parsed))
          << c.text << ": " << std::get<std::string>(parsed);
      EXPECT_EQ(std::get<MetricsAddress>(parsed), (MetricsAddress{c.host, std::uint16_t(c.port)}))
          << c.text;
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
      const std::string& why = std::get<std::string>(parsed);
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
      // Whatever the reason, the sentence must also quote the input as given, which comes from the
      // prefix every refusal shares.
      EXPECT_NE(why.find(std::string("\"") + c.text + "\""), std::string::npos) << why;
    }
  }
}

// Covers one host without a colon and one with, so both branches of MetricsAddressText are used.
TEST(MetricsAddressTest, TheAddressAsText) {
  const struct {
    MetricsAddress address;
    const char* text;
  } cases[] = {{{"127.0.0.1", 9464}, "127.0.0.1:9464"}, {{"::1", 80}, "[::1]:80"}};
  for (const auto& c : cases) {
    EXPECT_EQ(MetricsAddressText(c.address), c.text);
    // Parsing with `any_address` false works here because both hosts are loopback.
    const auto back = ParseMetricsAddress(c.text, false);
    ASSERT_TRUE(std::holds_alternative<MetricsAddress>(back)) << c.text;
    EXPECT_EQ(std::get<MetricsAddress>(back), c.address) << c.text;
  }
}

}  // namespace
}  // namespace qor::console
