/*
 * Fills one detail-grid row with a catalogue table's settings, cell by cell in kGridHeadings'
 * order.
 */
#include "console/rules/detail_grid.h"

#include "common/sync_method.h"
#include "console/rules/console_catalogue.h"

namespace qor::console {

std::array<std::string, kGridColumns> GridRowTexts(const TableSettings& tables, int index) {
  const TableEntry& e = tables[index];
  // Only reqd 1 reads "Yes"; any other value shows "No".
  return {std::string(TableCatalogue()[static_cast<std::size_t>(index)].name),
          e.reqd == 1 ? "Yes" : "No", SyncMethodName(e.syme), std::to_string(e.freq),
          LastUpdateText(e.lutm)};
}

}  // namespace qor::console
