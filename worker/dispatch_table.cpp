#include "erp/catalogue.h"
#include "worker/copy_procedures.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {

DispatchTable BuildDispatchTable() {
  DispatchTable t;
  // Every table of the ERP catalogue may be asked for, and each has its descriptor; a catalogue
  // table without one would be claimed and released and copy nothing.
  for (const erp::TableDef& table : erp::ErpCatalogue()) {
    const tables::TableDescriptor* d = tables::FindTableDescriptor(table.table);
    t.Add(table.table, d ? DispatchProcedure(*d) : CopyProcedure());
  }
  return t;
}

const DispatchTable& StandardDispatchTable() {
  static const DispatchTable table = BuildDispatchTable();
  return table;
}

}  // namespace qor::worker
