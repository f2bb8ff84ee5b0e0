// Rewriting a file whole so that a reader never sees it half-written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

// Writes `text` under a temporary name beside `file`, flushes it to disk and renames it over
// `file`. The file keeps its mode, or gets the usual one (0666 less the umask) when new.
// Returns the reason when it fails, in which case `file` is left as it was and the temporary
// file removed; nothing on success.
std::optional<std::string> ReplaceFile(const std::filesystem::path& file, std::string_view text);

}  // namespace qor
