// The changed-row writers of the tables whose changed-data copy lists a changed record again
// through the manager (ChangedRowWriter, table_descriptor.h). The audit reader's current
// object does not carry every column: the columns marked listed-only (a service centre's and a
// service employee's name, an order's sold-to partner name ...) come only from an element of
// the manager's list.
#pragma once

#include "erp/component.h"
#include "worker/tables/copy_context.h"
#include "worker/tables/row_filler.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker::tables {

// Service centres and service employees, whose row fillers `FillServiceCentersRow` and
// `FillServiceEmployeesRow` take the listed-object flag: every inserted or updated record is
// listed again by its key (table.relist). The element that the list returns writes the whole
// row, listed-only columns included (flag true); a record that it does not return is written
// from the current object without them (flag false), which is no failure: they keep their
// stored values, Null in a new row.
// REQUIRES: table.relist names a list method of the manager.
void ListEveryChangeAgain(CopyContext& job, const TableDescriptor& table, erp::Object& manager,
                          erp::Object& current, ChangedRow& row);

// Service orders' re-list mark: a new order, or a stored one whose sold-to business partner
// (table.relist's compared column) differs from the current object's, is listed again and
// written as ListEveryChangeAgain writes it. Any other order is written from the current object
// without its listed-only columns, and the manager is not asked. The values compare as
// themselves: texts exactly, with regard to case; a Null on either side is no difference.
// REQUIRES: as ListEveryChangeAgain, and the compared column and getter are set.
void ListNewOrResoldOrderAgain(CopyContext& job, const TableDescriptor& table, erp::Object& manager,
                               erp::Object& current, ChangedRow& row);

}  // namespace qor::worker::tables
