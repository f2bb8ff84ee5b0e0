// Service orders (tssoc200), their activities (tssoc210) and engineers (tssoc205), and planned
// activities (tsspc200).
#include "worker/tables/relist.h"
#include "worker/tables/table_catalogue.h"

namespace qor::worker::tables {
namespace {

// Short names for the two conversions these fillers use. kDate keeps Null, raises kTypeMismatch
// for a value that is not an object, and gives Null when JavaDateToDate yields nothing. kYesNo
// stores YesNoToFlag's result as an integer. Mappings that name neither pass their value
// unconverted.
constexpr Conversion kDate = Conversion::kDate;
constexpr Conversion kYesNo = Conversion::kYesNo;

// This is the only table in this file whose changed copy goes through ListNewOrResoldOrderAgain.
// stna is listed-only, so it is written only from an element that listServiceOrders returns for
// getServiceOrder's key. Take a stored order with ofbp "P1": a current partner "P2" gets the order
// listed again and stna rewritten, and so does "p1", since texts compare with regard to case. With
// "P1" on both sides, or Null on either side, the manager is not asked and stna keeps its stored
// value.
const TableDescriptor& ServiceOrders() {
  // One key serves both delete and select, and its getter is the same one that relist.key_getter
  // names.
  static const std::vector<KeyColumn> key = {{"orno", "getServiceOrder"}};
  // compared_getter is the same getter the filler uses for ofbp, so the comparison sees exactly
  // the value that would be written into that column. Nine columns convert through kDate and six
  // through kYesNo. The mapping order, with stna fourth, does not matter to the table, since
  // Placed finds each column by name.
  static const TableDescriptor d{
      .table = "tssoc200",
      .dispatch = "CopyServiceOrders",
      .manager_class = "ServiceOrders.ServiceOrdersManager",
      .object_class = "ServiceOrders.ServiceOrders",
      .list = {"listServiceOrders", {"", Zs(9)}},
      .full_copy = {"CopyServiceOrdersFull", "Copy Service Orders",
                    " Copy of Service Orders from Tarvik to Local DB failed"},
      .changed_copy = {"CopyServiceOrdersChanged", "Copy Service Orders - Only Changed",
                       " Copy of Service Orders from Tarvik to Local DB failed"},
      .key_parameters = {{"orno", "", Zs(9)}},
      // The page frequency is asked for too: the row filler writes it, and a change record that
      // did not capture it would blank it in every order written from the current object.
      .output_fields = {"ofbp", "ccfg", "cprj", "ordt", "osta", "cwoc", "csar", "emno",
                        "blyn", "emer", "ityn", "crit", "ordu", "tvdu", "pstm", "pftm",
                        "estm", "lftm", "otim", "appo", "rsrp", "ract", "tstm", "astm",
                        "aftm", "csco", "csqu", "stbp", "lcad", "minu"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillServiceOrdersRow",
                   {{"orno", "getServiceOrder"},
                    {"ccfg", "getConfiguration"},
                    {"ofbp", "getSoldToBusinessPartner"},
                    {"stna", "getSoldToBusinessPartnerName", Conversion::kNone, true},
                    {"lcad", "getLocationAddress"},
                    {"cprj", "getProject"},
                    {"ordt", "getOrderDate", kDate},
                    {"osta", "getOrderStatus"},
                    {"cwoc", "getServiceCenter"},
                    {"csar", "getServiceArea"},
                    {"emno", "getServiceEngineer"},
                    {"blyn", "getBlocked", kYesNo},
                    {"ityn", "getInterrupted", kYesNo},
                    {"crit", "getInterruptionReason"},
                    {"ordu", "getOrderDuration"},
                    {"tvdu", "getTravelDuration"},
                    {"pstm", "getPlannedStartTime", kDate},
                    {"pftm", "getPlannedFinishTime", kDate},
                    {"estm", "getPlannedEarliestStartTime", kDate},
                    {"lftm", "getPlannedLatestFinishTime", kDate},
                    {"otim", "getOvertime", kYesNo},
                    {"appo", "getAppointment", kYesNo},
                    {"rsrp", "getRescheduleWithDetailSRP", kYesNo},
                    {"tstm", "getActualTravelStartTime", kDate},
                    {"astm", "getExecutionStartTime", kDate},
                    {"aftm", "getExecutionFinishTime", kDate},
                    {"csco", "getServiceContract"},
                    {"csqu", "getServiceOrderQuotation"},
                    {"stbp", "getShipToBusinessPartner"},
                    {"emer", "getEmergencyOrder", kYesNo},
                    {"minu", "getPageFrequency"},
                    {"ract", "getDispatchTime", kDate}}},
      .write_changed_row = ListNewOrResoldOrderAgain,
      .relist = {.method = "listServiceOrders",
                 .key_getter = "getServiceOrder",
                 .compared_column = "ofbp",
                 .compared_getter = "getSoldToBusinessPartner"},
  };
  // A reference to the static is returned, so the address taken in ServiceOrderTables stays valid.
  return d;
}

// Activities have no re-list, so every column comes from the current object. The list's 0 and 9999
// are passed as std::int16_t, while key_parameters give acln as the texts "0000" and "9999".
const TableDescriptor& ServiceOrderActivities() {
  static const std::vector<KeyColumn> key = {{"orno", "getServiceOrder"},
                                             {"acln", "getActivityLineNumber", KeyKind::kNumber}};
  // All 28 mappings must name columns that tssoc210 has. Otherwise building Placed for the changed
  // copy raises kDatabaseError, naming the missing column and FillServiceOrderActivitiesRow.
  static const TableDescriptor d{
      .table = "tssoc210",
      .dispatch = "CopyServiceOrderActivities",
      .manager_class = "ServiceOrderActivities.ServiceOrderActivitiesManager",
      .object_class = "ServiceOrderActivities.ServiceOrderActivities",
      .list = {"List", {"", Zs(9), std::int16_t{0}, std::int16_t{9999}}},
      .full_copy = {"CopyServiceOrderActivitiesFull", "Copy Service Orders Activities - Full Copy",
                    " Copy of Service Orders Activities from Tarvik to Local DB failed"},
      .changed_copy = {"CopyServiceOrderActivitiesChanged",
                       "Copy Service Orders Activities- Only Changed",
                       " Copy of Service Orders Activities from Tarvik to Local DB failed"},
      .key_parameters = {{"orno", "", Zs(9)}, {"acln", "0000", "9999"}},
      .output_fields = {"acln", "asta", "desc", "crac", "cstp", "cagr", "ccfg", "crob", "oseq",
                        "ccll", "crtc", "prpr", "cupr", "obpr", "cprl", "cstn", "skla", "sklb",
                        "sklc", "acdu", "appo", "pstm", "pftm", "estm", "lftm", "astm", "aftm"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillServiceOrderActivitiesRow",
                   {{"orno", "getServiceOrder"},
                    {"acln", "getActivityLineNumber"},
                    {"crac", "getReferenceActivity"},
                    {"dsca", "getdescription"},
                    {"cstp", "getServiceType"},
                    {"cagr", "getActivityGroup"},
                    {"ccfg", "getConfiguration"},
                    {"crob", "GetObject"},
                    {"oseq", "getObjectNumber"},
                    {"ccll", "getCall"},
                    {"crtc", "getResponseTime"},
                    {"prpr", "getProblemPriority"},
                    {"cupr", "getCustomerPriority"},
                    {"obpr", "getObjectPriority"},
                    {"cprl", "getProblem"},
                    {"cstn", "getSolution"},
                    {"asta", "getActivityStatus"},
                    {"skla", "getSkill1"},
                    {"sklb", "getSkill2"},
                    {"sklc", "getSkill3"},
                    {"acdu", "getActivityDuration"},
                    {"appo", "getAppointment", kYesNo},
                    {"pstm", "getPlannedStartTime", kDate},
                    {"pftm", "getPlannedFinishTime", kDate},
                    {"estm", "getPlannedEarliestStartTime", kDate},
                    {"lftm", "getPlannedLatestFinishTime", kDate},
                    {"astm", "getExecutionStartTime", kDate},
                    {"aftm", "getExecutionFinishTime", kDate}}},
  };
  return d;
}

// The filler writes "Line" while the key names "line". Placed and Field match names without regard
// to case, so both reach the same table column.
const TableDescriptor& ServiceOrderEngineers() {
  // line binds as a number, as acln does in the activities key.
  static const std::vector<KeyColumn> key = {{"orno", "getServiceOrder"},
                                             {"line", "getLineNumber", KeyKind::kNumber}};
  // output_fields holds only the two non-key columns; orno and line appear in key_parameters and
  // the key.
  static const TableDescriptor d{
      .table = "tssoc205",
      .dispatch = "CopyServiceOrderEngineers",
      .manager_class = "ServiceOrderEngineers.ServiceOrderEngineersManager",
      .object_class = "ServiceOrderEngineers.ServiceOrderEngineers",
      .list = {"List", {"", Zs(9), std::int16_t{0}, std::int16_t{9999}}},
      .full_copy = {"CopyServiceOrderEngineersFull", "Copy Service Order Engineers",
                    " Copy of Service Order Engineers from Tarvik to Local DB failed"},
      .changed_copy = {"CopyServiceOrderEngineersChanged",
                       "Copy Service Order Engineers - Only Changed",
                       " Copy of Service Order Engineers from Tarvik to Local DB failed"},
      .key_parameters = {{"orno", "", Zs(9)}, {"line", "0000", "9999"}},
      .output_fields = {"emno", "acln"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillServiceOrderEngineersRow",
                   {{"orno", "getServiceOrder"},
                    {"Line", "getLineNumber"},
                    {"emno", "getServiceEngineer"},
                    {"acln", "getActivity"}}},
  };
  return d;
}

// Planned activities key on ccfg, crac and aseq. The list takes three pairs, the last given as
// std::int16_t 0 and 9999.
const TableDescriptor& PlannedActivities() {
  static const std::vector<KeyColumn> key = {{"ccfg", "getConfiguration"},
                                             {"crac", "getActivity"},
                                             {"aseq", "getActivityNumber", KeyKind::kNumber}};
  // Four time columns (esct, psct, pfct, lfct) convert through kDate and appo through kYesNo. The
  // other seventeen pass unconverted.
  static const TableDescriptor d{
      .table = "tsspc200",
      .dispatch = "CopyPlannedActivities",
      .manager_class = "PlannedActivities.PlannedActivitiesManager",
      .object_class = "PlannedActivities.PlannedActivities",
      .list = {"List", {"", Zs(9), "", Zs(9), std::int16_t{0}, std::int16_t{9999}}},
      .full_copy = {"CopyPlannedActivitiesFull", "Copy Service Planned Activities",
                    " Copy of Service Planned Activities from Tarvik to Local DB failed"},
      .changed_copy = {"CopyPlannedActivitiesChanged",
                       "Copy Service Planned Activities - Only Changed",
                       " Copy of Service Planned Activities from Tarvik to Local DB failed"},
      .key_parameters = {{"ccfg", "", Zs(9)}, {"crac", "", Zs(9)}, {"aseq", "0000", "9999"}},
      .output_fields = {"ccfg", "crac", "aseq", "desc", "cagr", "cstp", "cwoc", "crob",
                        "oseq", "esct", "psct", "pfct", "lfct", "adur", "trtm", "skla",
                        "sklb", "sklc", "orno", "acln", "stat", "appo"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillPlannedActivitiesRow",
                   {{"ccfg", "getConfiguration"},
                    {"crac", "getActivity"},
                    {"aseq", "getActivityNumber"},
                    {"dsca", "getdescription"},
                    {"cagr", "getActivityGroup"},
                    {"cstp", "getServiceType"},
                    {"cwoc", "getServiceCenter"},
                    {"crob", "GetObject"},
                    {"oseq", "getObjectNumber"},
                    {"esct", "getEarliestStartTime", kDate},
                    {"psct", "getPlannedStartTime", kDate},
                    {"pfct", "getPlannedFinishTime", kDate},
                    {"lfct", "getLatestFinishTime", kDate},
                    {"adur", "getActivityDuration"},
                    {"trtm", "getTravelingTime"},
                    {"skla", "getSkill1"},
                    {"sklb", "getSkill2"},
                    {"sklc", "getSkill3"},
                    {"appo", "getAppointment", kYesNo},
                    {"stat", "getActivityStatus"},
                    {"orno", "getServiceOrder"},
                    {"acln", "getActivityLineNumber"}}},
  };
  return d;
}

}  // namespace

// The order only breaks ties: AllTableDescriptors stable-sorts all groups by ERP catalogue
// position, so this order decides only among tables at the same position.
std::vector<const TableDescriptor*> ServiceOrderTables() {
  return {&ServiceOrders(), &ServiceOrderActivities(), &ServiceOrderEngineers(),
          &PlannedActivities()};
}

}  // namespace qor::worker::tables
