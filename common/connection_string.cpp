/*
 * Parses, edits and writes ODBC connection strings, kept as an ordered list of key/value pairs
 * whose keys match without regard to case. Parse walks the text one ";"-separated piece at a time
 * and unescapes braced values. ToString writes the pairs back, bracing any value that would split
 * or lose its edge blanks, so the two round-trip. Build and WithPasswordFromEnvironment go through
 * Set and ToString, so their values are escaped the same way. Redacted masks password keys in a
 * copy.
 */
#include "common/connection_string.h"

#include <cstdlib>

#include "common/text.h"

namespace qor {

ConnectionString ConnectionString::Parse(const std::string& text) {
  ConnectionString result;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t eq = text.find('=', i);
    std::size_t semi = text.find(';', i);
    // When there is no "=" before the next ";", the piece is skipped. In "PWD=;;junk;Port=5432",
    // both the empty piece and "junk" are passed over.
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      // A piece without "=" carries no pair; skip it.
      if (semi == std::string::npos) break;
      i = semi + 1;
      continue;
    }
    // Only the key is trimmed; an unbraced value keeps its blanks.
    std::string key = Trim(text.substr(i, eq - i));
    std::size_t v = eq + 1;
    std::string value;
    // A value counts as braced only when "{" directly follows the "=".
    if (v < text.size() && text[v] == '{') {
      // Braced value: "}}" stands for one "}".
      std::size_t j = v + 1;
      while (j < text.size()) {
        if (text[j] == '}') {
          if (j + 1 < text.size() && text[j + 1] == '}') {
            value += '}';
            j += 2;
            continue;
          }
          // A lone "}" closes the value, and anything after it up to the next ";" is dropped. For
          // example, "{a;b}}}" reads as "a;b}".
          ++j;
          break;
        }
        value += text[j++];
      }
      std::size_t next = text.find(';', j);
      i = next == std::string::npos ? text.size() : next + 1;
    } else {
      std::size_t end = text.find(';', v);
      value = text.substr(v, end == std::string::npos ? std::string::npos : end - v);
      i = end == std::string::npos ? text.size() : end + 1;
    }
    // Pairs with an empty key are dropped. Duplicate keys are kept, and Get returns the first one.
    if (!key.empty()) result.pairs_.emplace_back(key, value);
  }
  return result;
}

std::string ConnectionString::Build(const std::string& dsn, const std::string& user,
                                    const std::string& password) {
  // Pasted as they are, a ";" in a value would end it and start a pair of its own.
  ConnectionString cs;
  cs.Set("DSN", dsn);
  cs.Set("UID", user);
  cs.Set("PWD", password);
  return cs.ToString();
}

std::optional<std::string> ConnectionString::Get(const std::string& key) const {
  for (const auto& [k, v] : pairs_) {
    if (EqualsIgnoreCase(k, key)) return v;
  }
  return std::nullopt;
}

void ConnectionString::Set(const std::string& key, const std::string& value) {
  for (auto& [k, v] : pairs_) {
    if (EqualsIgnoreCase(k, key)) {
      v = value;
      return;
    }
  }
  pairs_.emplace_back(key, value);
}

void ConnectionString::Remove(const std::string& key) {
  // This removes every pair with the key, whereas Set only replaces the first.
  std::erase_if(pairs_, [&](const auto& p) { return EqualsIgnoreCase(p.first, key); });
}

std::string ConnectionString::ToString() const {
  std::string out;
  for (const auto& [k, v] : pairs_) {
    if (!out.empty()) out += ';';
    out += k;
    out += '=';
    bool needs_braces = v.find_first_of(";{}") != std::string::npos ||
                        (!v.empty() && (v.front() == ' ' || v.back() == ' '));
    if (needs_braces) {
      out += '{';
      for (char c : v) {
        out += c;
        // Doubling "}" lets Parse read "}}" back as one "}". For example, "p}q" is written
        // "{p}}q}".
        if (c == '}') out += '}';
      }
      out += '}';
    } else {
      out += v;
    }
  }
  return out;
}

namespace {

bool IsPasswordKey(const std::string& key) {
  return EqualsIgnoreCase(key, "PWD") || EqualsIgnoreCase(key, "Password");
}

}  // namespace

std::string ConnectionString::Redacted() const {
  // The masking is done on a copy, so this object keeps its real password.
  ConnectionString copy = *this;
  for (auto& [k, v] : copy.pairs_) {
    if (IsPasswordKey(k)) v = "***";
  }
  return copy.ToString();
}

bool ConnectionString::HasPassword() const {
  for (const auto& [k, v] : pairs_) {
    if (IsPasswordKey(k) && !v.empty()) return true;
  }
  return false;
}

std::string WithPasswordFromEnvironment(const std::string& connection_string,
                                        const char* variable) {
  ConnectionString cs = ConnectionString::Parse(connection_string);
  // A non-empty password of its own wins, and the text is returned untouched rather than
  // re-serialised.
  if (cs.HasPassword()) return connection_string;
  const char* password = std::getenv(variable);
  if (password == nullptr || *password == '\0') return connection_string;
  // Set overwrites an existing empty "PWD=" pair in place instead of appending a second one.
  cs.Set("PWD", password);
  return cs.ToString();
}

}  // namespace qor
