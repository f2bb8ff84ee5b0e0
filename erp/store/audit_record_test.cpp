// The audit trail's records read in one pass give the values and the errors that reading them
// through a JSON tree gives: records as both databases' triggers write them, and texts that
// are odd or no JSON at all.
#include "erp/store/audit_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "common/error.h"

namespace qor::erp {
namespace {

// What a reading gave: the values, or the error's kind and words.
struct Outcome {
  // Left as the reader left it when it threw; Same compares the values only when neither outcome
  // holds an error.
  std::vector<Variant> values;
  // Two failed outcomes match only when these strings are equal, so the one-pass reader must raise
  // exactly the tree's error, not merely some error.
  std::optional<std::string> error;
};

// Both readers run through this one function pointer, so they share the same catching and the same
// wording of their errors.
Outcome Read(void (*read)(const TableDef&, std::string_view, std::vector<Variant>&),
             const TableDef& table, std::string_view text) {
  Outcome out;
  try {
    read(table, text, out.values);
  } catch (const Error& e) {
    // The number, source and description all go into the text, so a difference in any of them
    // between the two readers fails the comparison.
    out.error = "Error " + std::to_string(e.number()) + " " + e.source() + ": " + e.description();
  } catch (const std::exception& e) {
    // Catches what is not an Error, for example the JSON library's type error when the tree
    // converts a Boolean held by a whole-number field to a string.
    out.error = std::string("exception: ") + e.what();
  }
  return out;
}

// Values compared as stored: doubles bit for bit (negative zero, infinities).
bool Same(const Variant& a, const Variant& b) {
  // Two doubles are compared by their 8 bytes, so -0.0 differs from 0.0: in the negative-zero case
  // ordu's -0.0 must stay -0.0, while tvdu's -0 is a whole number and reads as 0.0.
  if (a.AsDouble() && b.AsDouble()) return std::memcmp(a.AsDouble(), b.AsDouble(), 8) == 0;
  // Otherwise the kinds must match too, so an integer 7 is not a double 7.0; the case that puts 7
  // in the double field ordu expects 7.0.
  return a.kind() == b.kind() && a == b;
}

// The text printed on a failure: the error, or each value's DebugString followed by "; ".
std::string Describe(const Outcome& o) {
  if (o.error) return *o.error;
  std::string out;
  for (const Variant& v : o.values) out += DebugString(v) + "; ";
  return out;
}

bool Same(const Outcome& a, const Outcome& b) {
  // If either reading failed, both must have failed with identical text; a success never matches a
  // failure.
  if (a.error || b.error) return a.error == b.error;
  // Both readers size values to the table's field count on success, so a difference here means one
  // of them read a different record.
  if (a.values.size() != b.values.size()) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    if (!Same(a.values[i], b.values[i])) return false;
  }
  return true;
}

// One text read by both readers against the tssoc200 table, with what the one-pass reader must
// give.
struct Case {
  const char* name;
  // A std::string, so a case can be built at run time, such as the whole number of a 1 followed by
  // 400 zeros, and can hold raw bytes such as \xFF.
  std::string text;
  // Fields (by code) and the values they must hold; every other field must be Null. Empty
  // with `fails`: the reading must fail.
  std::vector<std::pair<const char*, Variant>> expected;
  // When set, the case's values are not checked; only the error, and its agreement with the
  // tree's, are.
  bool fails = false;
};

// What both trigger styles' pstm texts, "2024-03-05 14:30:00.000" and "2024-03-05T14:30:00", must
// read as.
const DateTime kStart = DateTime::FromCivil(2024, 3, 5, 14, 30, 0);
// WholeOf's result for a number outside the long long range, as 1e300 gives in osta.
const long long kLowest = std::numeric_limits<long long>::min();

// Service orders: texts, whole numbers (orno, osta, blyn), doubles (ordu) and date-times.
const Case kCases[] = {
    {"as SQLite's trigger writes it",
     R"({"orno":"O1","ccfg":null,"ofbp":"BP1","osta":3,"ordu":90.5,"blyn":1,)"
     R"("pstm":"2024-03-05 14:30:00.000","ordt":"1900-01-01 00:00:00.000"})",
     {{"orno", "O1"},
      {"ofbp", "BP1"},
      {"osta", 3},
      {"ordu", 90.5},
      {"blyn", 1},
      {"pstm", kStart},
      {"ordt", DateTime::FromCivil(1900, 1, 1)}}},
    {"as PostgreSQL's trigger writes it",
     R"({"blyn": 2, "orno": "O2", "ordu": 15, "pstm": "2024-03-05T14:30:00", "stna": null})",
     {{"blyn", 2}, {"orno", "O2"}, {"ordu", 15.0}, {"pstm", kStart}}},
    {"an empty object", "{}", {}},
    {"white space around everything",
     " \t\r\n{ \"orno\" : \"O3\" , \"osta\" : -4 } \n",
     {{"orno", "O3"}, {"osta", -4}}},
    {"escapes in a text",
     R"({"orno":"O4","stna":"A \"quoted\" name\\ with\ttab\/slash\n\r\b\f"})",
     {{"orno", "O4"}, {"stna", "A \"quoted\" name\\ with\ttab/slash\n\r\b\f"}}},
    {"UTF-8 in a text",
     "{\"stna\":\"Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9F\x98\x80\"}",
     {{"stna",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x98\x80"}}},
    {"a \\u escape",
     R"({"stna":"Gr\u00fc\u00DFe \ud83d\ude00"})",
     {{"stna",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xF0\x9F\x98\x80"}}},
    {"a whole number in a double field and the reverse",
     R"({"ordu":7,"osta":7.9,"blyn":-7.9})",
     {{"ordu", 7.0}, {"osta", 7}, {"blyn", -7}}},
    {"negative zero",
     R"({"ordu":-0.0,"tvdu":-0,"osta":-0})",
     {{"ordu", -0.0}, {"tvdu", 0.0}, {"osta", 0}}},
    {"exponents",
     R"({"ordu":1.5e3,"tvdu":2E-2,"osta":1e2})",
     {{"ordu", 1500.0}, {"tvdu", 0.02}, {"osta", 100}}},
    {"numbers beyond the whole numbers",
     R"({"osta":1e300,"blyn":9223372036854775808})",
     {{"osta", kLowest}, {"blyn", kLowest}}},
    {"a number beyond the doubles", R"({"ordu":1e400})", {}, true},
    {"a number beyond the doubles under a key of no field", R"({"t6du":1.5e5808})", {}, true},
    {"a whole number beyond the doubles", "{\"other\":1" + std::string(400, '0') + "}", {}, true},
    {"a number below the doubles",
     R"({"ordu":1e-400,"tvdu":4.9e-324})",
     {{"ordu", 0.0}, {"tvdu", 4.9e-324}}},
    {"numbers as texts", R"({"ordu":"12.25","osta":"12"})", {{"ordu", 12.25}, {"osta", 12}}},
    {"a number as text that is none", R"({"osta":"twelve"})", {}, true},
    {"a text field holding a number, an object, a Boolean",
     R"({"orno":12,"ofbp":{"a":[1,2.5]},"stna":true,"ccfg":1.0})",
     {{"orno", "12"}, {"ofbp", "{\"a\":[1,2.5]}"}, {"stna", "true"}, {"ccfg", "1.0"}}},
    {"a Boolean in a whole-number field", R"({"osta":true})", {}, true},
    {"a date field that holds no date", R"({"pstm":"5 March"})", {}, true},
    {"a date field holding a number", R"({"pstm":20240305})", {}, true},
    {"a key given twice: the last counts",
     R"({"orno":"first","orno":"last","osta":"x","osta":1})",
     {{"orno", "last"}, {"osta", 1}}},
    {"a key in another case is another key",
     R"({"orno":"O6","ORNO":"O5","Osta":3})",
     {{"orno", "O6"}}},
    {"keys of no field, in another case, with escapes",
     R"({"ORNO":"O5","other":[1,{"x":null}],"or\u006eo":"O6","":1})",
     {{"orno", "O6"}}},
    {"JSON that is no object", "[1,2]", {}},
    {"a number alone", "5", {}},
    {"null alone", "null", {}},
    {"a byte order mark first", "\xEF\xBB\xBF{\"orno\":\"O7\"}", {{"orno", "O7"}}},
    {"nothing", "", {}, true},
    {"an object left open", R"({"orno":"O8")", {}, true},
    {"a member without a value", R"({"orno":})", {}, true},
    {"a comma at the end", R"({"orno":"O9",})", {}, true},
    {"a leading zero", R"({"osta":01})", {}, true},
    {"a point without digits", R"({"ordu":1.})", {}, true},
    {"a lone minus", R"({"ordu":-})", {}, true},
    {"a word that is none", R"({"orno":nul})", {}, true},
    {"a control character in a text", "{\"orno\":\"O\x01\"}", {}, true},
    {"a byte that is no UTF-8", "{\"orno\":\"O\xFF\"}", {}, true},
    {"an overlong UTF-8 form", "{\"orno\":\"\xC0\xAF\"}", {}, true},
    {"a surrogate in UTF-8", "{\"orno\":\"\xED\xA0\x80\"}", {}, true},
    {"a lone surrogate escape", R"({"orno":"\ud800"})", {}, true},
    {"an unknown escape", R"({"orno":"\x41"})", {}, true},
    {"text after the object", R"({"orno":"O10"} x)", {}, true},
    {"two objects", R"({}{})", {}, true},
    {"single quotes", R"({'orno':'O11'})", {}, true},
};

// Each case is read both ways and the outcomes must agree exactly; a case that should succeed is
// then also checked field by field against its own list.
TEST(AuditRecordTest, OnePassReadsAsTheTree) {
  // The cases use the field codes of this table, such as orno, osta, ordu and pstm.
  const TableDef& table = *FindTable("tssoc200");
  for (const Case& c : kCases) {
    Outcome pass = Read(&ReadAuditRecord, table, c.text);
    Outcome tree = Read(&ReadAuditRecordAsTree, table, c.text);
    // Checked before the case's own expectations, so a difference between the readers is reported
    // even where both fail.
    EXPECT_TRUE(Same(pass, tree)) << c.name << ":\n  one pass: " << Describe(pass)
                                  << "\n  the tree: " << Describe(tree);
    if (c.fails) {
      // Only the one-pass reading's error is checked here; the tree's follows from the comparison
      // above, which needs equal error texts.
      EXPECT_TRUE(pass.error.has_value()) << c.name << ": " << Describe(pass);
      continue;
    }
    // An assertion, since the values of a failed reading mean nothing to the checks below.
    ASSERT_FALSE(pass.error.has_value()) << c.name << ": " << *pass.error;
    // Every field starts as Null and only the listed ones are set, so any other field that reads
    // as non-Null fails.
    std::vector<Variant> expected(table.fields.size());
    // The optional index is used directly, so each code in a case must be a field of tssoc200.
    for (const auto& [code, value] : c.expected) expected[*table.FieldIndex(code)] = value;
    ASSERT_EQ(pass.values.size(), expected.size()) << c.name;
    // Each field is compared with Same, so doubles must match bit for bit.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(Same(pass.values[i], expected[i]))
          << c.name << ", field " << table.fields[i].code << ": " << DebugString(pass.values[i])
          << " instead of " << DebugString(expected[i]);
    }
  }
}

// A record that cannot be read is named with its table, as the copy's log shows it.
TEST(AuditRecordTest, AnUnreadableRecordNamesItsTable) {
  // The message must carry this table's name, which ReadAuditRecordAsTree takes from
  // TableDef::table.
  const TableDef& table = *FindTable("tsmdm030");
  std::vector<Variant> values;
  try {
    // An object cut off after its colon: the pass finds no value at the end of the text and
    // returns false, so the tree parses the text and raises the error checked below.
    ReadAuditRecord(table, R"({"cstp":)", values);
    // Reached only if nothing was thrown.
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kComponentError);
    EXPECT_EQ(e.source(), "ERP store");
    // Only the fixed opening is checked; the rest is the JSON library's own parse message.
    EXPECT_NE(
        e.description().find("The audit trail of tsmdm030 holds a record that cannot be read"),
        std::string::npos)
        << e.description();
  }
}

}  // namespace
}  // namespace qor::erp
