// Filling a local row from an ERP object through a table's row filler.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "erp/component.h"
#include "localdb/recordset.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {

// Where a row filler writes its columns: each by its position in the filler and its name.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Set(std::size_t position, std::string_view column, Variant value) = 0;
};

// Writes into the current row of a recordset, by column name.
class RecordsetSink : public RowSink {
 public:
  explicit RecordsetSink(localdb::Recordset& rs) : rs_(rs) {}
  void Set(std::size_t, std::string_view column, Variant value) override {
    rs_.SetField(column, std::move(value));
  }

 private:
  localdb::Recordset& rs_;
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

// An ERP Boolean (a record status, an enumeration's hasMoreElements); Null counts as false.
bool AsBoolean(const erp::Value& value);
// Whether the enumeration has another element; asking does not move on.
bool HasMoreElements(erp::Object& enumeration);

}  // namespace qor::worker
