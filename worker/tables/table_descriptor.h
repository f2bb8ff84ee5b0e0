// What makes one ERP table's copy its own, described as data: its components, list call,
// audit criteria, keys, column mapping, texts and deviations. The full copy and the
// changed-data copy (FullCopy and ChangedCopy in worker/copy_procedures.h) interpret it; no
// table has code of its own except the named pieces below.
//
// The names of the per-table procedures stay findable as the names of a descriptor's
// parts: `CopyServiceTypes` is `dispatch`, `CopyServiceTypesFull` and `CopyServiceTypesChanged`
// are the copies' names, `FillServiceTypesRow` is the row filler's.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "erp/component.h"

namespace qor::worker {
class CopyContext;
class ChangedRow;
}  // namespace qor::worker

namespace qor::worker::tables {

// How a getter's value becomes a column's value.
enum class Conversion {
  kNone,         // written as the getter returns it
  kDate,         // a Java date: the date-time it holds, or Null for the ERP's empty date
  kYesNo,        // 1 gives 1, any other value 0
  kTwoDecimals,  // a number rounded to two decimals, halves to the even digit
};

// One column of a row filler, in the order the filler assigns them.
struct ColumnMapping {
  std::string_view column;  // as the filler names it; columns match without regard to case
  std::string_view getter;
  Conversion conversion = Conversion::kNone;
  // Written only from an element that a manager's list returned, never from the audit
  // reader's current object, which does not carry it.
  bool listed_only = false;
};

// A column worked out from the values that the filler has just assigned (in the order of
// RowFiller::columns; Null where a listed-only column was not written).
struct ComputedColumn {
  std::string_view column;
  Variant (*compute)(std::span<const Variant> assigned);
};

// A table's row filler (`FillServiceTypesRow` and its kind).
struct RowFiller {
  std::string_view name;
  std::vector<ColumnMapping> columns;
  // Assigned after `columns`, in this order.
  std::vector<ComputedColumn> computed = {};

  // Every column the filler writes: `columns`, then `computed`.
  std::vector<std::string> AllColumns() const;
  std::size_t size() const { return columns.size() + computed.size(); }
};

// How a key value stands in the key clause.
enum class KeyKind {
  kText,         // bound as text
  kNumber,       // bound as a number
  kDateTime,     // bound as a date-time
  kTwoDecimals,  // a number rounded as Conversion::kTwoDecimals rounds it
};

// One column of a key clause, with the getter of the current object that gives its value.
// The values are bound as parameters, never pasted into the statement.
struct KeyColumn {
  std::string_view column;
  std::string_view getter;
  KeyKind kind = KeyKind::kText;
};

// An audit key parameter: a field and the range of its values.
struct KeyParameter {
  std::string_view field;
  std::string_view from;
  std::string_view to;
};

// A call on the manager: the method and its range arguments, two per bounded field: texts,
// whole numbers (std::int16_t where the ERP takes 16-bit ones) or doubles.
struct ListCall {
  std::string_view method;
  std::vector<erp::Value> args;
};

// The call by which a changed-data copy lists a changed record again (a second list
// call): the current object's key getter gives both bounds of the first range, the other
// ranges' arguments follow as given.
struct RelistCall {
  std::string_view method = {};
  std::string_view key_getter = {};
  std::vector<erp::Value> other_ranges = {};
  // When not empty, only a new row or a stored row whose value of this column differs from the
  // current object's getter is listed again (service orders: their sold-to business partner).
  std::string_view compared_column = {};
  std::string_view compared_getter = {};
};

// One of the two copies of a table: its procedure name and the texts of its failure.
struct CopyTexts {
  std::string_view name;          // `CopyServiceTypesFull`, `CopyServiceTypesChanged`
  std::string_view step_text;     // the raised error's source
  std::string_view failure_text;  // the raised error's description
};

// Writes one changed row, for the tables whose changed-data copy writes it its own way. Given
// the job, the table's descriptor, the manager and the audit reader's current object, it fills
// the row (a new one, or the stored one with its stored values: ChangedRow, row_filler.h). The
// writers are named pieces (relist.h).
struct TableDescriptor;
using ChangedRowWriter =
    std::function<void(CopyContext& job, const TableDescriptor& table, erp::Object& manager,
                       erp::Object& current, ChangedRow& row)>;

// How a copy procedure ended, when it did not fail.
enum class CopyEnd {
  kCopied,        // it ran to its end: its rows and lutm written, its counts in the table log
  kStoppedEarly,  // it stopped before it began, leaving the table, lutm and the log as they were
};

// A copy procedure of a table's own, in place of the generic full or changed-data copy. Given
// the job, the table's descriptor, the local table's name as the worker was given it and the
// bus component.
using TableCopy = CopyEnd (*)(CopyContext& job, const TableDescriptor& table,
                              const std::string& local_table, const std::string& bus_component);
// A step that follows a table's copy, given what the copy was given.
using TableStep = void (*)(CopyContext& job, const TableDescriptor& table,
                           const std::string& local_table, const std::string& bus_component);

struct TableDescriptor {
  std::string_view table;     // the ERP table and the local table, in lower case
  std::string_view dispatch;  // `CopyServiceTypes`, the dispatch (worker/copy_dispatch.h)
  std::string_view manager_class;
  std::string_view object_class;
  ListCall list;  // the full copy's list call
  CopyTexts full_copy;
  CopyTexts changed_copy;
  std::vector<KeyParameter> key_parameters;
  std::vector<std::string_view> output_fields;
  std::vector<KeyColumn> delete_key;
  std::vector<KeyColumn> select_key;
  RowFiller fill_row;

  // Deviations of the full copy.
  // Stamp the start once more right after the table is opened (after the old rows are gone).
  bool stamp_start_after_open = false;

  // Deviation of the changed-data copy: how an inserted or updated row is written. Empty:
  // filled from the current object.
  ChangedRowWriter write_changed_row = nullptr;
  // The call by which write_changed_row lists a changed record again; none when its method is
  // empty.
  RelistCall relist = {};

  // A table copied in a way of its own (the calendar periods, calendar by calendar): its named
  // procedures run in place of the generic ones.
  TableCopy own_full_copy = nullptr;
  TableCopy own_changed_copy = nullptr;
  // Runs in the same job after every copy of the table, full or changed, that ran to its end
  // (CopyEnd::kCopied); a copy that stopped before it began is not followed by it either.
  TableStep after_copy = nullptr;
};

// The seventeen tables of the ERP catalogue, in its order.
const std::vector<const TableDescriptor*>& AllTableDescriptors();
// The descriptor of a table (any case), or nullptr.
const TableDescriptor* FindTableDescriptor(std::string_view table);

}  // namespace qor::worker::tables
