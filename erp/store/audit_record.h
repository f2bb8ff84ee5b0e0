// The record that the audit trail captured at a change (column rec of erp_audit): a JSON object
// by field code, as the store's triggers write it (SQLite's json_object, PostgreSQL's to_jsonb),
// read into the values of the table's fields.
#pragma once

#include <string_view>
#include <vector>

#include "common/variant.h"
#include "erp/catalogue.h"

namespace qor::erp {

// Reads the record `text` of a change of `table` into `values`: a value per field of the table,
// in catalogue order, as the store's column would give it; Null for a field the record does
// not hold (a key that is no field of the table is passed over; of a key given twice the last
// value counts). The records that the triggers write (an object of strings, numbers and Nulls)
// are read in one pass without building a JSON tree; any other text is read as
// ReadAuditRecordAsTree reads it, with its values and errors.
void ReadAuditRecord(const TableDef& table, std::string_view text, std::vector<Variant>& values);

// Reads any JSON text through a tree of it. Raises Error (kComponentError, "ERP store") naming
// the table for a text that is no JSON, and for a date field that holds no date; a text that is
// JSON but no object holds no field (every value Null). A value of another kind than its
// field's raises the error of its conversion.
void ReadAuditRecordAsTree(const TableDef& table, std::string_view text,
                           std::vector<Variant>& values);

}  // namespace qor::erp
