// The getter plan fills every table's rows as the row filler reading by name fills them: the
// same values from the simulator's rows, from rows of Nulls, from dates that a clock change
// skips or that fall in January 1900, from current objects that hide the fields not captured,
// listed or not; and the same errors where a getter or a conversion fails.
#include "worker/tables/getter_plan.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "erp/catalogue.h"
#include "erp/record_object.h"
#include "erpsim/sample_data.h"
#include "testing/test_env.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {
namespace {

using qor::testing::ScopedEnv;

// The values a filler assigns, by position.
std::vector<Variant> FilledByName(const tables::RowFiller& filler, erp::Object& source,
                                  bool listed) {
  ValuesSink sink(filler);
  FillRow(filler, source, listed, sink);
  return sink.values();
}

std::vector<Variant> FilledByPlan(GetterPlan& plan, const tables::RowFiller& filler,
                                  erp::Object& source, bool take) {
  ValuesSink sink(filler);
  plan.Fill(source, sink, take);
  return sink.values();
}

// The table's rows to fill: the simulator's, one of Nulls, and one whose date-times lie in the
// hour that Berlin's clocks skip in spring, in the hour they repeat in autumn, on 29 February
// and in January 1900.
std::vector<std::vector<Variant>> Rows(const erp::TableDef& table) {
  erp::SampleOptions options;
  options.rows = 400;
  options.seed = 11;
  options.today = DateTime::FromCivil(2024, 2, 29, 10, 0, 0);
  erp::SampleData data(options);
  std::vector<std::vector<Variant>> rows;
  for (long long i = 0; i < std::min<long long>(data.Count(table), 12); ++i) {
    rows.push_back(data.Row(table, i));
  }
  rows.emplace_back(table.fields.size());
  const DateTime dates[] = {
      DateTime::FromCivil(2023, 3, 26, 2, 30, 0), DateTime::FromCivil(2023, 10, 29, 2, 30, 0),
      DateTime::FromCivil(2024, 2, 29, 23, 59, 59), DateTime::FromCivil(1900, 1, 17, 8, 0, 0)};
  for (const DateTime& date : dates) {
    std::vector<Variant> row = rows.front();
    for (std::size_t f = 0; f < table.fields.size(); ++f) {
      erp::FieldType type = table.fields[f].type;
      if (type == erp::FieldType::kDateTime || type == erp::FieldType::kDate) row[f] = date;
    }
    rows.push_back(row);
  }
  return rows;
}

// What an audit reader's current object shows: the keys and the output fields.
std::vector<bool> Captured(const erp::TableDef& table, const tables::TableDescriptor& d) {
  std::vector<bool> visible(table.fields.size(), false);
  for (std::size_t k : table.key_indexes()) visible[k] = true;
  for (std::string_view code : d.output_fields) {
    if (auto field = table.FieldIndex(code)) visible[*field] = true;
  }
  return visible;
}

TEST(GetterPlanTest, EveryTableFillsAsByName) {
  ScopedEnv tz("TZ", "Europe/Berlin");
  tzset();
  for (const tables::TableDescriptor* d : tables::AllTableDescriptors()) {
    const erp::TableDef& table = *erp::FindTable(d->table);
    const tables::RowFiller& filler = d->fill_row;
    struct Shape {
      const char* name;
      bool listed;
      std::vector<bool> visible;
    };
    const Shape shapes[] = {{"listed element", true, {}},
                            {"current object", false, Captured(table, *d)},
                            {"current object, every field", false, {}}};
    for (const Shape& shape : shapes) {
      // One plan for all of a table's rows, as a copy keeps it.
      GetterPlan plan(filler, shape.listed);
      GetterPlan taking(filler, shape.listed);
      int row_number = 0;
      for (const std::vector<Variant>& values : Rows(table)) {
        SCOPED_TRACE(std::string(d->table) + ", " + shape.name + ", row " +
                     std::to_string(row_number++));
        erp::RecordObject record(table, values, shape.visible);
        std::vector<Variant> expected = FilledByName(filler, record, shape.listed);
        EXPECT_EQ(FilledByPlan(plan, filler, record, false), expected);
        erp::RecordObject dropped(table, values, shape.visible);
        EXPECT_EQ(FilledByPlan(taking, filler, dropped, true), expected);
      }
    }
  }
  tzset();
}

// An object that is read only by name, its getters giving one value each.
class ByName : public erp::Object {
 public:
  explicit ByName(std::map<std::string, erp::Value> getters) : getters_(std::move(getters)) {}
  const std::string& class_id() const override { return id_; }
  erp::Value Call(std::string_view name, std::span<const erp::Value>) override {
    auto it = getters_.find(std::string(name));
    if (it == getters_.end()) erp::ThrowUnknownMember(id_, name);
    return it->second;
  }
  using erp::Object::Call;

 private:
  std::map<std::string, erp::Value> getters_;
  std::string id_ = "ServiceTypes.ServiceTypes";
};

// A plan made on objects of one layout fills objects of another layout and objects read only
// by name as FillRow does.
TEST(GetterPlanTest, OtherObjectsBetweenFillAsByName) {
  const tables::TableDescriptor& d = *tables::FindTableDescriptor("tsmdm030");
  const erp::TableDef& table = *erp::FindTable("tsmdm030");
  const erp::TableDef& other = *erp::FindTable("tsmdm130");
  GetterPlan plan(d.fill_row, true);
  erp::RecordObject first(table, {"S1", "First", "P1", "R1"});
  ByName by_name({{"getServiceType", erp::Value("S2")},
                  {"getServiceTypeDescription", erp::Value("Second")},
                  {"getServiceProcedure", erp::Value()},
                  {"getavailabilityType", erp::Value("R2")}});
  // Another table has none of these getters: read by name, it fails as FillRow fails.
  erp::RecordObject foreign(other, {"SK1", "Skill"});
  erp::RecordObject last(table, {"S3", "Third", Variant(), "R3"});
  EXPECT_EQ(FilledByPlan(plan, d.fill_row, first, false), FilledByName(d.fill_row, first, true));
  EXPECT_EQ(FilledByPlan(plan, d.fill_row, by_name, false),
            FilledByName(d.fill_row, by_name, true));
  EXPECT_THROW(FilledByName(d.fill_row, foreign, true), Error);
  EXPECT_THROW(FilledByPlan(plan, d.fill_row, foreign, false), Error);
  EXPECT_EQ(FilledByPlan(plan, d.fill_row, last, false), FilledByName(d.fill_row, last, true));
}

// A column whose conversion does not take its getter's value, or whose getter the object
// lacks, fails with FillRow's error.
TEST(GetterPlanTest, FailsAsByName) {
  const erp::TableDef& table = *erp::FindTable("tssoc200");
  const std::size_t order = *table.FieldIndex("orno");
  const std::size_t start = *table.FieldIndex("pstm");
  std::vector<Variant> values(table.fields.size());
  values[order] = Variant("ORD0000001");
  values[start] = Variant(DateTime::FromCivil(2024, 5, 6, 7, 8, 9));
  struct Case {
    const char* name;
    tables::ColumnMapping column;
  };
  const Case cases[] = {
      {"a Java date written as it is", {"pstm", "getPlannedStartTime"}},
      {"a Java date as yes or no", {"pstm", "getPlannedStartTime", tables::Conversion::kYesNo}},
      {"a Java date rounded", {"pstm", "getPlannedStartTime", tables::Conversion::kTwoDecimals}},
      {"text as a date", {"orno", "getServiceOrder", tables::Conversion::kDate}},
      {"text as yes or no", {"orno", "getServiceOrder", tables::Conversion::kYesNo}},
      {"text rounded", {"orno", "getServiceOrder", tables::Conversion::kTwoDecimals}},
      {"a getter the class lacks", {"orno", "getNoSuchThing"}},
  };
  for (const Case& c : cases) {
    tables::RowFiller filler{"FillCaseRow", {c.column}};
    std::optional<Error> by_name, by_plan;
    erp::RecordObject record(table, values);
    try {
      FilledByName(filler, record, true);
    } catch (const Error& e) {
      by_name = e;
    }
    GetterPlan plan(filler, true);
    try {
      FilledByPlan(plan, filler, record, true);
    } catch (const Error& e) {
      by_plan = e;
    }
    ASSERT_TRUE(by_name.has_value()) << c.name;
    ASSERT_TRUE(by_plan.has_value()) << c.name;
    EXPECT_EQ(by_plan->number(), by_name->number()) << c.name;
    EXPECT_EQ(by_plan->source(), by_name->source()) << c.name;
    EXPECT_EQ(by_plan->description(), by_name->description()) << c.name;
  }
}

}  // namespace
}  // namespace qor::worker
