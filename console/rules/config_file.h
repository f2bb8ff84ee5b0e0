// config.ini: the login fields that the console remembers between runs, every one but the
// password, in the current directory at start-up.
//
// Six records, one a line, each a double-quoted "KEY\@value" followed by "\r\n", in the order
// USERNAME, LOGFILE, ORGANIZATION, CONNECTION, DSN, DATABASE. Values are the fields as typed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "console/rules/login_settings.h"

namespace qor::console {

inline constexpr const char* kConfigFileName = "config.ini";

// The file as it is named at start-up: the current directory's config.ini, made absolute so
// that reading and writing use the same file whatever the current directory is later.
std::filesystem::path ConfigFilePath();

// Fills the fields that the file names, in file order. A record in double quotes is taken
// without them; an unquoted record ends at a comma or at the end of the line. Each record is
// split at every "\@": the first piece is the key (case matters), the second the value,
// further pieces are ignored, and unknown keys are skipped. Reading stops silently at the
// first failure, leaving the fields read so far: a missing file, an empty record, or a known
// key without "\@". The password field is never touched.
void ReadConfigFile(const std::filesystem::path& file, LoginFields& fields);

// What keeps the file from giving a login every field, for a console that has nobody to type
// them (the headless one): an empty file, a line where no record stands or whose record is a
// key without "\@" (where reading stops), or one of the six records missing. The text names
// the file, the line and the record. Nothing when the file holds all six. Unknown records are
// skipped, as reading skips them, but a missing record's message names them, since they are
// often the same record mistyped.
std::optional<std::string> ConfigFileProblem(const std::filesystem::path& file);

// Rewrites the file whole with the fields as typed, the password left out. It is written under
// a temporary name and renamed over the old one, so that a failed write leaves the old file.
// Throws Error naming the file when it cannot be written.
void WriteConfigFile(const std::filesystem::path& file, const LoginFields& fields);

}  // namespace qor::console
