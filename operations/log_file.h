// The worker's two log files: the table log and the start-up failure log.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor::operations {

// The folder that stands in when a log's own folder is empty or cannot be written: a folder
// of this user's own in the system's temporary directory ("qor-logs-UID"), created with mode
// 0700. A name there that is not such a folder (another user's, a link, one that others may
// write) is refused: nothing when it cannot be had.
std::optional<std::filesystem::path> FallbackLogDirectory();

// Appends `text` to `file`, creating it when missing, and returns the file actually written.
// A link at `file` is not followed. When `file` cannot be written the same text goes to the
// file of that name in FallbackLogDirectory(), so that no report is lost; when that fails too,
// to standard error (and an empty path comes back). Opens and closes the file on every call,
// so that a crash loses nothing already written.
std::filesystem::path AppendToLog(const std::filesystem::path& file, const std::string& text);

// The longest item of a log line: an error's description that echoes input is cut there.
inline constexpr std::size_t kLogItemLimit = 4000;

// "Date-Time :" + the current date + " : " + the current time, as both logs begin an entry.
std::string DateTimeText();

// One line of the table log: each item between double quotes, items separated by commas,
// ended by carriage return and line feed. Quotes inside an item are written as they are;
// control characters are escaped, so that an item never starts a line of its own, and an item
// is cut after kLogItemLimit bytes (EscapeControls).
std::string QuotedLogLine(const std::vector<std::string>& items);

}  // namespace qor::operations
