#include "directory/directory_lookup.h"

#include <cerrno>
#include <cstdlib>

#include "common/error.h"
#include "common/error_numbers.h"
#include "common/text.h"
#include "directory/directory.h"
#include "directory/ldap_directory.h"

namespace qor::directory {
namespace {

// The LDIF file, read whole when opened.
class LdifLookup : public DirectoryLookup {
 public:
  explicit LdifLookup(const std::string& location) : directory_(Directory::Open(location)) {}
  std::string Attribute(const std::string& dn, const std::string& attribute) override {
    return directory_.Attribute(dn, attribute);
  }

 private:
  Directory directory_;
};

bool HasScheme(const std::string& location, std::string_view scheme) {
  return location.size() > scheme.size() &&
         EqualsIgnoreCase(location.substr(0, scheme.size()), scheme);
}

}  // namespace

bool IsDirectoryServerUri(const std::string& location) {
  std::string trimmed = TrimSpace(location);
  return HasScheme(trimmed, "ldap://") || HasScheme(trimmed, "ldaps://");
}

std::unique_ptr<DirectoryLookup> OpenDirectory(const std::optional<std::string>& location) {
  std::string where = location ? *location : DirectoryLocation();
  if (IsDirectoryServerUri(where)) {
    return std::make_unique<LdapDirectory>(TrimSpace(where), LdapCredentials::FromEnvironment());
  }
  return std::make_unique<LdifLookup>(where);
}

long long ParseCompanyNumber(const std::string& raw, const std::string& bus_component) {
  std::string text = TrimSpace(raw);
  char* end = nullptr;
  errno = 0;
  long long number = std::strtoll(text.c_str(), &end, 10);
  // For empty text strtoll leaves `end` on the terminator, so emptiness needs its own check.
  // ERANGE rejects overflow, and a leftover character rejects "12abc".
  if (text.empty() || errno != 0 || *end != '\0') {
    throw Error(kComponentError, "ERP directory",
                "The company number \"" + text + "\" of the entry \"" + bus_component +
                    "\" is no whole number");
  }
  return number;
}

}  // namespace qor::directory
