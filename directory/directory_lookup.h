// The directory behind one interface: a bus component's attributes, whether the directory is
// an LDIF file or a directory server.
//
// `$QOR_DIRECTORY` names it: an LDIF file's path or "file:" URI (directory.h), or an
// "ldap://" or "ldaps://" URI of a directory server (ldap_directory.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace qor::directory {

class DirectoryLookup {
 public:
  virtual ~DirectoryLookup() = default;

  // The first value of `attribute` of the entry whose DN is `dn`. Throws Error (kComponentError)
  // naming the directory when it cannot be read or reached, when it has no such entry, or when
  // the entry lacks the attribute.
  virtual std::string Attribute(const std::string& dn, const std::string& attribute) = 0;
};

// Whether `location` names a directory server ("ldap://..." or "ldaps://...", any case).
bool IsDirectoryServerUri(const std::string& location);

// The directory that `location` names, or `$QOR_DIRECTORY` when none is given. An LDIF file is
// read at once (Error when it is missing or malformed); a server is first reached by the
// first lookup. Throws Error when the variable is not set.
std::unique_ptr<DirectoryLookup> OpenDirectory(
    const std::optional<std::string>& location = std::nullopt);

// The company number text as a whole number; throws Error naming the entry and the text when
// it is none.
long long ParseCompanyNumber(const std::string& text, const std::string& bus_component);

}  // namespace qor::directory
