// The detail grid's texts (`show_Detail_info`): a row of headings, then one row per catalogue
// table of the range shown, with its loaded settings. Row 0 and column 0 are fixed, in the
// headings' style.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/rules/table_settings.h"

namespace qor::console {

inline constexpr int kGridColumns = 5;
inline constexpr std::array<std::string_view, kGridColumns> kGridHeadings{
    "Table Name", "Auto Synchronize", "Sync Method", "Sync Interval [Min]", "Last Update Time"};

// The cells of the grid's row for the table at catalogue index `index`: its name, "Yes" or "No"
// for "Auto Synchronize", the method's name ("Full Table", "Changed Data", "UnDefined", empty
// for any other value), the interval in minutes and the last update (LastUpdateText).
// REQUIRES: 0 <= index < kCatalogueSize.
std::array<std::string, kGridColumns> GridRowTexts(const TableSettings& tables, int index);

}  // namespace qor::console
