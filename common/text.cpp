/*
 * Byte-level text helpers: trimming, case folding and case-blind hashing, splitting, UTF-8
 * checking and escaping, SQL quoting, and reading a bounded number from the environment.
 * Case-blind comparison, hashing and ToLower all go through FoldCase, so names that
 * EqualsIgnoreCase finds equal also hash alike. Utf8SequenceLength is the strict UTF-8 check that
 * EscapeInvalidUtf8 and EscapeControls share.
 */
#include "common/text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace qor {

std::string Trim(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return "";
  std::size_t end = text.find_last_not_of(' ');
  // For "  a b  ", begin 2 and end 4 give the three bytes "a b".
  return std::string(text.substr(begin, end - begin + 1));
}

std::string TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  std::size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string_view::npos) return "";
  std::size_t end = text.find_last_not_of(kSpace);
  return std::string(text.substr(begin, end - begin + 1));
}

char LowerByLocale(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldCase(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::size_t IgnoreCaseHash::operator()(std::string_view text) const {
  std::size_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : text) {
    // Each byte is folded before it is mixed in, so "ABC" and "abc" hash alike, as IgnoreCaseEqual
    // needs for equal keys.
    hash ^= static_cast<unsigned char>(FoldCase(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // Each separator closes one item and the rest after the last separator is always pushed, so n
  // separators give n+1 items, empty ones included.
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      items.emplace_back(text.substr(start));
      return items;
    }
    items.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Only the lead byte's bit pattern sets the width here; a byte that starts no sequence counts
    // as one character.
    std::size_t width = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 1;
    bool valid = i + width <= text.size();
    for (std::size_t k = 1; valid && k < width; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
    }
    // A cut or broken sequence advances one byte at a time, so each of its bytes counts as a
    // character: "\xe6\x97" alone counts 2.
    i += valid ? width : 1;
    ++count;
  }
  return count;
}

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  std::size_t width = 0;
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // C0 and C1 could only start overlong two-byte forms, and F5 to FF start no code point, so they
  // fall to the final else.
  if (c >= 0xC2 && c <= 0xDF) {
    width = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    width = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    width = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // For example, E0 80 80 fails the low bound of A0, and ED A0 80, a surrogate, fails the high
  // bound of 9F.
  if (text.size() < width || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t k = 2; k < width; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  return width;
}

std::string EscapeInvalidUtf8(std::string_view text, std::string_view escape) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t width = Utf8SequenceLength(text.substr(i));
    if (width > 0) {
      out.append(text.substr(i, width));
      i += width;
      continue;
    }
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(text[i]));
    out.append(escape);
    out.append(hex, 2);
    ++i;
  }
  return out;
}

bool IsSqlIdentifier(std::string_view name) {
  if (name.empty()) return false;
  unsigned char first = static_cast<unsigned char>(name[0]);
  if (!std::isalpha(first) && first != '_') return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

std::string SqlQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string EscapeControls(std::string_view text, std::size_t limit, bool keep_line_ends) {
  std::string out;
  std::size_t i = 0;
  auto hex = [&](unsigned char c) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "\\x%02x", c);
    out += digits;
  };
  // The limit is checked only before each step, so a multi-byte character that starts before it is
  // copied whole and the output may run a few bytes past it.
  while (i < text.size() && i < limit) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Tested before the lone \n and \r cases so that a kept pair is not escaped one byte at a
    // time.
    if (keep_line_ends && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      i += 2;
    } else if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (c == '\r') {
      out += "\\r";
      ++i;
    } else if (c == '\t') {
      out += "\\t";
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      hex(c);
      ++i;
    } else if (std::size_t width = Utf8SequenceLength(text.substr(i)); width > 1) {
      out.append(text.substr(i, width));
      i += width;
    } else if (width == 0) {
      // A byte of another encoding: told, and readable wherever the text is shown.
      hex(c);
      ++i;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  if (i < text.size()) {
    // For "abcdef" with limit 3 the result is "abc... [cut: 6 bytes in all]".
    out += "... [cut: " + std::to_string(text.size()) + " bytes in all]";
  }
  return out;
}

std::string EchoInput(std::string_view text, std::size_t limit) {
  return EscapeControls(text, limit, false);
}

std::optional<long long> WholeNumberFromEnvironment(const char* variable, long long least,
                                                    long long most) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  // errno was cleared first because strtoll sets it only on overflow. strtoll skips leading white
  // space and takes a sign, but end must reach the terminator, so "12x" is refused.
  if (*end != '\0' || errno == ERANGE || value < least || value > most) return std::nullopt;
  return value;
}

}  // namespace qor
