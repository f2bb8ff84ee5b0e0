/*
 * Answers attribute lookups from an LDAP server through libldap, with a fresh connection for each
 * Attribute call. The call initializes a handle from the URI, sets the protocol version, timeouts
 * and no referrals, and binds simply with the stored credentials. It then searches the DN itself
 * for the one attribute and returns its first value. Handle, result and values are held by
 * unique_ptr deleters, so they are released on every return and every thrown Error. Result codes
 * become messages naming the server and the DN, but never the password.
 */
#include "directory/ldap_directory.h"

#include <ldap.h>

#include <cstdlib>
#include <memory>

#include "common/error.h"
#include "common/error_numbers.h"

namespace qor::directory {
namespace {

constexpr const char* kSource = "ERP directory";

struct LdapCloser {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
struct MessageFreer {
  void operator()(LDAPMessage* m) const { ldap_msgfree(m); }
};
struct ValuesFreer {
  void operator()(berval** v) const { ldap_value_free_len(v); }
};
using LdapHandle = std::unique_ptr<LDAP, LdapCloser>;
using LdapResult = std::unique_ptr<LDAPMessage, MessageFreer>;
using LdapValues = std::unique_ptr<berval*, ValuesFreer>;

[[noreturn]] void Fail(const std::string& description) {
  throw Error(kComponentError, kSource, description);
}

// An unset variable reads as empty, which makes the later bind anonymous.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The server's own words for a result code, with the diagnostic it sent when there is one.
std::string Reason(LDAP* ld, int code) {
  std::string reason = ldap_err2string(code);
  char* diagnostic = nullptr;
  // The library allocates the diagnostic, which must be freed with ldap_memfree; an empty one adds
  // nothing.
  if (ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS &&
      diagnostic != nullptr) {
    if (*diagnostic != '\0') reason += std::string(" (") + diagnostic + ")";
    ldap_memfree(diagnostic);
  }
  return reason;
}

// These codes mean no server answered. They are checked first, so a down server is not reported as
// a refused bind or a missing entry.
bool Unreachable(int code) {
  return code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR || code == LDAP_TIMEOUT;
}

}  // namespace

LdapCredentials LdapCredentials::FromEnvironment() {
  return {Environment(kBindDnVariable), Environment(kBindPasswordVariable)};
}

LdapDirectory::LdapDirectory(std::string uri, LdapCredentials credentials)
    : uri_(std::move(uri)), credentials_(std::move(credentials)) {}

std::string LdapDirectory::Attribute(const std::string& dn, const std::string& attribute) {
  const std::string where = "The directory server " + uri_;
  LDAP* raw = nullptr;
  // Only the URI is parsed here, with no connection yet, so an unreachable host first shows up at
  // the bind.
  if (ldap_initialize(&raw, uri_.c_str()) != LDAP_SUCCESS || raw == nullptr) {
    Fail(uri_ +
         " is no directory server URI that can be used (ldap://HOST[:PORT] or "
         "ldaps://HOST[:PORT])");
  }
  LdapHandle ld(raw);
  int version = LDAP_VERSION3;
  ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  // A server that accepts the connection but never answers must not hold the caller for ever.
  timeval timeout{kTimeoutSeconds, 0};
  ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &timeout);
  ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &timeout);
  // Referrals are not followed, so every answer comes from this server.
  ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);

  const std::string& bind_dn = credentials_.bind_dn;
  berval password{};
  // The berval points into credentials_.password without a copy; it lives as long as this object.
  password.bv_val = const_cast<char*>(credentials_.password.c_str());
  password.bv_len = credentials_.password.size();
  int code = ldap_sasl_bind_s(ld.get(), bind_dn.empty() ? nullptr : bind_dn.c_str(),
                              LDAP_SASL_SIMPLE, &password, nullptr, nullptr, nullptr);
  if (Unreachable(code)) Fail(where + " cannot be reached: " + Reason(ld.get(), code));
  if (code != LDAP_SUCCESS) {
    Fail(where + " refused the bind as " + (bind_dn.empty() ? "anonymous" : "\"" + bind_dn + "\"") +
         ": " + Reason(ld.get(), code) + "; " + kBindDnVariable + " and " + kBindPasswordVariable +
         " give the bind DN and its password");
  }

  char* attributes[] = {const_cast<char*>(attribute.c_str()), nullptr};
  LDAPMessage* raw_result = nullptr;
  // Base scope with "(objectClass=*)" matches just the entry named by `dn`. attrsonly 0 asks for
  // values, and the size limit allows one entry.
  code = ldap_search_ext_s(ld.get(), dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", attributes, 0,
                           nullptr, nullptr, &timeout, 1, &raw_result);
  // Owned before any check, so a result that comes back with an error code is still freed.
  LdapResult result(raw_result);
  if (Unreachable(code)) Fail(where + " cannot be reached: " + Reason(ld.get(), code));
  if (code == LDAP_NO_SUCH_OBJECT) Fail(where + " has no entry \"" + dn + "\"");
  if (code == LDAP_INVALID_DN_SYNTAX) {
    Fail(where + " cannot look up \"" + dn + "\": it is no valid name of an entry");
  }
  if (code != LDAP_SUCCESS) {
    Fail(where + " did not return the entry \"" + dn + "\": " + Reason(ld.get(), code));
  }
  LDAPMessage* entry = ldap_first_entry(ld.get(), result.get());
  if (entry == nullptr) Fail(where + " has no entry \"" + dn + "\"");
  LdapValues values(ldap_get_values_len(ld.get(), entry, attribute.c_str()));
  // A null list and an empty list both mean the entry lacks the attribute.
  if (!values || values.get()[0] == nullptr) {
    Fail("The entry \"" + dn + "\" of the directory server " + uri_ + " has no attribute \"" +
         attribute + "\"");
  }
  const berval* first = values.get()[0];
  // Built from bv_len, so the value is taken byte for byte without relying on a terminator.
  return std::string(first->bv_val, first->bv_len);
}

}  // namespace qor::directory
