// A row filler's getters resolved once per copy: a full copy fills a row from every element
// the ERP lists, and looking each getter up by name on every element costs more than reading
// the values.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "common/variant.h"
#include "erp/component.h"
#include "worker/tables/row_filler.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {

class GetterPlan {
 public:
  // The plan of `filler`'s columns for elements read as listed (FillRow's `listed`).
  // REQUIRES: `filler` outlives the plan.
  GetterPlan(const tables::RowFiller& filler, bool listed);

  // Fills a row as FillRow(filler, source, listed, sink) does, with the same values and the
  // same errors. The first object that can be read by position (erp::FieldSource) has its
  // getters looked up by name once; it and every later object of its layout are read by
  // position, their Java dates as the local times they show, with no object made per value. A
  // getter the object lacks, a value that its conversion does not take, and every object of
  // another kind are read by name. With `take`, plain values are moved out of `source`: for an
  // element that is dropped once its row is filled.
  void Fill(erp::Object& source, RowSink& sink, bool take = false);

 private:
  void Resolve(const erp::FieldSource& source);

  const tables::RowFiller& filler_;
  bool listed_;
  // The layout the positions hold for; none yet.
  const void* layout_ = nullptr;
  // Per column of the filler: the getter's position, nothing for one read by name.
  std::vector<std::optional<std::size_t>> positions_;
  // Per column: the last column that reads its getter (its value may then be taken).
  std::vector<bool> last_read_;
  // The values assigned so far in this row, for a filler's computed columns.
  std::vector<Variant> assigned_;
};

}  // namespace qor::worker
