// The copy dispatch: the table name in lower case chooses the table's dispatch procedure,
// which runs the table's full copy for kFullTable and its changed-data copy for kChangedData.
// Each table's dispatch procedure (`CopyServiceTypes`, `CopyServiceCenters`, ...
// `CopyCalendars`, `CopyAvailabilityType`) is made from the table's descriptor, whose
// `dispatch` part bears that name (worker/tables/*_tables.cpp).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/sync_method.h"
#include "worker/tables/copy_context.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {

// A table's dispatch procedure. It gets the table name as received (it names the local table
// in every statement) and the bus component.
using CopyProcedure = std::function<void(CopyContext& job, const std::string& table,
                                         const std::string& bus_component, SyncMethod method)>;

// Table name in lower case -> the table's dispatch procedure.
class DispatchTable {
 public:
  // REQUIRES: `copy` is not empty. A name added again gets the new procedure.
  void Add(std::string lower_name, CopyProcedure copy);
  // The procedure for the name, or nullptr when the name is unknown: such a table is claimed
  // and released and copies nothing.
  const CopyProcedure* Find(std::string_view lower_name) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, CopyProcedure, std::less<>> procedures_;
};

// The dispatch procedure of a described table: the full copy for kFullTable, the changed-data
// copy for kChangedData (the table's own procedures where its descriptor names them), then,
// when the copy ran to its end (CopyEnd::kCopied), the step that the descriptor has follow it
// and, after a changed-data copy, the reconciliation when it is due (reconciliation.h).
// REQUIRES: `descriptor` outlives the procedure.
CopyProcedure DispatchProcedure(const tables::TableDescriptor& descriptor);

// The seventeen tables of the ERP catalogue, each with the dispatch procedure of its descriptor.
const DispatchTable& StandardDispatchTable();

}  // namespace qor::worker
