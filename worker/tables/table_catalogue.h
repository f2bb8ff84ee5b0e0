// The groups of the copied tables. Each group's file describes its tables once and
// lists them here through its group function; AllTableDescriptors (table_descriptor.h) gathers
// the groups.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "worker/tables/table_descriptor.h"

namespace qor::worker::tables {

// tsmdm030, tscfg220, tscfg200.
std::vector<const TableDescriptor*> ServiceAndConfigurationTables();
// tsmdm100, tsmdm105, tsmdm130, tsmdm135, tsmdm140, tsclm020, tsclm024.
std::vector<const TableDescriptor*> MasterDataTables();
// tssoc200, tssoc210, tssoc205, tsspc200.
std::vector<const TableDescriptor*> ServiceOrderTables();
// tccom130, tcccp001.
std::vector<const TableDescriptor*> AddressTables();
// tcccp030.
std::vector<const TableDescriptor*> CalendarTables();

// n letters Z (n from 1 to 50), the upper bound of text ranges. The text lives as long as the
// program, so that key parameters may view it.
const std::string& Zs(std::size_t n);

}  // namespace qor::worker::tables
