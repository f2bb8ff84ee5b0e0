// The audit trail's records: any text reads in one pass to the values, or the error, that the
// reading through a JSON tree gives. The first byte chooses the table, the rest is the record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "erp/catalogue.h"
#include "erp/store/audit_record.h"

namespace {

struct Outcome {
  std::vector<qor::Variant> values;
  std::optional<std::string> error;
};

Outcome Read(void (*read)(const qor::erp::TableDef&, std::string_view, std::vector<qor::Variant>&),
             const qor::erp::TableDef& table, std::string_view text) {
  Outcome out;
  try {
    read(table, text, out.values);
  } catch (const qor::Error& e) {
    out.error = std::to_string(e.number()) + e.source() + e.description();
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

bool Same(const qor::Variant& a, const qor::Variant& b) {
  if (a.AsDouble() && b.AsDouble()) return std::memcmp(a.AsDouble(), b.AsDouble(), 8) == 0;
  return a.kind() == b.kind() && a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<qor::erp::TableDef>& catalogue = qor::erp::ErpCatalogue();
  const qor::erp::TableDef& table = catalogue[data[0] % catalogue.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Outcome pass = Read(&qor::erp::ReadAuditRecord, table, text);
  Outcome tree = Read(&qor::erp::ReadAuditRecordAsTree, table, text);
  if (pass.error || tree.error) {
    if (pass.error != tree.error) __builtin_trap();
    return 0;
  }
  if (pass.values.size() != table.fields.size() || tree.values.size() != pass.values.size()) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < pass.values.size(); ++i) {
    if (!Same(pass.values[i], tree.values[i])) __builtin_trap();
  }
  return 0;
}
