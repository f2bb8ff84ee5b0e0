#include "common/text.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(TextTest, TrimAndSplit) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\tx\t"), "\tx\t");  // fields are trimmed of blanks only
  EXPECT_EQ(TrimSpace("\tx\r\n"), "x");
  EXPECT_EQ(Split("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(Split("", ','), (std::vector<std::string>{""}));
}

TEST(TextTest, SqlNamesAndQuotes) {
  EXPECT_TRUE(IsSqlIdentifier("tsmdm030"));
  EXPECT_TRUE(IsSqlIdentifier("_x1"));
  EXPECT_FALSE(IsSqlIdentifier("1x"));
  EXPECT_FALSE(IsSqlIdentifier("a;drop"));
  EXPECT_FALSE(IsSqlIdentifier(""));
  EXPECT_EQ(SqlQuote("O'Brien"), "'O''Brien'");
}

TEST(TextTest, Utf8LengthCountsCharacters) {
  EXPECT_EQ(Utf8Length("abc"), 3u);
  EXPECT_EQ(Utf8Length("Müller"), 6u);
  EXPECT_EQ(Utf8Length("日本"), 2u);
  EXPECT_EQ(Utf8Length("\xff"), 1u);
}

// Bytes that are not UTF-8 (Latin-1 text, a file name's stray byte) become readable escapes;
// every valid sequence, up to four bytes, stays as it is.
TEST(TextTest, EscapeInvalidUtf8KeepsValidTextAndTellsEveryOtherByte) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"ascii", "abc", "abc"},
      {"two, three and four bytes", "M\xc3\xbcller \xe6\x97\xa5 \xf0\x9f\x98\x80",
       "M\xc3\xbcller \xe6\x97\xa5 \xf0\x9f\x98\x80"},
      {"latin-1", "caf\xe9", "caf\\xe9"},
      {"lone 0xff", "\xff", "\\xff"},
      {"stray continuation",
       "a\x80"
       "b",
       "a\\x80b"},
      {"cut sequence at the end", "x\xe6\x97", "x\\xe6\\x97"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"nul stays", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeInvalidUtf8(c.in), c.out) << c.name;
  }
  EXPECT_EQ(EscapeInvalidUtf8("caf\xe9", "<"), "caf<e9");
}

// What a log or an error message echoes of outside input: one line, readable, bounded.
TEST(TextTest, EchoInputEscapesControlsAndForeignBytesAndCuts) {
  struct Case {
    const char* name;
    std::string in;
    std::size_t limit;
    std::string out;
  };
  const Case cases[] = {
      {"line end and escape sequence", "a\nb\x1b[2J", 200, "a\\nb\\x1b[2J"},
      {"latin-1 file name", "/logs/d\xe9j\xe0", 200, "/logs/d\\xe9j\\xe0"},
      {"utf-8 kept", "/logs/d\xc3\xa9j\xc3\xa0", 200, "/logs/d\xc3\xa9j\xc3\xa0"},
      {"cut", std::string(300, 'x'), 200, std::string(200, 'x') + "... [cut: 300 bytes in all]"},
  };
  for (const Case& c : cases) EXPECT_EQ(EchoInput(c.in, c.limit), c.out) << c.name;
}

}  // namespace
}  // namespace qor
