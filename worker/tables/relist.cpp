#include "worker/tables/relist.h"

#include "worker/tables/row_filler.h"

namespace qor::worker::tables {
namespace {

// Lists the current object's record again and fills the row from the element the list gives,
// else from the current object. A list that gives nothing at all is a record not returned.
void WriteFromListedElement(const TableDescriptor& table, erp::Object& manager,
                            erp::Object& current, ChangedRow& row) {
  const RelistCall& call = table.relist;
  erp::Value key = current.Call(call.key_getter);
  std::vector<erp::Value> args = {key, key};
  args.insert(args.end(), call.other_ranges.begin(), call.other_ranges.end());
  erp::Value list = manager.Call(call.method, args);
  if (!list.IsNull() && HasMoreElements(*list.object())) {
    erp::Value element = list.object()->Call("nextElement");
    FillRow(table.fill_row, *element.object(), true, row);
  } else {
    FillRow(table.fill_row, current, false, row);
  }
}

// The two are compared as variants: a Null on either side is no difference, numbers
// compare by value, texts exactly.
bool Differ(const Variant& stored, const Variant& current) {
  if (stored.IsNull() || current.IsNull()) return false;
  return !(stored == current);
}

}  // namespace

void ListEveryChangeAgain(CopyContext&, const TableDescriptor& table, erp::Object& manager,
                          erp::Object& current, ChangedRow& row) {
  WriteFromListedElement(table, manager, current, row);
}

void ListNewOrResoldOrderAgain(CopyContext&, const TableDescriptor& table, erp::Object& manager,
                               erp::Object& current, ChangedRow& row) {
  const RelistCall& call = table.relist;
  // The mark is decided afresh for every change record.
  bool relist = row.is_new() || Differ(row.Field(call.compared_column),
                                       current.Call(call.compared_getter).variant());
  if (relist) {
    WriteFromListedElement(table, manager, current, row);
  } else {
    FillRow(table.fill_row, current, false, row);
  }
}

}  // namespace qor::worker::tables
