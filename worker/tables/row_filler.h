// Filling a local row from an ERP object through a table's row filler.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "erp/component.h"
#include "localdb/statement.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {

// Where a row filler writes its columns: each by its position in the filler and its name.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Set(std::size_t position, std::string_view column, Variant value) = 0;
};

// A changed row as the changed-data copy writes it: the stored row's values (every column Null
// for a row that is new), overwritten column by column as a row filler sets them. The filler's
// columns are found in the table once per copy (Placed), so no name is looked up per value.
class ChangedRow : public RowSink {
 public:
  // Where each of a filler's columns stands in the table. Raises Error naming a filler column
  // that the table does not have.
  class Placed {
   public:
    Placed(const std::vector<localdb::ColumnInfo>& table, const tables::RowFiller& filler);
    const std::vector<localdb::ColumnInfo>& table() const { return table_; }
    std::size_t operator[](std::size_t filler_position) const { return at_[filler_position]; }

   private:
    std::vector<localdb::ColumnInfo> table_;
    std::vector<std::size_t> at_;
  };

  // `stored`: the row as the table holds it, or nothing for a new row.
  ChangedRow(const Placed& placed, std::optional<std::vector<Variant>> stored);

  bool is_new() const { return !stored_; }
  // The stored row, as the table held it before this change. REQUIRES: !is_new().
  const std::vector<Variant>& stored() const { return *stored_; }
  // The value of a column (without regard to case) as the row stands now. Raises Error for a
  // column that the table does not have.
  const Variant& Field(std::string_view column) const;
  // The whole row, in table order.
  const std::vector<Variant>& values() const { return values_; }

  void Set(std::size_t position, std::string_view column, Variant value) override {
    values_[placed_[position]] = std::move(value);
  }

 private:
  const Placed& placed_;
  std::optional<std::vector<Variant>> stored_;
  std::vector<Variant> values_;
};

// Writes into a row of values in the filler's column order (for the bulk path), by position:
// a full copy fills every row this way, so no name is looked up.
class ValuesSink : public RowSink {
 public:
  explicit ValuesSink(const tables::RowFiller& filler) : values_(filler.size()) {}
  void Set(std::size_t position, std::string_view, Variant value) override {
    values_[position] = std::move(value);
  }
  std::vector<Variant>& values() { return values_; }
  // Forgets the values for the next row.
  void Reset() { std::fill(values_.begin(), values_.end(), Variant()); }

 private:
  std::vector<Variant> values_;
};

// Assigns the filler's columns in order, each from its getter on `source` through its
// conversion, then its computed columns from those values. Listed-only columns are read and
// written only when `listed` is true. No error handling of its own: a failing getter or
// conversion fails the copy that called it.
void FillRow(const tables::RowFiller& filler, erp::Object& source, bool listed, RowSink& sink);

// A getter's value through a conversion.
Variant Convert(tables::Conversion conversion, const erp::Value& value);

// A key column's value from the current object, ready to be bound.
Variant KeyValue(erp::Object& current, const tables::KeyColumn& key);

// The elements left in an enumeration, one by one: read in place where the enumeration offers
// it (erp::ElementCursor), else through hasMoreElements and nextElement.
class Elements {
 public:
  // REQUIRES: `enumeration` outlives this.
  explicit Elements(erp::Object& enumeration);
  // The next element, or nullptr at the end. It stays valid until the next call.
  erp::Object* Next();

 private:
  erp::Object& enumeration_;
  erp::ElementCursor* cursor_;
  erp::Value element_;
};

// An ERP Boolean (a record status, an enumeration's hasMoreElements); Null counts as false.
bool AsBoolean(const erp::Value& value);
// Whether the enumeration has another element; asking does not move on.
bool HasMoreElements(erp::Object& enumeration);

}  // namespace qor::worker
