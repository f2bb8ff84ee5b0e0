// The simulator's sample data for the ERP store: consistent, deterministic rows for the
// seventeen tables, and random changes that stand in for the ERP's users.
//
// Rows are a function of (table, index, seed, today): the same seed on the same day gives the
// same data. Service employees have calendars whose periods lie around today (from 75 days
// before to 44 days after) and skills; orders reference existing configurations, employees,
// centres, areas and addresses and have activities and engineers; the ERP's empty date (1
// January 1900) stands in unset order dates; some optional fields are Null, internal orders
// among them without a sold-to partner; yes/no fields hold 1, 2 and now and then 0; periods
// and solution times have halves in their third decimal. Keys stay within the ranges that the
// copies list and ask the audit trail for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/variant.h"
#include "erp/catalogue.h"
#include "erpsim/sample_table.h"
#include "localdb/connection.h"

namespace qor::erp {

struct SampleOptions {
  long long rows = 1000;  // rows of the largest table (service order activities)
  std::uint64_t seed = 1;
  DateTime today;  // the date the calendars centre on (time of day ignored)
};

// Interprets the tables' sample descriptions (sample_table.h) at the scale of the options. A
// table that has none gets no rows, and all-Null rows by index.
class SampleData {
 public:
  explicit SampleData(const SampleOptions& options);

  // Rows that `create` writes into the table; their keys are distinct.
  long long Count(const TableDef& table) const;
  // Row(table, i) for i from Count() up to this gives rows that `change` may insert, with keys
  // within the copies' ranges; now and then a key that the table already holds
  // (SampleTable::capacity).
  long long Capacity(const TableDef& table) const;
  // The row of that index, in catalogue field order. `salt` varies the fields that are no key
  // (0 for the rows that `create` writes).
  std::vector<Variant> Row(const TableDef& table, long long index, std::uint64_t salt = 0) const;
  // Hands every row that `create` writes into the table (Row(table, i) for i below Count) to
  // `take`, in index order.
  void ForEachRow(const TableDef& table,
                  const std::function<void(std::span<const Variant>)>& take) const;
  // The fields that `change` may update on their own without breaking the data's consistency.
  std::vector<std::string> UpdatableFields(const TableDef& table) const;
  // The fields whose values follow from the field's (a sold-to partner's name from the
  // partner): `change` updates them together with it, from the same row, and never alone.
  std::vector<std::string> FollowingFields(const TableDef& table, const std::string& field) const;
  // Whether `change` may give a row another key (a calendar period's dates and times follow
  // from its key).
  bool KeysChangeable(const TableDef& table) const;

  long long employees() const { return scale_.employees; }
  long long calendars() const { return scale_.calendars; }

 private:
  // The table's sample description; one without rows for a table that has none.
  const SampleTable& Described(const TableDef& table) const;
  // The row of that index of the table at `number` in the catalogue.
  std::vector<Variant> Generate(const TableDef& table, const SampleTable& sample,
                                std::size_t number, long long index, std::uint64_t salt) const;

  std::uint64_t seed_;
  SampleScale scale_;
};

// Creates the store's tables and trail in `connection`, fills every table and adds the trail's
// triggers, in one transaction: on failure nothing stays. Returns the rows written per table.
// Existing tables of the store are replaced.
std::map<std::string, long long> CreateSampleStore(localdb::Connection& connection,
                                                   const SampleOptions& options);

struct ChangeOptions {
  long long count = 1;
  std::uint64_t seed = 1;
  std::string table;  // empty: any of the seventeen
  DateTime today;
};

struct ChangeCounts {
  long long inserted = 0;
  long long updated = 0;
  long long deleted = 0;
  // Rows given another key: the trail records each as the deletion of the old key and the
  // insertion of the new one.
  long long keys_changed = 0;
};

// Makes `count` random inserts, updates, key changes and deletes in one transaction. The
// store's triggers record each in the audit trail. Throws Error for an unknown table.
ChangeCounts ApplyRandomChanges(localdb::Connection& connection, const ChangeOptions& options);

}  // namespace qor::erp
