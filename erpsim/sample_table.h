// The sample data of each ERP table, described as data: how many rows `create` writes, how many
// rows with distinct keys exist, how the row of an index is made, and what `change` may alter.
// SampleData (sample_data.h) interprets the descriptions; no table has code of its own except
// its row generator, a named piece (`ServiceTypesRow` and its kind).
//
// The descriptions are grouped as the copies' table descriptors are (worker/tables/): master
// data; service types, configurations and service objects; service orders and planned
// activities; addresses and availability types; calendar periods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/variant.h"
#include "erp/catalogue.h"

namespace qor::erp {

// The sizes of a store whose largest table (service order activities) has `rows` rows (at least
// one), and the day its calendars centre on. The sizes decide which keys exist: the references
// between tables below stay within them.
struct SampleScale {
  SampleScale(long long rows, const DateTime& today);

  long long activities, orders, configurations, addresses, employees, calendars, centres;
  DateTime today;  // midnight

  // The key of the k-th row of another table, k taken modulo that table's size.
  std::string Centre(long long k) const;         // tsmdm100
  std::string Area(long long k) const;           // tsmdm105
  std::string Employee(long long k) const;       // tsmdm140
  std::string Calendar(long long k) const;       // tcccp030, of the calendars employees use
  std::string Configuration(long long k) const;  // tscfg220
  std::string Address(long long k) const;        // tccom130
  std::string Partner(long long k) const;        // a sold-to business partner
  std::string Skill(long long k) const;          // tsmdm130
  std::string Order(long long k) const;          // tssoc200
  std::string ServiceType(long long k) const;    // tsmdm030, of the eight first ones
};

// Deterministic values for one row: splitmix64 over (seed, table, index, salt).
class Generator {
 public:
  Generator(std::uint64_t seed, std::size_t table, long long index, std::uint64_t salt);

  std::uint64_t Next();
  // A whole number from low to high, both included.
  long long Int(long long low, long long high);
  bool Chance(int percent) { return Int(0, 99) < percent; }
  // Hundredths between the bounds.
  double Amount(int low, int high) { return Int(low * 100LL, high * 100LL) / 100.0; }
  const char* Pick(const char* const* items, std::size_t n) { return items[Next() % n]; }

 private:
  std::uint64_t state_;
};

// Sets the fields of one row by code; a field never set stays Null and is remembered, so that a
// generator that forgets one is found (CheckSampleTables).
class RowBuilder {
 public:
  explicit RowBuilder(const TableDef& table);
  // Throws Error (kInternalError) for a code that is no field of the table.
  RowBuilder& Set(std::string_view code, Variant value);
  // The codes of the fields not set, in field order.
  std::vector<std::string> Unset() const;
  std::vector<Variant> Take() { return std::move(values_); }

 private:
  const TableDef& table_;
  std::vector<Variant> values_;
  std::vector<bool> set_;
};

// A field that `change` updates only together with the field it follows, from the same row (a
// sold-to partner's name follows the partner).
struct FollowingField {
  std::string field;
  std::vector<std::string> followers;
};

struct SampleTable {
  std::string table;  // as the ERP catalogue names it
  // The rows that `create` writes, indexes 0 to count - 1, with distinct keys.
  long long (*count)(const SampleScale& scale);
  // Indexes from `count` up to this give rows that `change` may insert. Their keys lie within
  // the copies' ranges and are mostly new; one may repeat the key of another index (a priority
  // time scale's eighths of a minute meet its first eight times), and `change` then tries
  // another index.
  long long (*capacity)(const SampleScale& scale);
  // Sets every field of the row of `index` (`ServiceTypesRow` and its kind). Draws its values
  // from `g` only, in a fixed order: the same index, seed and salt give the same row.
  void (*row)(const SampleScale& scale, long long index, Generator& g, RowBuilder& r);
  std::vector<FollowingField> following = {};
  // The fields that `change` may update on their own; empty: every field that is no key and
  // follows no other.
  std::vector<std::string> updatable = {};
  // Whether `change` may give a row another key.
  bool keys_changeable = true;
};

// Each group's file describes its tables once and lists them here.
// tsmdm030, tscfg220, tscfg200.
std::vector<SampleTable> ServiceAndConfigurationSamples();
// tsmdm100, tsmdm105, tsmdm130, tsmdm135, tsmdm140, tsclm020, tsclm024.
std::vector<SampleTable> MasterDataSamples();
// tssoc200, tssoc210, tssoc205, tsspc200.
std::vector<SampleTable> ServiceOrderSamples();
// tccom130, tcccp001.
std::vector<SampleTable> AddressSamples();
// tcccp030.
std::vector<SampleTable> CalendarSamples();

// Every group's tables, in the order of the ERP catalogue.
const std::vector<SampleTable>& AllSampleTables();
// The description of that table (exact name), or nullptr.
const SampleTable* FindSampleTable(std::string_view table);

// The table's place in the ERP catalogue, which seeds its rows' values; the catalogue's size when
// it is none.
std::size_t CatalogueNumber(std::string_view table);

// Problems of the descriptions at that scale (a catalogue table described never or twice, a
// table unknown to the catalogue, a generator that leaves a field unset or sets one that does
// not exist, more rows than capacity, two rows of `create` with one key, a following or
// updatable field that is no field or a key); empty when they hold together.
std::vector<std::string> CheckSampleTables(const std::vector<SampleTable>& tables,
                                           const SampleScale& scale);

// The ERP's first service types and availability types, in the order the rows use them.
extern const char* const kServiceTypes[8];
extern const char* const kAvailabilityTypes[4];

// printf into a std::string, for the short codes and texts of the rows.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A city's and a family's name, drawn from `g`.
std::string City(Generator& g);
std::string Surname(Generator& g);
// Null when `null`, else the value.
Variant OrNull(bool null, Variant v);
// The ERP's yes (1) and no (2), and now and then the 0 of a field never set.
Variant YesNo(Generator& g, int percent_yes);

}  // namespace qor::erp
