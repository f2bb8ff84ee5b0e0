#include "console/rules/company_check.h"

#include "common/error.h"
#include "localdb/recordset.h"

namespace qor::console {
namespace {

// `comp` as a number against the company: a whole number, or text that reads as one, equal in
// value. Null or a text that is no number belongs to no company.
bool SameCompany(const Variant& comp, std::int32_t companyno) {
  if (comp.IsNull()) return false;
  try {
    return comp.ToDouble() == static_cast<double>(companyno);
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

bool company_equal(localdb::Connection& connection, std::int32_t companyno) {
  localdb::Recordset records;
  try {
    records.Open(connection, "select * from tscompany ", localdb::Recordset::CommandType::kText);
    bool equal = true;
    if (records.RecordCount() > 0) {
      records.MoveFirst();
      equal = SameCompany(records.Field("comp"), companyno);
    } else {
      records.AddNew();
      records.SetField("comp", Variant(static_cast<long long>(companyno)));
      records.Update();
    }
    records.Close();
    connection.Close();
    return equal;
  } catch (...) {
    records.Close();
    connection.Close();
    throw;
  }
}

}  // namespace qor::console
