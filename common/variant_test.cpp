/*
 * Tests Variant's conversions from each kind, its equality and RoundHalfEven, using worked values.
 * The last two tests repeat their checks under a decimal-comma locale, to show that number text is
 * always written and read with a point.
 */
#include "common/variant.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "testing/test_env.h"

namespace qor {
namespace {

TEST(VariantTest, ConversionsOfEachKind) {
  EXPECT_EQ(Variant(42).ToInteger(), 42);
  // nearbyint rounds halves to even: 2.5 goes down to 2 and 3.5 goes up to 4, so they do not both
  // round upward.
  EXPECT_EQ(Variant(2.5).ToInteger(), 2);  // half to even
  EXPECT_EQ(Variant(3.5).ToInteger(), 4);
  // ParseNumber trims the spaces around the text and reads 17.0, which then rounds to 17.
  EXPECT_EQ(Variant(" 17 ").ToInteger(), 17);
  EXPECT_EQ(Variant(true).ToInteger(), 1);
  EXPECT_DOUBLE_EQ(Variant("1.25").ToDouble(), 1.25);
  EXPECT_EQ(Variant("2026-01-02 03:04:05").ToDateTime().ToIso(), "2026-01-02 03:04:05");
  // Day 0 is 1899-12-30, so 2.0 days lands on 1900-01-01 at midnight.
  EXPECT_EQ(Variant(2.0).ToDateTime().ToIso(), "1900-01-01 00:00:00");
  EXPECT_TRUE(Variant(1).ToBoolean());
  EXPECT_FALSE(Variant("0").ToBoolean());
  EXPECT_EQ(Variant(1.5).ToText(), "1.5");
  EXPECT_EQ(Variant(0.1).ToText(), "0.1");
  EXPECT_EQ(Variant(-7).ToText(), "-7");
  EXPECT_EQ(Variant().ToText(), "");
  EXPECT_EQ(Variant(false).ToText(), "False");
}

TEST(VariantTest, NullAndBadTextDoNotConvert) {
  // "12abc" fails because from_chars stops before the letters and leaves text unread. "" fails
  // because it has no character that is not a space.
  const Variant bad[] = {Variant(), Variant("abc"), Variant("12abc"), Variant("")};
  for (const Variant& v : bad) {
    EXPECT_THROW(v.ToInteger(), Error) << DebugString(v);
    EXPECT_THROW(v.ToDouble(), Error) << DebugString(v);
    EXPECT_THROW(v.ToDateTime(), Error) << DebugString(v);
  }
  try {
    Variant().ToInteger();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 13);
    EXPECT_EQ(e.source(), "Variant");
  }
}

TEST(VariantTest, EqualityComparesNumbersByValue) {
  EXPECT_EQ(Variant(2), Variant(2.0));
  // Text "2" is not numeric, so the held alternatives are compared directly, and they differ in
  // kind.
  EXPECT_NE(Variant("2"), Variant(2));
  EXPECT_EQ(Variant(), Variant());
  EXPECT_NE(Variant(), Variant(""));
  EXPECT_NE(Variant("abc"), Variant("ABC"));
}

TEST(VariantTest, RoundsHalfToEvenOnTheDecimalValue) {
  struct Case {
    double in;
    double out;
  } cases[] = {
      {1.125, 1.12},          {1.375, 1.38}, {1.135, 1.14},   {0.285, 0.28},   {2.675, 2.68},
      {1.124, 1.12},          {1.126, 1.13}, {-1.125, -1.12}, {-1.375, -1.38}, {5.0, 5.0},
      {99999.9999, 100000.0}, {0.005, 0.0},  {0.015, 0.02},
  };
  // "1.125" is a tie, so floor(112.5)+0.5 rounds to the even 112, giving 1.12. 0.285 scales to
  // just under 28.5, but its text marks a tie, so 28.5 rounds to the even 28.
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RoundHalfEven(c.in, 2), c.out) << c.in;
  }
  // The worker runs in the user's locale; a decimal comma there changes nothing.
  qor::testing::ScopedCommaDecimalLocale comma;
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RoundHalfEven(c.in, 2), c.out) << c.in << " in a decimal-comma locale";
  }
}

// Numbers are written and read with a point, whatever the locale's decimal separator.
TEST(VariantTest, NumberTextIgnoresTheLocale) {
  qor::testing::ScopedCommaDecimalLocale comma;
  struct Case {
    Variant number;
    const char* text;
  } cases[] = {{1.5, "1.5"}, {-0.125, "-0.125"}, {99999.9999, "99999.9999"}, {1e-7, "1e-07"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.number.ToText(), c.text);
    EXPECT_EQ(Variant(c.text).ToDouble(), c.number.ToDouble()) << c.text;
  }
  EXPECT_EQ(Variant(" +2.25 ").ToDouble(), 2.25);
  // from_chars stops at the comma, so the text is not read to its end and the conversion throws.
  EXPECT_THROW(Variant("2,25").ToDouble(), Error);
  EXPECT_THROW(Variant("1.5x").ToDouble(), Error);
}

}  // namespace
}  // namespace qor
