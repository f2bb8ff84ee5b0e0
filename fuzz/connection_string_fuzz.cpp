// ODBC connection strings: any text parses; what ToString writes parses back to the same
// pairs, and Redacted never shows the password.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/connection_string.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qor::ConnectionString cs = qor::ConnectionString::Parse(text);
  const std::string written = cs.ToString();
  qor::ConnectionString again = qor::ConnectionString::Parse(written);
  if (again.ToString() != written) __builtin_trap();
  for (const char* key : {"DSN", "UID", "PWD", "Database", "Driver"}) {
    if (cs.Get(key) != again.Get(key)) __builtin_trap();
  }
  // (A password that is itself "***" reads the same redacted.)
  if (auto password = cs.Get("PWD"); password && cs.HasPassword() && *password != "***") {
    if (qor::ConnectionString::Parse(cs.Redacted()).Get("PWD") == password) __builtin_trap();
  }
  return 0;
}
