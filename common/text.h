// Small text helpers shared by the three programs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// Removes leading and trailing blanks (spaces only, as the fields and command lines are
// trimmed); a text of blanks becomes empty.
std::string Trim(std::string_view text);
// Removes leading and trailing white space of any kind (blanks, tabs, line ends).
std::string TrimSpace(std::string_view text);
// A byte above 127 in lower case, as the process's locale lowers it.
char LowerByLocale(char c);
// One byte in lower case: A to Z become a to z whatever the locale (names are compared by their
// letters, not by a locale's rules for them); any byte above 127 as the process's locale
// lowers it.
inline char FoldCase(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x80) return u >= 'A' && u <= 'Z' ? static_cast<char>(u + ('a' - 'A')) : c;
  return LowerByLocale(c);
}
std::string ToLower(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Hash and equality of names without regard to case (FoldCase), for unordered containers that
// find a string_view without making a string of it.
struct IgnoreCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const;
};
struct IgnoreCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoreCase(a, b); }
};
// The whole number that the environment variable holds when it is one from `least` to `most`;
// nothing when it is unset, empty or anything else (the program then keeps its default).
std::optional<long long> WholeNumberFromEnvironment(const char* variable, long long least,
                                                    long long most);

// Splits at every occurrence of `separator`, keeping empty items.
std::vector<std::string> Split(std::string_view text, char separator);
// Number of characters of UTF-8 text (invalid bytes count one each).
std::size_t Utf8Length(std::string_view text);
// The length of the valid UTF-8 sequence that starts `text` (1 to 4 bytes), or 0 when the
// first byte starts none: a stray continuation byte, a cut sequence, an overlong form, a
// surrogate or a code point above U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text);
// `text` with every byte that is not part of valid UTF-8 written as `escape` followed by its
// two lower-case hexadecimal digits (Latin-1 "café" comes back as the text caf\xe9 with the
// default), so that file names and texts in any encoding stay readable and every byte is still
// told.
// Valid text comes back unchanged.
std::string EscapeInvalidUtf8(std::string_view text, std::string_view escape = "\\x");
// True for a plain SQL identifier: a letter or underscore, then letters, digits, underscores.
bool IsSqlIdentifier(std::string_view name);
// The text between single quotes in SQL, with each quote doubled.
std::string SqlQuote(std::string_view text);

// How much of a text from outside (a command-line item, a line of a file) an error message or
// a log echoes.
inline constexpr std::size_t kEchoLimit = 200;
// `text` as a message may echo it: control characters escaped ("\n", "\r", "\t", "\xNN"),
// so that it cannot start a line of its own in a log, bytes that are not UTF-8 escaped as
// EscapeInvalidUtf8 does, and cut after about `limit` bytes (never inside a character) with a
// note of its full length.
std::string EchoInput(std::string_view text, std::size_t limit = kEchoLimit);
// `text` with every control character escaped as EchoInput does, except the carriage return and
// line feed pairs that end lines, cut after `limit` bytes as EchoInput does.
std::string EscapeControls(std::string_view text, std::size_t limit, bool keep_line_ends);

// The carriage return and line feed that ends every line of our logs and messages.
inline constexpr std::string_view kCrLf = "\r\n";

}  // namespace qor
