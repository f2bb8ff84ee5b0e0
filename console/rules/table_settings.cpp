/*
 * Moves the sync settings between tstables and the in-memory TableEntry array. Load copies each
 * row into the entry that the row's table name selects in the catalogue. TakeLoadedAsSaved then
 * seeds the saved copies and the counters. SaveRow writes one table's row through its own query
 * and leaves the entries untouched.
 */
#include "console/rules/table_settings.h"

#include <cmath>
#include <limits>

#include "common/error.h"
#include "common/error_numbers.h"
#include "localdb/recordset.h"

namespace qor::console {
namespace {

using localdb::Recordset;

constexpr const char* kSource = "tstables";

// Converts a column to a 32-bit int, throwing an Error that names the column and its value instead
// of truncating; a freq of 1e12 fails here, which ends Load with the rows read so far kept.
std::int32_t ToInt32(const Variant& value, const char* column) {
  std::int64_t number = value.ToInteger();
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    throw Error(kOverflow, kSource,
                std::string("Overflow: ") + column + " " + value.ToText() +
                    " does not fit a 32-bit whole number");
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace

std::string LastUpdateText(const DateTime& lutm) {
  // The day count is rounded to the nearest whole day: 10 hours after the zero date-time (0.42
  // days) rounds to 0 and shows kNoUpdateYet, while 13 hours (0.54 days) rounds to 1 and is shown.
  if (std::nearbyint(lutm.ToDays()) == 0) return kNoUpdateYet;
  return lutm.FormatGeneral();
}

void TableSettings::Load(localdb::Connection& connection) {
  Recordset rs;
  rs.Open(connection, "SELECT * FROM tstables", Recordset::CommandType::kText);
  for (; !rs.AtEOF(); rs.MoveNext()) {
    std::optional<int> index = CatalogueIndex(rs.Field("tablename").ToText());
    if (!index) continue;
    // A later row naming the same table overwrites this entry again, so with duplicate rows the
    // last one read wins.
    TableEntry& entry = (*this)[*index];
    const Variant reqd = rs.Field("reqd");
    // Null and false both clear the flag; any true value, such as 2, is stored as 1.
    entry.reqd = !reqd.IsNull() && reqd.ToBoolean() ? 1 : 0;
    if (const Variant freq = rs.Field("freq"); !freq.IsNull()) entry.freq = ToInt32(freq, "freq");
    if (const Variant lutm = rs.Field("lutm"); !lutm.IsNull()) entry.lutm = lutm.ToDateTime();
    const Variant syme = rs.Field("syme");
    entry.syme = syme.IsNull() ? 0 : ToInt32(syme, "syme");
  }
  rs.Close();
}

void TableSettings::TakeLoadedAsSaved() {
  for (TableEntry& entry : entries_) {
    entry.savedReqd = entry.reqd;
    entry.savedFreq = entry.freq;
    // Counters are reset here only; Load leaves them as they were.
    entry.minuteCount = 1;
  }
}

void TableSettings::SaveRow(localdb::Connection& connection, std::string_view table, double freq,
                            int reqd, std::int32_t syme) {
  Recordset rs;
  rs.Open(connection, "SELECT * FROM tstables where tablename = ?", Recordset::CommandType::kText,
          {std::string(table)});
  // No row yet: the new row's zero date-time lutm makes LastUpdateText show kNoUpdateYet for this
  // table after the next load.
  if (rs.AtEOF()) {
    rs.AddNew();
    rs.SetField("tablename", std::string(table));
    rs.SetField("in_use", 0);
    rs.SetField("freq", freq);
    rs.SetField("reqd", reqd);
    rs.SetField("syme", syme);
    rs.SetField("lutm", DateTime());
  } else {
    // An existing row gets only these three settings, so lutm, in_use and any other column keep
    // their values.
    rs.SetField("freq", freq);
    rs.SetField("reqd", reqd);
    rs.SetField("syme", syme);
  }
  rs.Update();
  rs.Close();
}

}  // namespace qor::console
