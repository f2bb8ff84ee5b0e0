// The conversions of the row fillers and key clauses: yes/no, Java dates and two decimals.
#include "worker/tables/conversions.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "erp/java_date.h"
#include "worker/tables/row_filler.h"

namespace qor::worker {
namespace {

using tables::Conversion;

// Each case goes through both `YesNoToFlag` and the row filler's `kYesNo` conversion. The text "1"
// and true count as yes, and 0.999999 does not; a text that is no number raises.
TEST(ConversionsTest, OnlyExactlyOneIsYes) {
  struct Case {
    Variant value;
    int flag;
  } cases[] = {
      {1, 1},   {1.0, 1}, {"1", 1}, {true, 1},      {0, 0},   {2, 0},
      {1.4, 0}, {0.6, 0}, {-1, 0},  {Variant(), 0}, {"2", 0}, {0.999999, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(YesNoToFlag(c.value), c.flag) << DebugString(c.value);
    EXPECT_EQ(Convert(Conversion::kYesNo, erp::Value(c.value)), Variant(c.flag))
        << DebugString(c.value);
  }
  EXPECT_THROW(YesNoToFlag(Variant("yes")), Error);
}

// The first two cases are in January 1900 (one of them at 09:00 on the 31st) and give Null, while
// 1 February 1900 is kept. A Null value gives Null, and a text given where a date is expected
// raises.
TEST(ConversionsTest, TheEmptyDateOfJanuary1900GivesNull) {
  struct Case {
    erp::Value value;
    Variant expected;
  } cases[] = {
      {erp::Value(erp::ObjectPtr(erp::JavaDate::ErpEmptyDate())), Variant()},
      {erp::Value(erp::ObjectPtr(erp::JavaDate::FromLocal(DateTime::FromCivil(1900, 1, 31, 9)))),
       Variant()},
      {erp::Value(erp::ObjectPtr(erp::JavaDate::FromLocal(DateTime::FromCivil(1900, 2, 1)))),
       Variant(DateTime::FromCivil(1900, 2, 1))},
      {erp::Value(
           erp::ObjectPtr(erp::JavaDate::FromLocal(DateTime::FromCivil(2026, 3, 4, 5, 6, 7)))),
       Variant(DateTime::FromCivil(2026, 3, 4, 5, 6, 7))},
      {erp::Value(), Variant()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(Conversion::kDate, c.value), c.expected) << DebugString(c.value);
  }
  EXPECT_THROW(Convert(Conversion::kDate, erp::Value("2026-03-04")), Error);
}

TEST(ConversionsTest, TwoDecimalsRoundHalvesToTheEvenDigit) {
  struct Case {
    Variant value;
    Variant expected;
  } cases[] = {
      {1.125, 1.12}, {1.375, 1.38},   {2.675, 2.68},          {960.125, 960.12},
      {15, 15.0},    {"0.285", 0.28}, {Variant(), Variant()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(Conversion::kTwoDecimals, erp::Value(c.value)), c.expected)
        << DebugString(c.value);
  }
}

// A key rounded to two decimals is a number, never text: its statement compares numbers.
TEST(ConversionsTest, TwoDecimalKeysAreNumbers) {
  // This stub returns its one value for every getter, so the key reads it whatever getter the key
  // column names.
  class Object : public erp::Object {
   public:
    explicit Object(Variant v) : v_(std::move(v)) {}
    const std::string& class_id() const override { return id_; }
    erp::Value Call(std::string_view, std::span<const erp::Value>) override { return v_; }
    using erp::Object::Call;

   private:
    Variant v_;
    std::string id_ = "PriorityTimeScale.PriorityTimeScale";
  };
  struct Case {
    Variant getter;
    double key;
  } cases[] = {{1.125, 1.12}, {1.375, 1.38}, {"240.5", 240.5}, {7, 7.0}};
  for (const Case& c : cases) {
    Object current(c.getter);
    Variant key =
        KeyValue(current, {"sltt", "getSolutionTimeInMinutes", tables::KeyKind::kTwoDecimals});
    // A non-null `AsDouble` shows that the text "240.5" and the whole number 7 both came back as
    // doubles.
    ASSERT_NE(key.AsDouble(), nullptr) << DebugString(c.getter);
    EXPECT_EQ(*key.AsDouble(), c.key) << DebugString(c.getter);
  }
}

}  // namespace
}  // namespace qor::worker
