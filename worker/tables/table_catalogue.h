// The groups of tables whose copies are built. Each group's file describes its tables once and
// lists them here through its group function; AllTableDescriptors (table_descriptor.h) gathers
// the groups.
#pragma once

#include <vector>

#include "worker/tables/table_descriptor.h"

namespace qor::worker::tables {

// tsmdm030, tscfg220, tscfg200.
std::vector<const TableDescriptor*> ServiceAndConfigurationTables();

}  // namespace qor::worker::tables
