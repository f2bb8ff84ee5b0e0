/*
 * Puts every table group into one list ordered by the ERP catalogue, and finds a descriptor in
 * that list by name without regard to case. It also builds the Z texts that descriptors take from
 * Zs, and gives each filler's column order.
 */
#include "worker/tables/table_catalogue.h"

#include <algorithm>

#include "common/text.h"
#include "erp/catalogue.h"

namespace qor::worker::tables {
namespace {

// The table's place in the ERP catalogue; after every catalogue table when it is none.
std::size_t CataloguePosition(std::string_view table) {
  const std::vector<erp::TableDef>& catalogue = erp::ErpCatalogue();
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (EqualsIgnoreCase(catalogue[i].table, table)) return i;
  }
  return catalogue.size();
}

}  // namespace

std::vector<std::string> RowFiller::AllColumns() const {
  std::vector<std::string> all;
  // Mapping columns come first and computed columns after, which are the positions FillRow passes
  // to its sink.
  for (const ColumnMapping& c : columns) all.emplace_back(c.column);
  for (const ComputedColumn& c : computed) all.emplace_back(c.column);
  return all;
}

const std::vector<const TableDescriptor*>& AllTableDescriptors() {
  static const std::vector<const TableDescriptor*> all = [] {
    std::vector<const TableDescriptor*> tables;
    for (auto group : {ServiceAndConfigurationTables, MasterDataTables, ServiceOrderTables,
                       AddressTables, CalendarTables}) {
      for (const TableDescriptor* d : group()) tables.push_back(d);
    }
    // The sort is stable, so tables sharing a position keep their group order; every table missing
    // from the catalogue shares the last position.
    std::stable_sort(tables.begin(), tables.end(), [](auto* a, auto* b) {
      return CataloguePosition(a->table) < CataloguePosition(b->table);
    });
    return tables;
  }();
  return all;
}

const std::string& Zs(std::size_t n) {
  static const std::vector<std::string> bounds = [] {
    std::vector<std::string> all;
    // Builds 51 texts of lengths 0 to 50, so Zs(51) or more raises std::out_of_range through at().
    for (std::size_t i = 0; i <= 50; ++i) all.emplace_back(i, 'Z');
    return all;
  }();
  return bounds.at(n);
}

const TableDescriptor* FindTableDescriptor(std::string_view table) {
  for (const TableDescriptor* d : AllTableDescriptors()) {
    if (EqualsIgnoreCase(d->table, table)) return d;
  }
  return nullptr;
}

}  // namespace qor::worker::tables
