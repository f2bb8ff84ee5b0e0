// Service types (tsmdm030), configurations (tscfg220) and service objects (tscfg200).
#include "erpsim/sample_table.h"

namespace qor::erp {
namespace {

// The eight service types that activities use, then codes that `change` may add.
void ServiceTypesRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  // Indexes below 8 take the ERP's codes. From 8 on, codes run S10, S11 and so on, so the last
  // index the capacity allows, 97, gives S99.
  r.Set("cstp", i < 8 ? kServiceTypes[i] : Format("S%02lld", i - 8 + 10))
      .Set("desc", Format("Service type %lld", i))
      .Set("proc", OrNull(g.Chance(20), Format("PROC%02lld", g.Int(1, 20))))
      .Set("ract", kAvailabilityTypes[0]);
}

// The key uses the same pattern as SampleScale::Configuration, so references to configurations
// below `configurations` find this row. The three engineers are employees i, i+1 and i+2, each
// modulo the employee count.
void ConfigurationsRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  r.Set("ccfg", Format("CF%07lld", i))
      .Set("desc", Format("Installation %lld", i))
      .Set("ofbp", s.Partner(i))
      .Set("cwoc", s.Centre(i))
      .Set("csar", s.Area(i))
      .Set("tecr", s.Employee(i))
      .Set("teca", s.Employee(i + 1))
      .Set("tecb", OrNull(g.Chance(50), s.Employee(i + 2)))
      .Set("cusc", Format("UC%lld", g.Int(1, 5)))
      .Set("czon", Format("Z%lld", g.Int(1, 4)))
      .Set("dist", g.Amount(1, 200))
      .Set("trti", g.Amount(0, 4))
      .Set("ccal", s.Calendar(i))
      .Set("cadr", s.Address(i));
}

// Two objects per configuration.
void ServiceObjectsRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  // Object i belongs to configuration i / 2 with sequence 1 or 2: index 7 gives configuration 3,
  // sequence 2. OBJ numbered 2 * cfg is therefore each configuration's first object.
  r.Set("ccfg", s.Configuration(i / 2))
      .Set("crob", Format("OBJ%08lld", i))
      .Set("oseq", i % 2 + 1)
      .Set("desc", Format("Unit %lld", i))
      .Set("cogr", Format("GRP%lld", g.Int(0, 9)))
      .Set("cusc", Format("UC%lld", g.Int(1, 5)))
      .Set("manu", OrNull(g.Chance(20), Format("Maker %lld", g.Int(1, 50))))
      .Set("ccal", s.Calendar(i / 2))
      .Set("cdel", s.Address(i / 2));
}

}  // namespace

// Each capacity fits its key's digits: 10000000 configurations fit CF%07lld, and 20000000 objects
// fit OBJ%08lld. Objects count twice the configurations, two per configuration.
std::vector<SampleTable> ServiceAndConfigurationSamples() {
  return {
      {.table = "tsmdm030",
       .count = [](const SampleScale&) { return 8LL; },
       .capacity = [](const SampleScale&) { return 8LL + 90; },
       .row = ServiceTypesRow},
      {.table = "tscfg220",
       .count = [](const SampleScale& s) { return s.configurations; },
       .capacity = [](const SampleScale&) { return 10000000LL; },
       .row = ConfigurationsRow},
      {.table = "tscfg200",
       .count = [](const SampleScale& s) { return 2 * s.configurations; },
       .capacity = [](const SampleScale&) { return 20000000LL; },
       .row = ServiceObjectsRow},
  };
}

}  // namespace qor::erp
