#include "erp/store/audit_record.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/error.h"
#include "erp/field_range.h"

namespace qor::erp {
namespace {

// A JSON number read for a whole-number field: cut towards zero, as a cast does; a number
// beyond the whole numbers' range gives the lowest one, which is what the processor's cast
// gives for it.
long long WholeOf(double real) {
  if (!(real >= -9223372036854775808.0 && real < 9223372036854775808.0)) {
    return std::numeric_limits<long long>::min();
  }
  return static_cast<long long>(real);
}

// --- Any JSON, through a tree --------------------------------------------------------------

// The value of a captured JSON field, as the store's column would give it.
Variant FromJson(const nlohmann::json& j, FieldType type) {
  if (j.is_null()) return Variant();
  switch (type) {
    case FieldType::kText:
      if (j.is_string()) return Variant(j.get<std::string>());
      return Variant(j.dump());
    case FieldType::kSmallInt:
    case FieldType::kInteger:
    case FieldType::kHhmm:
      if (j.is_number_integer()) return Variant(j.get<long long>());
      if (j.is_number()) return Variant(WholeOf(j.get<double>()));
      return Variant(Variant(j.get<std::string>()).ToInteger());
    case FieldType::kDouble:
      if (j.is_number()) return Variant(j.get<double>());
      return Variant(Variant(j.get<std::string>()).ToDouble());
    case FieldType::kDateTime:
    case FieldType::kDate: {
      DateTime dt;
      bool has_time = false;
      if (j.is_string() && ParseLenientDate(j.get<std::string>(), dt, has_time)) return Variant(dt);
      throw Error(kComponentError, "ERP store", "The audit trail holds no date: " + j.dump());
    }
  }
  return Variant();
}

// --- The records the triggers write, in one pass ------------------------------------------

// Where a field's value stands in the text, as the pass found it.
struct Slot {
  enum Kind : std::uint8_t { kAbsent, kNull, kString, kInteger, kReal, kOther };
  Kind kind = kAbsent;
  std::string_view raw;  // a string's characters between its quotes; a number's text
  bool escaped = false;  // a string with backslash escapes
};

// Reads the text as an object of strings, numbers, Nulls and Booleans into one slot per field.
// Gives false where the text is anything else, or is not valid JSON: the tree then reads it.
class RecordPass {
 public:
  RecordPass(const TableDef& table, std::string_view text, std::vector<Slot>& slots)
      : table_(table), text_(text), slots_(slots) {}

  bool Run() {
    slots_.assign(table_.fields.size(), Slot());
    SkipSpace();
    if (!Take('{')) return false;
    SkipSpace();
    if (!Take('}')) {
      while (true) {
        std::string_view key;
        bool key_escaped = false;
        if (!Take('"') || !String(key, key_escaped) || key_escaped) return false;
        SkipSpace();
        if (!Take(':')) return false;
        SkipSpace();
        Slot value;
        if (!Value(value)) return false;
        if (std::optional<std::size_t> field = FieldOf(key)) slots_[*field] = value;
        SkipSpace();
        if (Take('}')) break;
        if (!Take(',')) return false;
        SkipSpace();
      }
    }
    SkipSpace();
    return at_ == text_.size();
  }

 private:
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // The field with exactly this code; the triggers write the fields in catalogue order, so the
  // one after the last found is tried first.
  std::optional<std::size_t> FieldOf(std::string_view key) {
    const std::size_t n = table_.fields.size();
    for (std::size_t tried = 0; tried < n; ++tried) {
      std::size_t field = (next_field_ + tried) % n;
      if (table_.fields[field].code == key) {
        next_field_ = field + 1;
        return field;
      }
    }
    return std::nullopt;
  }

  // After the opening quote: the characters up to the closing one. Escapes other than \u are
  // taken (and marked); a \u escape, a control character or bytes that are no UTF-8 are left
  // to the tree.
  bool String(std::string_view& out, bool& escaped) {
    std::size_t start = at_;
    escaped = false;
    while (at_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        out = text_.substr(start, at_ - start);
        ++at_;
        return true;
      }
      if (c == '\\') {
        if (at_ + 1 >= text_.size()) return false;
        switch (text_[at_ + 1]) {
          case '"':
          case '\\':
          case '/':
          case 'b':
          case 'f':
          case 'n':
          case 'r':
          case 't':
            escaped = true;
            at_ += 2;
            continue;
          default:
            return false;
        }
      }
      if (c < 0x20) return false;
      if (c < 0x80) {
        ++at_;
        continue;
      }
      if (!Utf8Sequence()) return false;
    }
    return false;
  }

  // One UTF-8 sequence of two to four bytes (RFC 3629: no overlong forms, no surrogates,
  // nothing above U+10FFFF).
  bool Utf8Sequence() {
    auto byte = [&](std::size_t i) -> unsigned {
      return at_ + i < text_.size() ? static_cast<unsigned char>(text_[at_ + i]) : 0u;
    };
    auto in = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
    unsigned b0 = byte(0);
    std::size_t length = 0;
    if (in(b0, 0xC2, 0xDF)) {
      length = in(byte(1), 0x80, 0xBF) ? 2 : 0;
    } else if (b0 == 0xE0) {
      length = in(byte(1), 0xA0, 0xBF) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
    } else if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) {
      length = in(byte(1), 0x80, 0xBF) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
    } else if (b0 == 0xED) {
      length = in(byte(1), 0x80, 0x9F) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
    } else if (b0 == 0xF0) {
      length =
          in(byte(1), 0x90, 0xBF) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
    } else if (in(b0, 0xF1, 0xF3)) {
      length =
          in(byte(1), 0x80, 0xBF) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
    } else if (b0 == 0xF4) {
      length =
          in(byte(1), 0x80, 0x8F) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
    }
    at_ += length;
    return length > 0;
  }

  bool Digits() {
    std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  // A number as JSON writes it: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  bool Number(Slot& out) {
    std::size_t start = at_;
    Take('-');
    if (Take('0')) {
      // A zero stands alone before its fraction or exponent.
    } else if (at_ < text_.size() && text_[at_] >= '1' && text_[at_] <= '9') {
      Digits();
    } else {
      return false;
    }
    bool whole = true;
    if (Take('.')) {
      whole = false;
      if (!Digits()) return false;
    }
    if (Take('e') || Take('E')) {
      whole = false;
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    out.kind = whole ? Slot::kInteger : Slot::kReal;
    out.raw = text_.substr(start, at_ - start);
    // A number beyond the doubles' range is an error of the text, whichever key holds it; the
    // tree tells it from one below their range, which reads as zero.
    if (!whole || out.raw.size() > 18) {
      double real = 0;
      if (std::from_chars(out.raw.data(), out.raw.data() + out.raw.size(), real).ec !=
          std::errc()) {
        return false;
      }
    }
    return true;
  }

  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool Value(Slot& out) {
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '"') {
      ++at_;
      out.kind = Slot::kString;
      return String(out.raw, out.escaped);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return Number(out);
    if (Word("null")) {
      out.kind = Slot::kNull;
      return true;
    }
    if (Word("true") || Word("false")) {
      out.kind = Slot::kOther;
      return true;
    }
    return false;  // an object or an array, or no JSON
  }

  const TableDef& table_;
  std::string_view text_;
  std::vector<Slot>& slots_;
  std::size_t at_ = 0;
  std::size_t next_field_ = 0;
};

// A string's characters with its escapes taken.
void Unescape(std::string_view raw, std::string& out) {
  out.clear();
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    switch (raw[++i]) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:  // '"', '\\', '/'
        out += raw[i];
    }
  }
}

std::string Text(const Slot& slot) {
  std::string out;
  if (slot.escaped) {
    Unescape(slot.raw, out);
  } else {
    out.assign(slot.raw);
  }
  return out;
}

// A slot's value as FromJson gives it, or nothing where the tree is to read the record (a value
// whose conversion writes JSON back, or whose number the pass does not read as the tree does).
std::optional<Variant> FromSlot(const Slot& slot, FieldType type) {
  if (slot.kind == Slot::kAbsent || slot.kind == Slot::kNull) return Variant();
  if (slot.kind == Slot::kOther) return std::nullopt;
  const char* first = slot.raw.data();
  const char* last = first + slot.raw.size();
  switch (type) {
    case FieldType::kText:
      if (slot.kind != Slot::kString) return std::nullopt;
      return Variant(Text(slot));
    case FieldType::kSmallInt:
    case FieldType::kInteger:
    case FieldType::kHhmm:
      if (slot.kind == Slot::kString) return Variant(Variant(Text(slot)).ToInteger());
      if (slot.kind == Slot::kInteger) {
        long long whole = 0;
        if (std::from_chars(first, last, whole).ec != std::errc()) return std::nullopt;
        return Variant(whole);
      } else {
        double real = 0;
        if (std::from_chars(first, last, real).ec != std::errc()) return std::nullopt;
        return Variant(WholeOf(real));
      }
    case FieldType::kDouble:
      if (slot.kind == Slot::kString) return Variant(Variant(Text(slot)).ToDouble());
      if (slot.kind == Slot::kInteger) {
        long long whole = 0;
        if (std::from_chars(first, last, whole).ec != std::errc()) return std::nullopt;
        return Variant(static_cast<double>(whole));
      } else {
        double real = 0;
        if (std::from_chars(first, last, real).ec != std::errc()) return std::nullopt;
        return Variant(real);
      }
    case FieldType::kDateTime:
    case FieldType::kDate: {
      if (slot.kind != Slot::kString) return std::nullopt;
      DateTime dt;
      bool has_time = false;
      // A text that is no date: the tree names it in its error, as JSON.
      if (!ParseLenientDate(Text(slot), dt, has_time)) return std::nullopt;
      return Variant(dt);
    }
  }
  return std::nullopt;
}

}  // namespace

void ReadAuditRecordAsTree(const TableDef& table, std::string_view text,
                           std::vector<Variant>& values) {
  nlohmann::json record;
  try {
    record = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw Error(
        kComponentError, "ERP store",
        "The audit trail of " + table.table + " holds a record that cannot be read: " + e.what());
  }
  values.clear();
  values.reserve(table.fields.size());
  for (const FieldDef& f : table.fields) {
    auto it = record.find(f.code);
    values.push_back(it == record.end() ? Variant() : FromJson(*it, f.type));
  }
}

void ReadAuditRecord(const TableDef& table, std::string_view text, std::vector<Variant>& values) {
  thread_local std::vector<Slot> slots;
  if (RecordPass(table, text, slots).Run()) {
    values.resize(table.fields.size());
    bool read = true;
    for (std::size_t i = 0; i < table.fields.size() && read; ++i) {
      std::optional<Variant> value = FromSlot(slots[i], table.fields[i].type);
      if (value) {
        values[i] = std::move(*value);
      } else {
        read = false;
      }
    }
    if (read) return;
  }
  ReadAuditRecordAsTree(table, text, values);
}

}  // namespace qor::erp
