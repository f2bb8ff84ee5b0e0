// Service types (tsmdm030), configurations (tscfg220) and service objects (tscfg200).
#include "worker/tables/table_catalogue.h"

namespace qor::worker::tables {
namespace {

// Each descriptor is a function-local static built on its first call, so the pointers that
// ServiceAndConfigurationTables hands out stay valid for the rest of the program. The list call
// gets empty text and Zs(3), three "Z"s. All four filler columns pass unconverted and none is
// listed-only. Of the three tables here, only this one sets stamp_start_after_open.
const TableDescriptor& ServiceTypes() {
  static const TableDescriptor d{
      .table = "tsmdm030",
      .dispatch = "CopyServiceTypes",
      .manager_class = "ServiceTypes.ServiceTypesManager",
      .object_class = "ServiceTypes.ServiceTypes",
      .list = {"List", {"", Zs(3)}},
      .full_copy = {"CopyServiceTypesFull", "Copy Service Types",
                    " Copy of Service Types from Tarvik to Local DB failed"},
      .changed_copy = {"CopyServiceTypesChanged", "Copy Service Types - Only Changed",
                       " Copy of Service Types from Tarvik to Local DB failed"},
      .key_parameters = {{"cstp", "", Zs(3)}},
      .output_fields = {"desc", "proc", "ract"},
      .delete_key = {{"cstp", "getServiceType"}},
      .select_key = {{"cstp", "getServiceType"}},
      .fill_row = {"FillServiceTypesRow",
                   {{"cstp", "getServiceType"},
                    {"dsca", "getServiceTypeDescription"},
                    {"prod", "getServiceProcedure"},
                    {"ract", "getavailabilityType"}}},
      .stamp_start_after_open = true,
  };
  return d;
}

// The list call gets four pairs of empty text and Zs(9). The key is the single column ccfg from
// getConfiguration, used for both deleting and selecting. Every one of the fourteen fill columns
// passes its getter's value through Conversion::kNone. No write_changed_row or relist is set,
// unlike service orders.
const TableDescriptor& Configurations() {
  static const TableDescriptor d{
      .table = "tscfg220",
      .dispatch = "CopyConfigurations",
      .manager_class = "Configurations.ConfigurationsManager",
      .object_class = "Configurations.Configurations",
      .list = {"List", {"", Zs(9), "", Zs(9), "", Zs(9), "", Zs(9)}},
      .full_copy = {"CopyConfigurationsFull", "Copy Service Configurations",
                    " Copy of Service Configurations from Tarvik to Local DB failed"},
      .changed_copy = {"CopyConfigurationsChanged", "Copy Service Configurations - Only Change",
                       " Copy of Service Configurations from Tarvik to Local DB failed"},
      .key_parameters = {{"ccfg", "", Zs(8)}},
      // The responsible engineer is asked for too: the row filler writes it, and a change
      // record that did not capture it would blank it in every changed configuration.
      .output_fields = {"desc", "ofbp", "cwoc", "csar", "tecr", "teca", "tecb", "cusc", "czon",
                        "dist", "trti", "ccal", "cadr"},
      .delete_key = {{"ccfg", "getConfiguration"}},
      .select_key = {{"ccfg", "getConfiguration"}},
      .fill_row = {"FillConfigurationsRow",
                   {{"ccfg", "getConfiguration"},
                    {"dsca", "getdescription"},
                    {"ofbp", "getSoldToBusinessPartner"},
                    {"cwoc", "getServiceCenter"},
                    {"csar", "getServiceArea"},
                    {"tecr", "getResponsibleEngineer"},
                    {"teca", "getPreferredEngineer1"},
                    {"tecb", "getPreferredEngineer2"},
                    {"cusc", "getUsageClass"},
                    {"czon", "getDistanceZone"},
                    {"dist", "getTravelDistance"},
                    {"trti", "getTravelingTime"},
                    {"ccal", "getCalendar"},
                    {"cadr", "getLocationAddress"}}},
  };
  return d;
}

// The list's last two arguments are the plain ints 0 and 9999, where the service order tables pass
// std::int16_t. key_parameters give oseq as the texts "0000" and "9999".
const TableDescriptor& ServiceObjects() {
  static const std::vector<KeyColumn> key = {{"ccfg", "getConfiguration"},
                                             {"crob", "getServiceObject"},
                                             {"oseq", "getObjectNumber", KeyKind::kNumber}};
  static const TableDescriptor d{
      .table = "tscfg200",
      .dispatch = "CopyServiceObjects",
      .manager_class = "ServiceObjects.ServiceObjectsManager",
      .object_class = "ServiceObjects.ServiceObjects",
      .list = {"List", {"", Zs(9), "", Zs(50), 0, 9999}},
      .full_copy = {"CopyServiceObjectsFull", "Copy Service Objects",
                    " Copy of Service Objects from Tarvik to Local DB failed"},
      .changed_copy = {"CopyServiceObjectsChanged", "Copy Service Objects - Only Change",
                       " Copy of Service Objects from Tarvik to Local DB failed"},
      .key_parameters = {{"ccfg", "", Zs(8)}, {"crob", "", Zs(50)}, {"oseq", "0000", "9999"}},
      .output_fields = {"desc", "cogr", "cusc", "manu", "ccal", "cdel"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillServiceObjectsRow",
                   {{"ccfg", "getConfiguration"},
                    {"crob", "getServiceObject"},
                    {"oseq", "getObjectNumber"},
                    {"dsca", "getdescription"},
                    {"cogr", "getObjectGroup"},
                    {"cusc", "getUsageClass"},
                    {"manu", "getManufacturedBy"},
                    {"ccal", "getCalendar"},
                    {"cdel", "getLocationAddress"}}},
  };
  return d;
}

}  // namespace

// The order here only breaks ties, because AllTableDescriptors stable-sorts every group by ERP
// catalogue position.
std::vector<const TableDescriptor*> ServiceAndConfigurationTables() {
  return {&ServiceTypes(), &Configurations(), &ServiceObjects()};
}

}  // namespace qor::worker::tables
