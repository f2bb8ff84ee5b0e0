// Service orders (tssoc200), their activities (tssoc210) and engineers (tssoc205), and planned
// activities (tsspc200).
#include <algorithm>

#include "erp/java_date.h"
#include "erpsim/sample_table.h"

namespace qor::erp {
namespace {

// A sold-to business partner's name, as the service orders show it.
std::string PartnerName(const std::string& partner) { return "Customer " + partner; }

// Every fifth order (i % 5 == 4) is internal. Such an order has no partner or partner's name, but
// still has a stbp.
void ServiceOrdersRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  long long cfg = i % s.configurations;
  // Internal orders have no sold-to business partner, and so no partner's name.
  bool internal = i % 5 == 4;
  // The status decides which actual dates are set: from 2, ract; from 3, tstm and astm; at 5,
  // aftm. All others carry the ERP's empty date.
  long long status = g.Int(1, 5);
  // Order 13 is ordered 13 days before today at 12:00, that is 8 plus 13 % 9 = 4 hours. Its work
  // starts one day later and takes `hours`.
  DateTime ordered = s.today.AddDays(-(i % 90)).AddSeconds(8 * 3600 + (i % 9) * 3600);
  DateTime start = ordered.AddDays(1);
  double hours = g.Amount(1, 8);
  DateTime finish = start.AddSeconds(static_cast<long long>(hours * 3600));
  // SO%07lld fits the capacity of 10000000 orders.
  r.Set("orno", Format("SO%07lld", i))
      .Set("ccfg", s.Configuration(cfg))
      .Set("ofbp", OrNull(internal, s.Partner(cfg)))
      .Set("stna", OrNull(internal, PartnerName(s.Partner(cfg))))
      .Set("lcad", s.Address(cfg))
      .Set("cprj", OrNull(g.Chance(70), Format("PRJ%04lld", g.Int(1, 999))))
      .Set("ordt", ordered)
      .Set("osta", status)
      .Set("cwoc", s.Centre(cfg))
      .Set("csar", s.Area(cfg))
      .Set("emno", s.Employee(i))
      .Set("blyn", YesNo(g, 5))
      .Set("ityn", YesNo(g, 10))
      .Set("crit", OrNull(g.Chance(80), Format("IR%02lld", g.Int(1, 20))))
      .Set("ordu", hours)
      .Set("tvdu", g.Amount(0, 2))
      .Set("pstm", start)
      .Set("pftm", finish)
      .Set("estm", start.AddSeconds(-7200))
      .Set("lftm", finish.AddSeconds(4 * 3600))
      .Set("otim", YesNo(g, 10))
      .Set("appo", YesNo(g, 30))
      .Set("rsrp", YesNo(g, 50))
      // Orders not yet under way carry the ERP's empty date.
      .Set("tstm", status >= 3 ? start.AddSeconds(-1800) : ErpEmptyDateTime())
      .Set("astm", status >= 3 ? start : ErpEmptyDateTime())
      .Set("aftm", status == 5 ? finish : ErpEmptyDateTime())
      .Set("csco", OrNull(g.Chance(50), Format("CON%05lld", g.Int(1, 9999))))
      .Set("csqu", OrNull(g.Chance(80), Format("QU%06lld", i)))
      .Set("stbp", s.Partner(cfg))
      .Set("emer", OrNull(g.Chance(5), YesNo(g, 3)))
      .Set("minu", g.Int(0, 4) * 15)
      .Set("ract", status >= 2 ? ordered.AddSeconds(7200) : ErpEmptyDateTime());
}

// Every order has its activity 10 first; the rows past the orders' number give them 20, 30, ...
void ServiceOrderActivitiesRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  // Index i maps to order i % orders and line (i / orders) * 10 + 10, so every index has its own
  // key. With 100 orders, index 250 is order 50's activity 30.
  long long o = i % s.orders;
  long long cfg = o % s.configurations;
  long long line = (i / s.orders) * 10 + 10;  // the order's activities 10, 20, ...
  // Each later line of the same order starts one hour later in the day.
  DateTime start = s.today.AddDays(1 - (o % 90)).AddSeconds(8 * 3600 + (i / s.orders) * 3600);
  double hours = g.Amount(0, 3);
  DateTime finish = start.AddSeconds(static_cast<long long>(hours * 3600));
  long long status = g.Int(1, 4);
  r.Set("orno", s.Order(o))
      .Set("acln", line)
      .Set("crac", Format("ACT%02lld", g.Int(0, 4)))
      .Set("desc", Format("Activity %lld of %s", line, s.Order(o).c_str()))
      .Set("cstp", s.ServiceType(i))
      .Set("cagr", Format("AG%lld", g.Int(1, 5)))
      .Set("ccfg", s.Configuration(cfg))
      .Set("crob", Format("OBJ%08lld", cfg * 2))
      .Set("oseq", 1)
      .Set("ccll", OrNull(g.Chance(50), Format("CALL%05lld", g.Int(1, 99999))))
      .Set("crtc", Format("R%02lld", g.Int(1, 6)))
      .Set("prpr", g.Int(1, 5))
      .Set("cupr", g.Int(1, 5))
      .Set("obpr", g.Int(1, 5))
      .Set("cprl", OrNull(g.Chance(60), Format("PR%04lld", g.Int(1, 999))))
      .Set("cstn", OrNull(g.Chance(70), Format("SL%04lld", g.Int(1, 999))))
      .Set("asta", status)
      .Set("skla", s.Skill(i))
      .Set("sklb", OrNull(g.Chance(50), s.Skill(i + 1)))
      .Set("sklc", OrNull(g.Chance(80), s.Skill(i + 2)))
      .Set("acdu", hours)
      .Set("appo", YesNo(g, 30))
      .Set("pstm", start)
      .Set("pftm", finish)
      .Set("estm", start.AddSeconds(-3600))
      .Set("lftm", finish.AddSeconds(3600))
      .Set("astm", status >= 3 ? start : ErpEmptyDateTime())
      .Set("aftm", status == 4 ? finish : ErpEmptyDateTime());
}

void ServiceOrderEngineersRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  r.Set("orno", s.Order(i))
      .Set("line", i / s.orders + 1)
      .Set("emno", s.Employee(i + i / s.orders))
      .Set("acln", OrNull(g.Chance(10), (i / s.orders) * 10 + 10));
}

// Planned maintenance of the configurations; those already ordered name their order's
// activity 10.
void PlannedActivitiesRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  // Index i maps to configuration i % configurations, activity code ACT00 to ACT04 from (i /
  // configurations) % 5, and sequence i / (5 * configurations) + 1. With 40 configurations, index
  // 215 gives configuration 15, ACT00, sequence 2.
  long long cfg = i % s.configurations;
  DateTime start = s.today.AddDays(g.Int(1, 60)).AddSeconds(g.Int(7, 15) * 3600);
  double hours = g.Amount(0, 4);
  DateTime finish = start.AddSeconds(static_cast<long long>(hours * 3600));
  // About 30 in 100 are already ordered; these get a latest finish and name order i's activity 10.
  // The others leave orno, acln and lfct empty.
  bool ordered = g.Chance(30);
  r.Set("ccfg", s.Configuration(cfg))
      .Set("crac", Format("ACT%02lld", (i / s.configurations) % 5))
      .Set("aseq", i / (5 * s.configurations) + 1)
      .Set("desc", Format("Planned maintenance %lld", i))
      .Set("cagr", Format("AG%lld", g.Int(1, 5)))
      .Set("cstp", s.ServiceType(i))
      .Set("cwoc", s.Centre(cfg))
      .Set("crob", Format("OBJ%08lld", cfg * 2))
      .Set("oseq", 1)
      .Set("esct", start.AddDays(-7))
      .Set("psct", start)
      .Set("pfct", finish)
      .Set("lfct", ordered ? finish.AddDays(7) : ErpEmptyDateTime())
      .Set("adur", hours)
      .Set("trtm", g.Amount(0, 2))
      .Set("skla", s.Skill(i))
      .Set("sklb", OrNull(g.Chance(60), s.Skill(i + 3)))
      .Set("sklc", Variant())
      .Set("appo", YesNo(g, 20))
      .Set("stat", g.Int(1, 3))
      .Set("orno", OrNull(!ordered, s.Order(i)))
      .Set("acln", OrNull(!ordered, 10));
}

}  // namespace

// The capacities bound the key counters: 249 * 4 lines per order reach activity 9960, and 9999
// engineer lines per order or 9999 sequences per activity code keep those counters within four
// digits.
std::vector<SampleTable> ServiceOrderSamples() {
  return {
      {.table = "tssoc200",
       .count = [](const SampleScale& s) { return s.orders; },
       .capacity = [](const SampleScale&) { return 10000000LL; },
       .row = ServiceOrdersRow,
       .following = {{"ofbp", {"stna"}}}},
      {.table = "tssoc210",
       .count = [](const SampleScale& s) { return s.activities; },
       .capacity = [](const SampleScale& s) { return s.orders * 4 * 249; },
       .row = ServiceOrderActivitiesRow},
      {.table = "tssoc205",
       .count = [](const SampleScale& s) { return s.orders + s.orders / 2; },
       .capacity = [](const SampleScale& s) { return s.orders * 9999; },
       .row = ServiceOrderEngineersRow},
      {.table = "tsspc200",
       .count = [](const SampleScale& s) { return std::max(1LL, s.activities / 2); },
       .capacity = [](const SampleScale& s) { return s.configurations * 5 * 9999; },
       .row = PlannedActivitiesRow},
  };
}

}  // namespace qor::erp
