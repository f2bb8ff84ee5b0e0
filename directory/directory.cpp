/*
 * Reads and writes a directory kept as an LDIF text file and answers attribute lookups by DN. A
 * location, from the caller or the environment, becomes a local path, either a plain path or a
 * file: URI; the file is read whole within a size bound, split into blank-line-separated records,
 * and each record with a "dn:" line becomes an entry. DNs are compared after NormalizeDn, so case,
 * blanks around pieces and ';' versus ',' do not matter. Writing reparses the old file, swaps the
 * matching record in place or appends a new one, and hands the whole text to ReplaceFile. Failures
 * found here are thrown through Fail as Error with kComponentError.
 */
#include "directory/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/connection_string.h"
#include "common/error.h"
#include "common/error_numbers.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "directory/directory_lookup.h"

namespace qor::directory {
namespace fs = std::filesystem;
namespace {

// Source text of every Error thrown through Fail.
constexpr const char* kSource = "ERP directory";

[[noreturn]] void Fail(const std::string& description) {
  throw Error(kComponentError, kSource, description);
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with '=' padding: each 3 bytes give 4 characters. A 1-byte tail gives 2
// characters and "==", and a 2-byte tail gives 3 characters and "="; "abcd" thus gives 4 + 4 = 8
// characters.
std::string Base64Encode(const std::string& in) {
  std::string out;
  std::size_t i = 0;
  while (i + 2 < in.size()) {
    unsigned n = (static_cast<unsigned char>(in[i]) << 16) |
                 (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += kBase64[(n >> 6) & 63];
    out += kBase64[n & 63];
    i += 3;
  }
  if (i < in.size()) {
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < in.size() ? kBase64[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Skips '=' and ' ' anywhere in the input and adds 6 bits per remaining character, writing a byte
// each time 8 bits are ready. Leftover bits below 8 at the end are dropped. Returns false on any
// character outside the alphabet.
bool Base64Decode(const std::string& in, std::string& out) {
  out.clear();
  unsigned buffer = 0;
  int bits = 0;
  for (char c : in) {
    if (c == '=' || c == ' ') continue;
    const char* p = std::strchr(kBase64, c);
    // strchr matches the string's terminating null when c is '\0', so that case is rejected
    // separately.
    if (p == nullptr || c == '\0') return false;
    buffer = (buffer << 6) | static_cast<unsigned>(p - kBase64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return true;
}

// Whether LDIF can hold the value after "name: " as it is.
bool IsSafeLdifValue(const std::string& v) {
  if (v.empty()) return true;
  // The reader strips leading blanks from plain values, reads ':' after the colon as the base64
  // marker and '<' as the URL marker, so such values are written as base64. A trailing blank is
  // encoded too, so it is not lost.
  if (v.front() == ' ' || v.front() == ':' || v.front() == '<' || v.back() == ' ') return false;
  for (unsigned char c : v) {
    // Line ends, NUL and any non-ASCII byte also force base64, so every plain line stays one line
    // of ASCII.
    if (c == 0 || c == '\n' || c == '\r' || c >= 0x80) return false;
  }
  return true;
}

// Non-blank lines of LDIF text grouped into records (blank lines between), line ends removed.
std::vector<std::vector<std::string>> Records(const std::string& text) {
  // Starts with one empty group. A run of blank lines closes a group only when it holds something,
  // so repeated blank lines never make empty records.
  std::vector<std::vector<std::string>> records(1);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line holding only whitespace counts as blank.
    if (TrimSpace(line).empty()) {
      if (!records.back().empty()) records.emplace_back();
    } else {
      records.back().push_back(line);
    }
  }
  // Drops the open group when the text ends with blank lines. Empty text gives no records.
  if (records.back().empty()) records.pop_back();
  return records;
}

// One record's entry, or nothing for a record without "dn:" (comments, the version line).
std::optional<DirectoryEntry> ParseRecord(const std::vector<std::string>& raw,
                                          const std::string& origin) {
  // Unfold continuation lines and drop comments.
  std::vector<std::string> lines;
  bool in_comment = false;
  for (const std::string& line : raw) {
    // line[0] exists, because Records keeps only lines with something besides whitespace.
    if (line[0] == ' ') {
      // A continuation of a comment line belongs to the comment and is dropped with it.
      if (!in_comment) {
        if (lines.empty())
          Fail(origin + ": a continuation line starts a record: " + EchoInput(line));
        lines.back() += line.substr(1);
      }
      continue;
    }
    in_comment = line[0] == '#';
    if (!in_comment) lines.push_back(line);
  }
  std::optional<DirectoryEntry> entry;
  for (const std::string& line : lines) {
    std::size_t colon = line.find(':');
    // A colon in the first column would give an empty attribute name.
    if (colon == std::string::npos || colon == 0) {
      Fail(origin + ": no \"name: value\" line: " + EchoInput(line));
    }
    std::string name = Trim(line.substr(0, colon));
    std::string value;
    // "name:: value" holds base64. Blanks are trimmed from the encoded text before it is decoded.
    if (colon + 1 < line.size() && line[colon + 1] == ':') {
      if (!Base64Decode(TrimSpace(line.substr(colon + 2)), value)) {
        Fail(origin + ": a base64 value that cannot be read: " + EchoInput(line));
      }
    } else if (colon + 1 < line.size() && line[colon + 1] == '<') {
      Fail(origin + ": values read from a URL are not supported: " + EchoInput(line));
    } else {
      // Plain values lose their leading blanks; trailing ones are kept as written.
      value = line.substr(colon + 1);
      std::size_t start = value.find_first_not_of(' ');
      value = start == std::string::npos ? "" : value.substr(start);
    }
    // A "version:" line is skipped only before the "dn:" line. After it, "version" is an ordinary
    // attribute.
    if (EqualsIgnoreCase(name, "version") && !entry) continue;
    if (EqualsIgnoreCase(name, "dn")) {
      if (entry)
        Fail(origin + ": a second \"dn:\" line without a blank line before: " + EchoInput(line));
      entry.emplace();
      entry->dn = value;
      continue;
    }
    // Every attribute must follow the record's "dn:" line. A record with no "dn:" line at all
    // reaches the return with an empty optional.
    if (!entry) Fail(origin + ": an attribute before the entry's \"dn:\" line: " + EchoInput(line));
    entry->attributes.emplace_back(name, value);
  }
  return entry;
}

// The lower-cased, blank-free pieces of a DN, escapes kept.
void AppendNormalized(std::string& out, const std::string& piece) {
  // Remove unescaped blanks at both ends.
  std::size_t begin = 0;
  while (begin < piece.size() && piece[begin] == ' ') ++begin;
  std::size_t end = piece.size();
  while (end > begin && piece[end - 1] == ' ' && !(end >= 2 && piece[end - 2] == '\\')) --end;
  out += ToLower(piece.substr(begin, end - begin));
}

// The whole of a directory file. Only a regular file is read, and at most kMaxDirectoryFile
// bytes: a FIFO would hang the reader and a device such as /dev/zero would never end.
std::string ReadWholeFile(const fs::path& file) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    Fail("The directory file " + file.string() + " cannot be read: " + std::strerror(errno));
  }
  struct stat st {};
  // A FIFO or a device fails here, before any read.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Fail("The directory file " + file.string() + " is not a regular file");
  }
  // Shared by the check on the stated size and the check during the read.
  auto too_large = [&] {
    Fail("The directory file " + file.string() + " is larger than " +
         std::to_string(kMaxDirectoryFile / (1024 * 1024)) + " MB");
  };
  // The stated size is tested first, so a file already too large is refused without being read.
  if (static_cast<unsigned long long>(st.st_size) > kMaxDirectoryFile) too_large();
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A read cut short by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("The directory file " + file.string() + " cannot be read: " + std::strerror(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read is bounded too.
    if (text.size() > kMaxDirectoryFile) too_large();
  }
  return text;
}

}  // namespace

// Splits the DN at unescaped separators, normalizes each piece and rejoins: "CN = Bus1 ; O=Qor"
// becomes "cn=bus1,o=qor". '=' and '+' stay as they are, and ',' and ';' both become ','.
std::string NormalizeDn(const std::string& dn) {
  std::string out;
  std::string piece;
  auto flush = [&](char separator) {
    AppendNormalized(out, piece);
    piece.clear();
    if (separator) out += separator;
  };
  for (std::size_t i = 0; i < dn.size(); ++i) {
    char c = dn[i];
    // A backslash and the character after it stay in the piece, so an escaped ',' does not split
    // it. A lone backslash at the very end is kept as an ordinary character.
    if (c == '\\' && i + 1 < dn.size()) {
      piece += c;
      piece += dn[++i];
    } else if (c == ',' || c == ';') {
      flush(',');
    } else if (c == '=' || c == '+') {
      flush(c);
    } else {
      piece += c;
    }
  }
  // Normalizes the last piece without adding a separator.
  flush('\0');
  return out;
}

bool DnEquals(const std::string& a, const std::string& b) {
  return NormalizeDn(a) == NormalizeDn(b);
}

// Returns the first attribute whose name matches, ignoring case; later duplicates stay unseen.
std::optional<std::string> DirectoryEntry::Get(const std::string& attribute) const {
  for (const auto& [name, value] : attributes) {
    if (EqualsIgnoreCase(name, attribute)) return value;
  }
  return std::nullopt;
}

// Records without a "dn:" line are dropped silently; a malformed record throws for the whole text.
std::vector<DirectoryEntry> ParseLdif(const std::string& text, const std::string& origin) {
  std::vector<DirectoryEntry> entries;
  for (const auto& record : Records(text)) {
    if (auto entry = ParseRecord(record, origin)) entries.push_back(std::move(*entry));
  }
  return entries;
}

// The "dn" line comes first, then the attributes in their stored order. There is no blank line at
// the end; WriteDirectoryEntry adds the separating ones.
std::string FormatLdifEntry(const DirectoryEntry& entry) {
  auto line = [](const std::string& name, const std::string& value) {
    return IsSafeLdifValue(value) ? name + ": " + value + "\n"
                                  : name + ":: " + Base64Encode(value) + "\n";
  };
  std::string out = line("dn", entry.dn);
  for (const auto& [name, value] : entry.attributes) out += line(name, value);
  return out;
}

fs::path DirectoryFileOf(const std::string& raw) {
  std::string location = TrimSpace(raw);
  if (location.empty()) Fail("The directory location is empty");
  std::size_t colon = location.find(':');
  // A scheme needs at least two characters before the colon and no '/' ahead of it; find returns
  // npos when there is no '/', which also counts as after the colon.
  bool has_scheme = colon != std::string::npos && colon > 1 &&
                    location.find('/') > colon;  // "C:" style drives do not occur here
  if (!has_scheme) return fs::path(location);
  std::string scheme = ToLower(location.substr(0, colon));
  if (scheme != "file") {
    Fail("The directory location " + location +
         " is not supported here: give an LDIF file's path or a file: URI");
  }
  std::string rest = location.substr(colon + 1);
  if (rest.rfind("//", 0) == 0) {
    // "file://host/path": only the local host (empty or "localhost") is a file here.
    std::size_t slash = rest.find('/', 2);
    std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && !EqualsIgnoreCase(host, "localhost")) {
      Fail("The directory location " + location + " names another host");
    }
    rest = slash == std::string::npos ? "" : rest.substr(slash);
  }
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Only '%' followed by two hex digits is decoded; any other '%' is kept literally.
    if (rest[i] == '%' && i + 2 < rest.size() &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      path += static_cast<char>(std::strtol(rest.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  if (path.empty()) Fail("The directory location " + location + " names no file");
  return fs::path(path);
}

std::string DirectoryLocation() {
  const char* value = std::getenv(kDirectoryVariable);
  // An unset or all-blank variable is refused. A set value is returned untrimmed, and
  // DirectoryFileOf trims it.
  if (value == nullptr || TrimSpace(value).empty()) {
    Fail(std::string("The directory is not configured: set ") + kDirectoryVariable +
         " to the LDIF file or the ldap:// URI of the directory that names the bus components");
  }
  return value;
}

Directory Directory::Open(const std::string& location) {
  fs::path file = DirectoryFileOf(location);
  std::error_code ec;
  // A missing file gets its own message. Other problems are reported by ReadWholeFile.
  if (!fs::exists(file, ec)) Fail("The directory file " + file.string() + " does not exist");
  Directory d;
  d.location_ = file.string();
  d.entries_ = ParseLdif(ReadWholeFile(file), file.string());
  return d;
}

const DirectoryEntry& Directory::Find(const std::string& dn) const {
  // Linear scan that normalizes each entry's DN on every call and returns the first match.
  std::string wanted = NormalizeDn(dn);
  for (const DirectoryEntry& e : entries_) {
    if (NormalizeDn(e.dn) == wanted) return e;
  }
  // Fail never returns, so the function needs no return after it.
  Fail("The directory " + location_ + " has no entry \"" + dn + "\"");
}

std::string Directory::Attribute(const std::string& dn, const std::string& attribute) const {
  const DirectoryEntry& e = Find(dn);
  // The attribute name is matched ignoring case.
  std::optional<std::string> value = e.Get(attribute);
  if (!value) {
    Fail("The entry \"" + dn + "\" of the directory " + location_ + " has no attribute \"" +
         attribute + "\"");
  }
  return *value;
}

long long LookupCompanyNumber(const std::string& bus, const std::optional<std::string>& location) {
  return ParseCompanyNumber(OpenDirectory(location)->Attribute(bus, kCompanyNumberAttribute), bus);
}

std::string LookupErpConnection(const std::string& bus,
                                const std::optional<std::string>& location) {
  return OpenDirectory(location)->Attribute(bus, kErpConnectionAttribute);
}

// Refuses any ERP connection attribute whose connection string holds a password before touching
// the file.
void WriteDirectoryEntry(const fs::path& file, const DirectoryEntry& entry) {
  for (const auto& [name, value] : entry.attributes) {
    if (!EqualsIgnoreCase(name, kErpConnectionAttribute)) continue;
    ConnectionString cs = ConnectionString::Parse(value);
    if (cs.HasPassword()) {
      Fail("The connection string of \"" + entry.dn + "\" carries a password (" + cs.Redacted() +
           "): the directory file holds none");
    }
  }
  std::error_code ec;
  bool exists = fs::exists(file, ec);
  // A missing file gives empty old text, so the result is just the new entry.
  std::string old_text = exists ? ReadWholeFile(file) : std::string();

  // Keep every record as written except the entry's own, which takes the new text in place.
  std::vector<std::string> blocks;
  bool replaced = false;
  // Each old record is parsed again, so a malformed record throws and nothing is written.
  for (const auto& record : Records(old_text)) {
    std::optional<DirectoryEntry> parsed = ParseRecord(record, file.string());
    if (parsed && DnEquals(parsed->dn, entry.dn)) {
      // The first matching record takes the new text in its place; any later record with the same
      // DN is dropped.
      if (!replaced) blocks.push_back(FormatLdifEntry(entry));  // a second one goes
      replaced = true;
      continue;
    }
    std::string block;
    // Other records keep their original lines, comments included, only without '\r' line ends.
    for (const std::string& line : record) block += line + "\n";
    blocks.push_back(std::move(block));
  }
  if (!replaced) blocks.push_back(FormatLdifEntry(entry));
  std::string text;
  // Records are joined with one blank line between them.
  for (const std::string& block : blocks) text += (text.empty() ? "" : "\n") + block;

  // ReplaceFile returns a failure text, or nothing on success.
  if (std::optional<std::string> failure = ReplaceFile(file, text)) {
    Fail("The directory file " + file.string() + " cannot be written: " + *failure);
  }
}

}  // namespace qor::directory
