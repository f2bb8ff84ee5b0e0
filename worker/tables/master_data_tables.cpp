// Master data: service centres (tsmdm100), service areas (tsmdm105), skills (tsmdm130), skills
// by employee (tsmdm135), service employees (tsmdm140), response times (tsclm020) and priority
// time scales (tsclm024).
#include "worker/tables/relist.h"
#include "worker/tables/table_catalogue.h"

namespace qor::worker::tables {
namespace {

// Rounds a value to two decimal places, as the getter plan's conversion shows; a Null stays Null.
// Used below for periods and for the priority scale's key column.
constexpr Conversion kTwoDecimals = Conversion::kTwoDecimals;

// The descriptor is built on the first call and kept for the program's life, so the pointer that
// MasterDataTables hands out stays valid across calls.
const TableDescriptor& ServiceCenters() {
  // One key column serves as both the delete key and the select key. Changed-data copies find and
  // remove rows by getServiceCentersCode.
  static const std::vector<KeyColumn> key = {{"cwoc", "getServiceCentersCode"}};
  // The dsca column is flagged listed-only (the fourth member is true), so it is filled only from
  // listed elements. It is also absent from output_fields, which are what an audit reader's
  // current object shows. ListEveryChangeAgain therefore lists each changed centre again, with its
  // code as both bounds of List and no other ranges. For centre "C1" that is List("C1", "C1"). If
  // that list gives no element, only the columns a current object fills are written.
  static const TableDescriptor d{
      .table = "tsmdm100",
      .dispatch = "CopyServiceCenters",
      .manager_class = "ServiceCenters.ServiceCentersManager",
      .object_class = "ServiceCenters.ServiceCenters",
      .list = {"List", {"", Zs(9)}},
      .full_copy = {"CopyServiceCentersFull", "Copy Service Centers",
                    " Copy of Service Centers from Tarvik to Local DB failed"},
      .changed_copy = {"CopyServiceCentersChanged", "Copy Service Centers- Only Changed",
                       " Copy of Service Centers from Tarvik to Local DB failed"},
      .key_parameters = {{"cwoc", "", Zs(6)}},
      .output_fields = {"cwoc", "wctp", "cmwc", "cwar", "clrt", "srtp", "srep"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillServiceCentersRow",
                   {{"cwoc", "getServiceCentersCode"},
                    {"dsca", "getdescription", Conversion::kNone, true},
                    {"wctp", "getServiceCenterType"},
                    {"cmwc", "getMainServiceCenter"},
                    {"cwar", "getWarehouse"},
                    {"clrt", "getLaborRate"},
                    {"srtp", "getFieldOfSupport"},
                    {"srep", "getSalesRepresentative"}}},
      .write_changed_row = ListEveryChangeAgain,
      .relist = {"List", "getServiceCentersCode", {}},
  };
  // Returns the static by reference, so every caller sees one shared descriptor.
  return d;
}

// ServiceAreas has no changed-row writer, so a changed record's row is filled from the audit
// reader's current object. None of its columns is listed-only.
const TableDescriptor& ServiceAreas() {
  // The service area code alone identifies a row for both deletion and update.
  static const std::vector<KeyColumn> key = {{"csar", "getServiceArea"}};
  static const TableDescriptor d{
      .table = "tsmdm105",
      .dispatch = "CopyServiceAreas",
      .manager_class = "ServiceAreas.ServiceAreasManager",
      .object_class = "ServiceAreas.ServiceAreas",
      // Seven letters Z here, nine in the audit parameter: each range is passed as it is.
      .list = {"List", {"", Zs(7)}},
      .full_copy = {"CopyServiceAreasFull", "Copy Service Areas",
                    " Copy of Service Areas from Tarvik to Local DB failed"},
      .changed_copy = {"CopyServiceAreasChanged", "Copy Service Areas",
                       " Copy of Service Areas from Tarvik to Local DB failed"},
      .key_parameters = {{"csar", "", Zs(9)}},
      .output_fields = {"csar", "desc", "artp", "cmsa", "cwoc", "cwar", "trti", "dist", "ccha",
                        "ccur", "clrt"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillServiceAreasRow",
                   {{"csar", "getServiceArea"},
                    {"dsca", "getServiceAreaDescription"},
                    {"artp", "getServiceAreaType"},
                    {"cmsa", "getMainServiceArea"},
                    {"cwoc", "getServiceCenter"},
                    {"cwar", "getWarehouse"},
                    {"trti", "getAverageTravelingTime"},
                    {"dist", "getAverageTravelingDistance"},
                    {"ccha", "getCallOutCharge"},
                    {"CCur", "getCurrency"},
                    {"clrt", "getLaborRate"}}},
  };
  return d;
}

// Skills has no changed-row writer either. Its three columns are filled directly from the current
// object of each change.
const TableDescriptor& Skills() {
  // Rows are found by skill code only.
  static const std::vector<KeyColumn> key = {{"skll", "getSkill"}};
  // The list range allows nine characters but the audit key parameter allows four. Each range is
  // passed to its own call unchanged.
  static const TableDescriptor d{
      .table = "tsmdm130",
      .dispatch = "CopySkills",
      .manager_class = "Skills.SkillsManager",
      .object_class = "Skills.Skills",
      .list = {"List", {"", Zs(9)}},
      .full_copy = {"CopySkillsFull", "Copy Service Skills",
                    " Copy of Service Skills from Tarvik to Local DB failed"},
      .changed_copy = {"CopySkillsChanged", "Copy Service Skills",
                       " Copy of Service Skills from Tarvik to Local DB failed"},
      .key_parameters = {{"skll", "", Zs(4)}},
      .output_fields = {"skll", "desc", "clrt"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillSkillsRow",
                   {{"skll", "getSkill"}, {"dsca", "getdescription"}, {"clrt", "getLaborRate"}}},
  };
  return d;
}

// Skills by employee are keyed by employee, skill and object group together. A row matches only
// when all three agree.
const TableDescriptor& SkillsByEmployee() {
  // The order of these three key columns is the order in which keys are bound as parameters.
  static const std::vector<KeyColumn> key = {
      {"emno", "getserviceemployee"}, {"skll", "getSkill"}, {"cogr", "getObjectGroup"}};
  // The list call takes three ranges, one per key part, as six arguments. Three key parameters
  // give StartAuditReading three parameter components.
  static const TableDescriptor d{
      .table = "tsmdm135",
      .dispatch = "CopySkillsByEmployee",
      .manager_class = "SkillsByEmployee.SkillsByEmployeeManager",
      .object_class = "SkillsByEmployee.SkillsByEmployee",
      .list = {"List", {"", Zs(9), "", Zs(9), "", Zs(9)}},
      .full_copy = {"CopySkillsByEmployeeFull", "Copy Service Skills by Employee",
                    " Copy of Service Skilsl by Employee from Tarvik to Local DB failed"},
      .changed_copy = {"CopySkillsByEmployeeChanged", "Copy Service Skills by Employee",
                       " Copy of Service Skilsl by Employee from Tarvik to Local DB failed"},
      .key_parameters = {{"emno", "", Zs(6)}, {"skll", "", Zs(4)}, {"cogr", "", Zs(6)}},
      .output_fields = {"emno", "skll", "cogr", "afct"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillSkillsByEmployeeRow",
                   {{"emno", "getserviceemployee"},
                    {"skll", "getSkill"},
                    {"cogr", "getObjectGroup"},
                    {"afct", "getSkillFactor"}}},
  };
  return d;
}

// Three columns are listed-only, so changed records are listed again through ListEveryChangeAgain
// to fill them.
const TableDescriptor& ServiceEmployees() {
  // Employee number alone is the row key.
  static const std::vector<KeyColumn> key = {{"emno", "getserviceemployee"}};
  // The relist call passes the employee number as both bounds, then the two remaining ranges. For
  // employee "E1" it is List("E1", "E1", "", Zs(9), "", Zs(9)), six arguments like the full list.
  // The first element it gives fills the row as listed.
  static const TableDescriptor d{
      .table = "tsmdm140",
      .dispatch = "CopyServiceEmployees",
      .manager_class = "ServiceEmployees.ServiceEmployeesManager",
      .object_class = "ServiceEmployees.ServiceEmployees",
      .list = {"List", {"", Zs(9), "", Zs(9), "", Zs(9)}},
      .full_copy = {"CopyServiceEmployeesFull", "Copy Service Employees",
                    " Copy of Service Employees from Tarvik to Local DB failed"},
      .changed_copy = {"CopyServiceEmployeesChanged", "Copy Service Employees",
                       " Copy of Service Employees from Tarvik to Local DB failed"},
      .key_parameters = {{"emno", "", Zs(6)}},
      .output_fields = {"emno", "frmn", "csar", "ccar", "user", "mopd"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillServiceEmployeesRow",
                   {{"emno", "getserviceemployee"},
                    {"dsca", "getServiceEmployeeName", Conversion::kNone, true},
                    {"cwoc", "getServiceCenter", Conversion::kNone, true},
                    {"ccal", "getCalendarCode", Conversion::kNone, true},
                    {"frmn", "getForeman"},
                    {"csar", "getServiceArea"},
                    {"ccar", "getServiceCar"},
                    {"ouser", "getLoginCode"},
                    {"mpod", "getMaximumOvertimePerDay"}}},
      .write_changed_row = ListEveryChangeAgain,
      .relist = {"List", "getserviceemployee", {"", Zs(9), "", Zs(9)}},
  };
  return d;
}

// Response times round their three period columns to two decimals on both copy paths, since the
// conversion sits in the row filler.
const TableDescriptor& ResponseTimes() {
  // The response time code is the single key column.
  static const std::vector<KeyColumn> key = {{"crtc", "getResponseTime"}};
  // The changed copy's step and failure texts differ from the full copy's. A failure is reported
  // under the texts of whichever copy ran.
  static const TableDescriptor d{
      .table = "tsclm020",
      .dispatch = "CopyResponseTimes",
      .manager_class = "ResponseTimes.ResponseTimesManager",
      .object_class = "ResponseTimes.ResponseTimes",
      .list = {"List", {"", Zs(9)}},
      .full_copy = {"CopyResponseTimesFull", "Copy Response Times",
                    " Copy of Response Times from Tarvik to Local DB failed"},
      .changed_copy = {"CopyResponseTimesChanged", "Copy Service Response Times - Only Changed",
                       " Copy of Service Response Times from Tarvik to Local DB failed"},
      .key_parameters = {{"crtc", "", Zs(3)}},
      .output_fields = {"crtc", "desc", "ccal", "rctt", "enst", "sltn"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillResponseTimesRow",
                   {{"crtc", "getResponseTime"},
                    {"dsca", "getResponseTimeDescription"},
                    {"ccal", "getCalendar"},
                    {"rctt", "getReactionPeriod", kTwoDecimals},
                    {"enst", "getSolutionStartPeriod", kTwoDecimals},
                    {"sltn", "getSolutionFinishPeriod", kTwoDecimals}}},
  };
  return d;
}

// The priority time scale is the only table here whose key is a rounded number rather than text.
const TableDescriptor& PriorityTimeScale() {
  // Keyed by the solution time rounded as its column is, compared as a number.
  static const std::vector<KeyColumn> key = {
      {"sltt", "getSolutionTimeInMinutes", KeyKind::kTwoDecimals}};
  // The list bounds are doubles, unlike the text ranges of the other tables. A row's key value is
  // the same rounded solution time that its sltt column receives.
  static const TableDescriptor d{
      .table = "tsclm024",
      .dispatch = "CopyPriorityTimeScale",
      .manager_class = "PriorityTimeScale.PriorityTimeScaleManager",
      .object_class = "PriorityTimeScale.PriorityTimeScale",
      // Two doubles; the audit parameter's range is text, "000.00" to "999.99".
      .list = {"List", {0.0, 99999.9999}},
      .full_copy = {"CopyPriorityTimeScaleFull", "Copy Priority Time Scales",
                    " Copy of Priority Time Scales from Tarvik to Local DB failed"},
      .changed_copy = {"CopyPriorityTimeScaleChanged",
                       "Copy Service Priority Time Scales - Only Changed",
                       " Copy of Service Priority Time Scales from Tarvik to Local DB failed"},
      .key_parameters = {{"sltt", "000.00", "999.99"}},
      .output_fields = {"sltt", "desc"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillPriorityTimeScaleRow",
                   {{"sltt", "getSolutionTimeInMinutes", kTwoDecimals},
                    {"dsca", "getdescription"}}},
  };
  // Returned by reference, like every descriptor in this file.
  return d;
}

}  // namespace

// Gathers the seven master data descriptors in a fixed order. Repeated calls return the same
// addresses, because each descriptor is a function-local static.
std::vector<const TableDescriptor*> MasterDataTables() {
  return {&ServiceCenters(),   &ServiceAreas(),  &Skills(),           &SkillsByEmployee(),
          &ServiceEmployees(), &ResponseTimes(), &PriorityTimeScale()};
}

}  // namespace qor::worker::tables
