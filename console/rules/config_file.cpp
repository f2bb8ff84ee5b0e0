/*
 * Reads, checks and writes the console's settings file of KEY\@value records. NextRecord and
 * SkipDelimiter cut the text into records, and SplitAtSeparator cuts a record at each separator.
 * FindKey maps the first piece to a LoginFields member through the kKeys table of member pointers.
 * ReadRecords drives this loop for both callers: ReadConfigFile ignores where it stopped, while
 * ConfigFileProblem also gathers the keys found and the unknown records with their offsets to
 * build a message with line numbers. WriteConfigFile walks the same kKeys table, so the key order
 * it writes and the keys that reading accepts come from one list.
 */
#include "console/rules/config_file.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "common/error.h"
#include "common/error_numbers.h"
#include "common/replace_file.h"
#include "common/text.h"

namespace qor::console {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSeparator = "\\@";

struct Key {
  const char* name;
  // A pointer to a LoginFields member. It lets one table entry both set the field when reading and
  // get it when writing.
  std::string LoginFields::*field;
};
// In the order the file holds them.
constexpr Key kKeys[] = {
    {"USERNAME", &LoginFields::userName},
    {"LOGFILE", &LoginFields::logDirectory},
    {"ORGANIZATION", &LoginFields::organization},
    {"CONNECTION", &LoginFields::connection},
    {"DSN", &LoginFields::dsn},
    {"DATABASE", &LoginFields::database},
};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Moves past the delimiter that ends a record: a comma, or a line end ("\r\n", "\n" or "\r").
void SkipDelimiter(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return;
  if (text[pos] == ',') {
    ++pos;
  } else if (text[pos] == '\r') {
    ++pos;
    // A lone \r ends a record, and \r\n counts as one delimiter. A CRLF file therefore yields no
    // empty record between lines, which would otherwise stop reading.
    if (pos < text.size() && text[pos] == '\n') ++pos;
  } else if (text[pos] == '\n') {
    ++pos;
  }
}

// The next record from `pos`, which it moves past the record's delimiter.
std::string NextRecord(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  std::string record;
  if (pos < text.size() && text[pos] == '"') {
    std::size_t close = text.find('"', pos + 1);
    // Without a closing quote the record runs to the end of the text, line ends included. For
    // example, "\"ORGANIZATION\\@o\r\nDSN\\@d" splits into ORGANIZATION, "o\r\nDSN" and "d".
    if (close == std::string_view::npos) close = text.size();
    record = text.substr(pos + 1, close - pos - 1);
    pos = close < text.size() ? close + 1 : close;
    // Whatever stands between the closing quote and the delimiter is not part of the record.
    while (pos < text.size() && text[pos] != ',' && !IsLineEnd(text[pos])) ++pos;
  } else {
    std::size_t end = pos;
    while (end < text.size() && text[end] != ',' && !IsLineEnd(text[end])) ++end;
    // Only unquoted records are trimmed, so a quoted value such as " qor_pg " keeps its blanks.
    record = Trim(text.substr(pos, end - pos));
    pos = end;
  }
  SkipDelimiter(text, pos);
  return record;
}

std::vector<std::string> SplitAtSeparator(const std::string& record) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    // A record without a separator gives one piece, the whole record. "a\@b" gives "a" and "b",
    // and a trailing separator gives an empty last piece, which still counts as a value.
    std::size_t at = record.find(kSeparator, start);
    pieces.push_back(
        record.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return pieces;
    start = at + kSeparator.size();
  }
}

const Key* FindKey(const std::string& name) {
  for (const Key& key : kKeys) {
    // The comparison is exact, so "dsn" is an unknown key.
    if (name == key.name) return &key;
  }
  return nullptr;
}

[[noreturn]] void CannotWrite(const fs::path& file, const std::string& why) {
  throw Error(kPathFileAccessError, "config.ini",
              "Cannot write the settings file " + file.string() + ": " + why);
}

}  // namespace

fs::path ConfigFilePath() {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  // When the current directory cannot be found, the bare name is returned, and it resolves against
  // whatever directory is current when it is used.
  return ec ? fs::path(kConfigFileName) : current / kConfigFileName;
}

namespace {

// The file's text, or nothing when it cannot be read.
std::optional<std::string> ReadWhole(const fs::path& file) {
  // Binary mode keeps the \r characters, so the record and line counting see the file's own line
  // ends.
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

// The line of `text` that `pos` stands on, from 1.
std::size_t LineAt(std::string_view text, std::size_t pos) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i) {
    // A \r counts as a line end only when no \n follows it. For "a\r\nb", the line count rises
    // once, at the \n.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

// Reads the records of `text` in order into `fields`, as the login window reads them. Returns
// where reading stopped early (the record's start), or nothing when it read to the end.
std::optional<std::size_t> ReadRecords(
    const std::string& text, LoginFields& fields, std::vector<const Key*>* found = nullptr,
    std::vector<std::pair<std::size_t, std::string>>* unknown = nullptr) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Where the record starts, past the blanks before it.
    std::size_t start = text.find_first_not_of(" \t", pos);
    std::string record = NextRecord(text, pos);
    // An empty record ends reading: a blank line between records, an empty quoted record, or an
    // empty field between two commas.
    if (record.empty()) return start;
    std::vector<std::string> pieces = SplitAtSeparator(record);
    const Key* key = FindKey(pieces[0]);
    if (key == nullptr) {
      if (unknown != nullptr) unknown->emplace_back(start, record);
      // Unknown keys are skipped even when they have no separator, as with "HELLO". Only known
      // keys can stop reading.
      continue;
    }
    if (pieces.size() < 2) return start;
    // A key given twice keeps its last value.
    fields.*(key->field) = pieces[1];
    if (found != nullptr) found->push_back(key);
  }
  return std::nullopt;
}

}  // namespace

void ReadConfigFile(const fs::path& file, LoginFields& fields) {
  // An unreadable file leaves the fields untouched, and the position where reading stopped is
  // dropped.
  if (std::optional<std::string> text = ReadWhole(file)) ReadRecords(*text, fields);
}

std::optional<std::string> ConfigFileProblem(const fs::path& file) {
  const std::string name = EchoInput(file.string());
  std::optional<std::string> text = ReadWhole(file);
  if (!text) return name + " cannot be read";
  // Blank text is reported as empty before parsing. Otherwise its first record would be empty and
  // would be reported as a line holding no record.
  if (TrimSpace(*text).empty()) {
    return name +
           " is empty: it holds none of its six records (\"USERNAME\\@...\", "
           "\"LOGFILE\\@...\", \"ORGANIZATION\\@...\", \"CONNECTION\\@...\", "
           "\"DSN\\@...\", \"DATABASE\\@...\")";
  }
  LoginFields ignored;
  std::vector<const Key*> found;
  std::vector<std::pair<std::size_t, std::string>> unknown;
  if (std::optional<std::size_t> stop = ReadRecords(*text, ignored, &found, &unknown)) {
    std::size_t end = text->find_first_of("\r\n", *stop);
    const std::string line = text->substr(*stop, end == std::string::npos ? end : end - *stop);
    return "line " + std::to_string(LineAt(*text, *stop)) + " of " + name +
           (TrimSpace(line).empty()
                ? std::string(" holds no record")
                : " holds \"" + EchoInput(line) + "\", which is no record KEY\\@value") +
           "; the records after it are not read";
  }
  // Only the first missing key in kKeys order is reported, and every unknown record is appended to
  // that one message with its line.
  for (const Key& key : kKeys) {
    if (std::find(found.begin(), found.end(), &key) != found.end()) continue;
    std::string problem =
        name + " has no " + key.name + " record (a line \"" + key.name + "\\@...\")";
    for (const auto& [at, record] : unknown) {
      problem += "; line " + std::to_string(LineAt(*text, at)) + " holds \"" + EchoInput(record) +
                 "\", which is no record of it";
    }
    return problem;
  }
  return std::nullopt;
}

void WriteConfigFile(const fs::path& file, const LoginFields& fields) {
  std::string text;
  for (const Key& key : kKeys) {
    // Each value goes between quotes unchanged, so commas and blanks in it survive being read
    // back.
    text += '"';
    text += key.name;
    text += kSeparator;
    text += fields.*(key.field);
    text += '"';
    text += kCrLf;
  }
  // ReplaceFile returns a failure text rather than throwing, and CannotWrite turns that text into
  // an Error naming the file.
  if (std::optional<std::string> failure = ReplaceFile(file, text)) CannotWrite(file, *failure);
}

}  // namespace qor::console
