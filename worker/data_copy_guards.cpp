// The job's part in the guards of its table's copies (operations/table_guards.h): the full copy
// that a reconciliation asked for, and the difference that one found.
#include "operations/table_guards.h"
#include "worker/data_copy.h"

namespace qor::worker {

SyncMethod clsDataCopy::GuardedSyncMethod(const std::string& table, SyncMethod method) {
  try {
    operations::EnsureGuardColumns(Connection());
    if (method == SyncMethod::kChangedData &&
        operations::FullCopyAsked(Connection(), SettingsRowName(table))) {
      WriteLogEntry({"Reconciliation", "A full copy of " + table +
                                           " in place of its changed-data copy, as the last "
                                           "reconciliation asked"});
      return SyncMethod::kFullTable;
    }
    return method;
  } catch (...) {
    throw LoggedAndRaised("ReadSyncMethod",
                          "Reading the guards of the copies of table " + table + " Failed");
  }
}

void clsDataCopy::ReportDrift(const std::string& text) {
  drift_ = text;
  WriteLogEntry({"Reconciliation", text});
  events_.DataCopyAlert(DateTime::Now(), request_.table, text);
}

}  // namespace qor::worker
