// The directory's LDIF reader: any text gives entries or an Error; entries written back as
// LDIF read back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/error.h"
#include "directory/directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<qor::directory::DirectoryEntry> entries;
  try {
    entries = qor::directory::ParseLdif(text, "fuzz");
  } catch (const qor::Error&) {
    return 0;
  }
  for (const qor::directory::DirectoryEntry& entry : entries) {
    qor::directory::NormalizeDn(entry.dn);
    std::string again = qor::directory::FormatLdifEntry(entry);
    std::vector<qor::directory::DirectoryEntry> read;
    try {
      read = qor::directory::ParseLdif(again, "fuzz again");
    } catch (const qor::Error&) {
      __builtin_trap();  // what we wrote must read back
    }
    if (read.size() != 1 || read[0].dn != entry.dn || read[0].attributes != entry.attributes) {
      __builtin_trap();
    }
  }
  return 0;
}
