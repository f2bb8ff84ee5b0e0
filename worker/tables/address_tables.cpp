// Addresses (tccom130) and availability types (tcccp001).
#include "worker/tables/table_catalogue.h"

namespace qor::worker::tables {
namespace {

// Builds the address descriptor on the first call as a function-local static and returns it by
// reference, so every caller shares that one object.
const TableDescriptor& Addresses() {
  // One key serves both deleting and finding a changed record: the local column cadr is matched
  // against the ERP's getAddressCode.
  static const std::vector<KeyColumn> key = {{"cadr", "getAddressCode"}};
  // The city goes to "Name", capitalised, yet reaches the schema's column whether it was declared
  // as name, "NAME" or "Name", as the tests check.
  static const TableDescriptor d{
      .table = "tccom130",
      .dispatch = "CopyAddresses",
      .manager_class = "Addresses.AddressesManager",
      .object_class = "Addresses.Addresses",
      // Twelve letters Z here, nine in the audit parameter: each range is passed as it is. The
      // second range, of two doubles, bounds the address's distance.
      .list = {"List", {"", Zs(12), 0.0, 99999.999}},
      .full_copy = {"CopyAddressesFull", "Copy Addresses",
                    " Copy of Addresses from Tarvik to Local DB failed"},
      .changed_copy = {"CopyAddressesChanged", "Copy Addresses - Only Changed",
                       " Copy of Addresses from Tarvik to Local DB failed"},
      .key_parameters = {{"cadr", "", Zs(9)}},
      .output_fields = {"cadr", "nama", "namc", "hono", "name", "pstc"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillAddressesRow",
                   {{"cadr", "getAddressCode"},
                    {"nama", "getName"},
                    {"namc", "getAddress"},
                    {"hono", "getHouseNumber"},
                    {"Name", "getCity"},
                    {"pstc", "getZIPCodePostalCode"}}},
  };
  return d;
}

// Built like Addresses: a static descriptor made once on the first call.
const TableDescriptor& AvailabilityType() {
  // Deletion and lookup both match ract against getavailabilityType.
  static const std::vector<KeyColumn> key = {{"ract", "getavailabilityType"}};
  // Here the list call's code range and the audit parameter's range both run from the empty text
  // to six letters Z.
  static const TableDescriptor d{
      .table = "tcccp001",
      .dispatch = "CopyAvailabilityType",
      .manager_class = "AvailabilityType.AvailabilityTypeManager",
      .object_class = "AvailabilityType.AvailabilityType",
      .list = {"ListAllAvailable", {"", Zs(6)}},
      .full_copy = {"CopyAvailabilityTypeFull", "Copy Availability Type",
                    " Copy of Availability Type from Tarvik to Local DB failed"},
      .changed_copy = {"CopyAvailabilityTypeChanged", "Copy Availability Type",
                       " Copy of Availability Type from Tarvik to Local DB failed"},
      .key_parameters = {{"ract", "", Zs(6)}},
      .output_fields = {"ract", "dsca", "avlb", "ptmu", "hrsd"},
      .delete_key = key,
      .select_key = key,
      .fill_row = {"FillAvailabilityTypeRow",
                   {{"ract", "getavailabilityType"},
                    {"dsca", "getdescription"},
                    {"ptmu", "getplanTimeUnit"},
                    {"hrsd", "getnoOfHoursPerDay"},
                    {"avlb", "getavailable"}}},
  };
  return d;
}

}  // namespace

// Returns pointers to the two statics, addresses first; as function-local statics they stay valid
// after the call.
std::vector<const TableDescriptor*> AddressTables() { return {&Addresses(), &AvailabilityType()}; }

}  // namespace qor::worker::tables
