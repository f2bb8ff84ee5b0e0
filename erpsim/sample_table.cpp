/*
 * SampleScale derives every table's size from the activity count and turns any index into an
 * existing key of another table by taking it modulo that table's size. Generator gives each (seed,
 * table, index, salt) its own splitmix64 sequence, so a row generator that draws only from it
 * rebuilds the same row for the same index. RowBuilder collects the values a generator sets by
 * field code and records which fields it never set. AllSampleTables gathers the five groups'
 * descriptions once, ordered by catalogue position. CheckSampleTables builds each description's
 * rows with seed 1 and salt 0 against the catalogue and returns every problem as text led by the
 * table name.
 */
#include "erpsim/sample_table.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

#include "common/error.h"

namespace qor::erp {

// ServiceType(k) indexes this with k % 8, and the first eight service-type rows take these codes
// in this order.
const char* const kServiceTypes[8] = {"INS", "REP", "MNT", "INT", "CAL", "EMG", "PRV", "UPG"};
const char* const kAvailabilityTypes[4] = {"WORK", "OVTM", "STBY", "HOLI"};

namespace {

// Pick chooses among the seven names by Next() % 7.
const char* const kCities[] = {"Amsterdam", "Berlin", "Lyon", "Porto", "Turin", "Gent", "Graz"};
const char* const kSurnames[] = {"Jansen", "Meyer", "Dubois", "Silva", "Rossi", "Peeters", "Huber"};

// Indexes past the rows that `create` writes whose rows the check makes: enough to meet the next
// wrap-round of every table's key parts, few enough to stay quick for capacities of millions.
constexpr long long kCheckedIndexesPastCount = 5000;

}  // namespace

SampleScale::SampleScale(long long rows, const DateTime& day) {
  // Zero or negative rows count as one, so every size stays positive. With 400 rows there are 400
  // activities, 100 orders (four activities each, rounded up), 40 configurations and addresses, 10
  // employees, 4 calendars and 2 centres.
  long long n = std::max(1LL, rows);
  activities = n;
  orders = (n + 3) / 4;
  configurations = std::max(1LL, n / 10);
  addresses = std::max(1LL, n / 10);
  employees = std::max(10LL, n / 100);
  // At least one calendar of each of the four shapes (calendar_samples.cpp).
  calendars = std::max(4LL, employees / 20);
  // One centre per 50000 activities and never fewer than two; Area counts three areas per centre.
  centres = std::max(2LL, n / 50000);
  today = day.Date();
}

// Each key wraps at its table's size, so any k names an existing row, even one past the table:
// with 2 centres, Centre(5) is SC001.
std::string SampleScale::Centre(long long k) const { return Format("SC%03lld", k % centres); }
std::string SampleScale::Area(long long k) const { return Format("SA%04lld", k % (3 * centres)); }
std::string SampleScale::Employee(long long k) const { return Format("E%06lld", k % employees); }
std::string SampleScale::Calendar(long long k) const { return Format("CAL%04lld", k % calendars); }
std::string SampleScale::Configuration(long long k) const {
  return Format("CF%07lld", k % configurations);
}
std::string SampleScale::Address(long long k) const { return Format("AD%08lld", k % addresses); }
// There is one partner per five configurations, and at least one: with 40 configurations,
// Partner(13) is BP000005.
std::string SampleScale::Partner(long long k) const {
  return Format("BP%06lld", k % std::max(1LL, configurations / 5));
}
// The twelve skills are fixed and do not grow with the scale.
std::string SampleScale::Skill(long long k) const { return Format("SK%02lld", k % 12); }
std::string SampleScale::Order(long long k) const { return Format("SO%07lld", k % orders); }
std::string SampleScale::ServiceType(long long k) const { return kServiceTypes[k % 8]; }

// Each input is multiplied by its own odd constant before the XOR, so changing any one of them
// moves the start state. The +1 keeps catalogue number 0 from dropping out of the mix.
Generator::Generator(std::uint64_t seed, std::size_t table, long long index, std::uint64_t salt)
    : state_(seed * 0x9E3779B97F4A7C15ULL ^ (table + 1) * 0xBF58476D1CE4E5B9ULL ^
             static_cast<std::uint64_t>(index) * 0x94D049BB133111EBULL ^
             salt * 0xD6E8FEB86659FD93ULL) {}

// Splitmix64 step: the state advances by a fixed increment, then a copy is scrambled by two
// xor-shift-multiply rounds and a final xor-shift.
std::uint64_t Generator::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Maps one draw onto high - low + 1 values by remainder. For example, Int(0, 99) is Next() % 100
// and Amount(1, 8) is Int(100, 800) / 100.
long long Generator::Int(long long low, long long high) {
  return low + static_cast<long long>(Next() % static_cast<std::uint64_t>(high - low + 1));
}

RowBuilder::RowBuilder(const TableDef& table)
    : table_(table), values_(table.fields.size()), set_(table.fields.size()) {}

// Setting a code twice keeps the last value. An unknown code throws before anything is stored, and
// CheckTable reports that as a problem of the table.
RowBuilder& RowBuilder::Set(std::string_view code, Variant value) {
  std::optional<std::size_t> field = table_.FieldIndex(code);
  if (!field) {
    throw Error(kInternalError, "erpsim",
                "The sample row of " + table_.table + " sets '" + std::string(code) +
                    "', which is no field of the table");
  }
  values_[*field] = std::move(value);
  set_[*field] = true;
  return *this;
}

std::vector<std::string> RowBuilder::Unset() const {
  std::vector<std::string> unset;
  for (std::size_t i = 0; i < set_.size(); ++i) {
    if (!set_[i]) unset.push_back(table_.fields[i].code);
  }
  return unset;
}

// vsnprintf cuts the text at 127 characters and still ends it with a terminator.
std::string Format(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The caller evaluates both arguments, so any draws made to build `v` happen whether or not Null
// is returned.
Variant OrNull(bool null, Variant v) { return null ? Variant() : std::move(v); }

// Draws once for a yes and twice otherwise. With percent_yes 30, about 30 in 100 rows give 1; of
// the other 70, about 7 give 0 and 63 give 2.
Variant YesNo(Generator& g, int percent_yes) {
  if (g.Chance(percent_yes)) return 1;
  return g.Chance(10) ? 0 : 2;
}

std::string City(Generator& g) { return g.Pick(kCities, std::size(kCities)); }
std::string Surname(Generator& g) { return g.Pick(kSurnames, std::size(kSurnames)); }

const std::vector<SampleTable>& AllSampleTables() {
  // A function-local static, built on the first call and never changed afterwards, so the pointers
  // FindSampleTable returns stay valid.
  static const std::vector<SampleTable> all = [] {
    std::vector<SampleTable> tables;
    for (auto group : {ServiceAndConfigurationSamples, MasterDataSamples, ServiceOrderSamples,
                       AddressSamples, CalendarSamples}) {
      for (SampleTable& t : group()) tables.push_back(std::move(t));
    }
    // The sort is stable, so tables the catalogue lacks (number equal to the catalogue size) go
    // last and keep their group order.
    std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) {
      return CatalogueNumber(a.table) < CatalogueNumber(b.table);
    });
    return tables;
  }();
  return all;
}

const SampleTable* FindSampleTable(std::string_view table) {
  for (const SampleTable& t : AllSampleTables()) {
    if (t.table == table) return &t;
  }
  return nullptr;
}

// Matches exact names only. The header states that this number seeds the rows' values, so
// reordering the catalogue changes every table's sample data.
std::size_t CatalogueNumber(std::string_view table) {
  const std::vector<TableDef>& catalogue = ErpCatalogue();
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (catalogue[i].table == table) return i;
  }
  return catalogue.size();
}

namespace {

// Appends messages led by the table name. Each failing row stops this table's check, so one broken
// generator yields one message.
void CheckTable(const SampleTable& t, const TableDef& def, const SampleScale& scale,
                std::vector<std::string>& problems) {
  auto problem = [&](const std::string& text) { problems.push_back(t.table + ": " + text); };
  if (t.count == nullptr || t.capacity == nullptr || t.row == nullptr) {
    problem("has no count, capacity or row generator");
    return;
  }
  // A successful lookup alone is not enough: the found field's code must equal `code` exactly.
  auto is_field = [&](const std::string& code) {
    std::optional<std::size_t> field = def.FieldIndex(code);
    return field && def.fields[*field].code == code;
  };
  // The key test runs only after the field is known to exist.
  auto check_field = [&](const std::string& code, const char* role) {
    if (!is_field(code)) {
      problem(std::string(role) + " '" + code + "' is no field");
    } else if (def.IsKey(*def.FieldIndex(code))) {
      problem(std::string(role) + " '" + code + "' is a key");
    }
  };
  for (const FollowingField& f : t.following) {
    check_field(f.field, "followed field");
    for (const std::string& follower : f.followers) check_field(follower, "following field");
  }
  for (const std::string& u : t.updatable) check_field(u, "updatable field");

  // Too few rows for the capacity is reported, but the checking goes on.
  long long count = t.count(scale), capacity = t.capacity(scale);
  if (count > capacity) {
    problem("has " + std::to_string(count) + " rows but room for " + std::to_string(capacity));
  }
  // Each key of `create`'s rows as text (its values' kinds and values), with its index.
  std::map<std::string, long long> keys;
  // Rows from `count` onward are built too, to catch throws and unset fields among the rows
  // `change` may insert. With count 8 and capacity 98, indexes 0 to 97 are built.
  long long last = std::min(capacity, count + kCheckedIndexesPastCount);
  for (long long i = 0; i < last; ++i) {
    // Seed 1 and salt 0 are fixed, so every run checks the same rows.
    Generator g(1, CatalogueNumber(t.table), i, 0);
    RowBuilder r(def);
    try {
      // A throw, whether from Set for an unknown code or from the generator itself, ends this
      // table's check.
      t.row(scale, i, g, r);
    } catch (const Error& e) {
      problem(e.description());
      return;
    }
    // Only the first unset code is named, following field order.
    if (std::vector<std::string> unset = r.Unset(); !unset.empty()) {
      problem("the row of index " + std::to_string(i) + " leaves '" + unset.front() + "' unset");
      return;
    }
    // Keys are compared only among `create`'s rows; rows past `count` may repeat a key.
    if (i >= count) continue;
    std::vector<Variant> row = r.Take();
    std::string key;
    // Each key part's DebugString is followed by '|', so two rows collide only when every key part
    // prints the same.
    for (std::size_t k : def.key_indexes()) key += DebugString(row[k]) + "|";
    // On a clash emplace keeps the first index, so the message names the earlier row first: SK00
    // at indexes 0 and 5 gives "0 and 5".
    auto [found, added] = keys.emplace(std::move(key), i);
    if (!added) {
      problem("the rows of indexes " + std::to_string(found->second) + " and " + std::to_string(i) +
              " have one key");
      return;
    }
  }
}

}  // namespace

std::vector<std::string> CheckSampleTables(const std::vector<SampleTable>& tables,
                                           const SampleScale& scale) {
  std::vector<std::string> problems;
  std::set<std::string> described;
  for (const SampleTable& t : tables) {
    const TableDef* def = FindTable(t.table);
    // FindTable's result must carry exactly this name.
    if (def == nullptr || def->table != t.table) {
      problems.push_back(t.table + ": no table of the ERP catalogue");
      continue;
    }
    // Only the first description of a name is checked; later ones are just reported.
    if (!described.insert(t.table).second) {
      problems.push_back(t.table + ": described twice");
      continue;
    }
    CheckTable(t, *def, scale, problems);
  }
  // A description renamed out of the catalogue leaves its old name unseen, so that table is also
  // reported as having no sample rows.
  for (const TableDef& def : ErpCatalogue()) {
    if (described.count(def.table) == 0) problems.push_back(def.table + ": has no sample rows");
  }
  return problems;
}

}  // namespace qor::erp
