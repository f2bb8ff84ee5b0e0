// Addresses (tccom130) and availability types (tcccp001).
#include "erpsim/sample_table.h"

namespace qor::erp {
namespace {

void AddressesRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  r.Set("cadr", Format("AD%08lld", i))
      .Set("nama", Format("%s Services %lld", Surname(g).c_str(), i))
      .Set("namc", Format("Main Street %lld", g.Int(1, 400)))
      .Set("hono", OrNull(g.Chance(10), Format("%lld%s", g.Int(1, 200), g.Chance(20) ? "a" : "")))
      .Set("name", City(g))
      .Set("pstc", Format("%05lld", g.Int(1000, 99999)))
      .Set("dist", OrNull(g.Chance(10), g.Amount(0, 500)));
}

// The four types that calendar periods use, the last of them not available; then codes that
// `change` may add.
void AvailabilityTypeRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  r.Set("ract", i < 4 ? kAvailabilityTypes[i] : Format("AT%03lld", i - 4))
      .Set("dsca", Format("Availability %lld", i))
      .Set("ptmu", g.Int(1, 2))
      .Set("hrsd", 8.0)
      .Set("avlb", i == 3 ? 2 : 1);
}

}  // namespace

std::vector<SampleTable> AddressSamples() {
  return {
      {.table = "tccom130",
       .count = [](const SampleScale& s) { return s.addresses; },
       .capacity = [](const SampleScale&) { return 100000000LL; },
       .row = AddressesRow},
      {.table = "tcccp001",
       .count = [](const SampleScale&) { return 4LL; },
       .capacity = [](const SampleScale&) { return 4LL + 900; },
       .row = AvailabilityTypeRow},
  };
}

}  // namespace qor::erp
