// Master data: service centres (tsmdm100), service areas (tsmdm105), skills (tsmdm130), skills
// by employee (tsmdm135), service employees (tsmdm140), response times (tsclm020) and priority
// time scales (tsclm024).
#include "erpsim/sample_table.h"

namespace qor::erp {
namespace {

const double kSolutionTimes[] = {15, 30, 60, 120, 240.5, 480.25, 960.125, 999.99};

// Centre 0 is the main centre of all others.
void ServiceCentersRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  r.Set("cwoc", Format("SC%03lld", i))
      .Set("desc", Format("Service centre %s", City(g).c_str()))
      .Set("wctp", g.Int(1, 2))
      .Set("cmwc", i == 0 ? Variant() : Variant(s.Centre(0)))
      .Set("cwar", OrNull(g.Chance(20), Format("WH%03lld", i)))
      .Set("clrt", Format("LR%02lld", g.Int(1, 9)))
      .Set("srtp", g.Int(1, 3))
      .Set("srep", OrNull(g.Chance(30), Format("REP%03lld", g.Int(1, 99))));
}

// Three areas per centre, the first of each three the main area of the other two.
void ServiceAreasRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  r.Set("csar", Format("SA%04lld", i))
      .Set("desc", Format("Area %lld of %s", i, City(g).c_str()))
      .Set("artp", g.Int(1, 3))
      .Set("cmsa", OrNull(i % 3 == 0, Format("SA%04lld", i - i % 3)))
      .Set("cwoc", s.Centre(i / 3))
      .Set("cwar", OrNull(g.Chance(30), Format("WH%03lld", (i / 3) % s.centres)))
      .Set("trti", g.Amount(0, 3))
      .Set("dist", g.Amount(1, 150))
      .Set("ccha", g.Amount(20, 90))
      .Set("ccur", "EUR")
      .Set("clrt", Format("LR%02lld", g.Int(1, 9)));
}

void SkillsRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  r.Set("skll", Format("SK%02lld", i))
      .Set("desc", Format("Skill %lld", i))
      .Set("clrt", OrNull(g.Chance(25), Format("LR%02lld", g.Int(1, 9))));
}

// Each employee's skills in turn: the first `employees` rows give every employee skill 0, the
// next ones skill 1, and past twelve skills the group changes.
void SkillsByEmployeeRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  r.Set("emno", s.Employee(i))
      .Set("skll", s.Skill(i / s.employees))
      .Set("cogr", Format("GRP%lld", (i / (s.employees * 12)) % 10))
      .Set("afct", g.Amount(0, 2));
}

void ServiceEmployeesRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  // Most employees work to a calendar; some have an empty code or none, and some a calendar
  // that has no periods (the code after the last calendar with periods).
  Variant cal = i % 7 == 6    ? Variant("")
                : i % 11 == 9 ? Variant()
                : i % 9 == 8  ? Variant(Format("CAL%04lld", s.calendars + 1))
                              : Variant(s.Calendar(i));
  r.Set("emno", Format("E%06lld", i))
      .Set("desc", Surname(g) + Format(" %lld", i))
      .Set("cwoc", OrNull(i % 19 == 18, s.Centre(i)))
      .Set("ccal", cal)
      .Set("frmn", OrNull(i % 10 == 0, s.Employee(i - i % 10)))
      .Set("csar", s.Area(i))
      .Set("ccar", OrNull(g.Chance(40), Format("CAR%05lld", i)))
      .Set("user", Format("user%06lld", i))
      .Set("mopd", g.Amount(0, 4));
}

void ResponseTimesRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  r.Set("crtc", Format("R%02lld", i + 1))
      .Set("desc", Format("Response within %lld hours", (i + 1) * 4))
      .Set("ccal", s.Calendar(0))
      // Three decimals, so that the copies' rounding to two has work to do.
      .Set("rctt", (i + 1) * 1.125)
      .Set("enst", (i + 1) * 2.375)
      .Set("sltn", (i + 1) * 4.0);
}

void PriorityTimeScaleRow(const SampleScale& s, long long i, Generator& g, RowBuilder& r) {
  // Eighths of a minute: halves of the second decimal that the copies round to the even
  // digit, and no two times that round alike.
  r.Set("sltt", i < 8 ? kSolutionTimes[i] : 1.0 + (i - 8) * 0.125)
      .Set("desc",
           Format("Solve in %lld minutes", static_cast<long long>(i < 8 ? kSolutionTimes[i] : i)));
}

}  // namespace

std::vector<SampleTable> MasterDataSamples() {
  return {
      {.table = "tsmdm100",
       .count = [](const SampleScale& s) { return s.centres; },
       .capacity = [](const SampleScale&) { return 1000LL; },
       .row = ServiceCentersRow},
      {.table = "tsmdm105",
       .count = [](const SampleScale& s) { return 3 * s.centres; },
       .capacity = [](const SampleScale&) { return 10000LL; },
       .row = ServiceAreasRow},
      {.table = "tsmdm130",
       .count = [](const SampleScale&) { return 12LL; },
       .capacity = [](const SampleScale&) { return 100LL; },
       .row = SkillsRow},
      {.table = "tsmdm135",
       .count = [](const SampleScale& s) { return 3 * s.employees; },
       .capacity = [](const SampleScale& s) { return s.employees * 12 * 10; },
       .row = SkillsByEmployeeRow},
      {.table = "tsmdm140",
       .count = [](const SampleScale& s) { return s.employees; },
       .capacity = [](const SampleScale&) { return 1000000LL; },
       .row = ServiceEmployeesRow},
      {.table = "tsclm020",
       .count = [](const SampleScale&) { return 6LL; },
       .capacity = [](const SampleScale&) { return 99LL; },
       .row = ResponseTimesRow},
      {.table = "tsclm024",
       .count = [](const SampleScale&) { return 8LL; },
       .capacity = [](const SampleScale&) { return 8LL + 3900; },
       .row = PriorityTimeScaleRow},
  };
}

}  // namespace qor::erp
