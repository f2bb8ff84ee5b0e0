// The directory on a directory server, read with the LDAP client library: each lookup binds
// and reads one attribute of one entry with a base search on the entry's DN.
#pragma once

#include <string>

#include "directory/directory_lookup.h"

namespace qor::directory {

// The bind DN and its password come from the environment only, so that no file that QOR sync
// writes ever holds them. An empty bind DN binds anonymously.
inline constexpr const char* kBindDnVariable = "QOR_DIRECTORY_BIND_DN";
inline constexpr const char* kBindPasswordVariable = "QOR_DIRECTORY_PASSWORD";

struct LdapCredentials {
  std::string bind_dn;
  std::string password;

  // From kBindDnVariable and kBindPasswordVariable (empty when unset).
  static LdapCredentials FromEnvironment();
};

class LdapDirectory : public DirectoryLookup {
 public:
  // How long connecting and each operation may take before the lookup fails.
  static constexpr int kTimeoutSeconds = 15;

  // REQUIRES: IsDirectoryServerUri(uri).
  LdapDirectory(std::string uri, LdapCredentials credentials);

  std::string Attribute(const std::string& dn, const std::string& attribute) override;

 private:
  std::string uri_;
  LdapCredentials credentials_;
};

}  // namespace qor::directory
