// Every table descriptor holds together: with the ERP's catalogue, with the local schema and
// with the other descriptors.
#include "worker/tables/table_descriptor.h"

#include <gtest/gtest.h>

#include <set>

#include "common/text.h"
#include "erp/catalogue.h"
#include "testing/test_env.h"

namespace qor::worker::tables {
namespace {

using qor::testing::Backend;

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  for (const auto& n : names) {
    if (EqualsIgnoreCase(n, name)) return true;
  }
  return false;
}

// Whether a range argument suits the field it bounds: text for a text field, a number for a
// numeric one, a date text for a date.
bool FitsField(const erp::Value& arg, erp::FieldType type) {
  if (arg.IsObject()) return false;
  if (type == erp::FieldType::kText) return arg.variant().AsText() != nullptr;
  if (erp::IsNumeric(type)) return arg.variant().IsNumeric();
  if (type == erp::FieldType::kDate) return arg.variant().AsText() != nullptr;
  return false;
}

// The list arguments of a list method suit its bounded fields, two per field.
void ExpectListFits(const erp::TableDef& erp_table, std::string_view method,
                    const std::vector<erp::Value>& args) {
  const erp::ListMethodDef* list = erp_table.FindList(method);
  ASSERT_NE(list, nullptr) << method;
  ASSERT_EQ(list->bounds.size() * 2, args.size()) << method;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const erp::FieldDef& field = erp_table.fields[*erp_table.FieldIndex(list->bounds[i / 2])];
    EXPECT_TRUE(FitsField(args[i], field.type))
        << method << " argument " << i << " " << DebugString(args[i]) << " for " << field.code;
  }
}

class TableDescriptorTest : public ::testing::TestWithParam<Backend> {};

TEST_P(TableDescriptorTest, EveryDescriptorHoldsTogether) {
  qor::testing::TestDatabase db(GetParam());
  auto local = db.Connect();
  // Every table of the catalogue, once.
  std::set<std::string> described;
  for (const TableDescriptor* d : AllTableDescriptors()) described.emplace(d->table);
  std::set<std::string> expected;
  for (const erp::TableDef& t : erp::ErpCatalogue()) expected.insert(t.table);
  EXPECT_EQ(described, expected);
  EXPECT_EQ(AllTableDescriptors().size(), 17u);

  std::set<std::string_view> names;
  for (const TableDescriptor* d : AllTableDescriptors()) {
    SCOPED_TRACE(std::string(d->table));
    EXPECT_EQ(FindTableDescriptor(d->table), d);
    // The procedure names, unique and after the components' subject word.
    for (std::string_view name :
         {d->dispatch, d->full_copy.name, d->changed_copy.name, d->fill_row.name}) {
      EXPECT_TRUE(names.insert(name).second) << name << " is used twice";
    }
    std::string subject = std::string(d->dispatch.substr(4));
    EXPECT_EQ(d->dispatch.substr(0, 4), "Copy");
    EXPECT_EQ(d->full_copy.name, "Copy" + subject + "Full");
    EXPECT_EQ(d->changed_copy.name, "Copy" + subject + "Changed");
    EXPECT_EQ(d->fill_row.name, "Fill" + subject + "Row");
    for (const CopyTexts* t : {&d->full_copy, &d->changed_copy}) {
      EXPECT_FALSE(t->step_text.empty());
      EXPECT_FALSE(t->failure_text.empty());
    }
    // The ERP knows the components, the list method, the getters and the fields.
    const erp::TableDef* erp_table = erp::FindTableByManager(d->manager_class);
    ASSERT_NE(erp_table, nullptr) << d->manager_class;
    EXPECT_EQ(erp::FindTableByObject(d->object_class), erp_table);
    EXPECT_EQ(erp_table->table, d->table);
    ExpectListFits(*erp_table, d->list.method, d->list.args);
    for (const ColumnMapping& c : d->fill_row.columns) {
      EXPECT_TRUE(erp_table->GetterField(c.getter).has_value()) << c.getter;
    }
    for (const auto* keys : {&d->delete_key, &d->select_key}) {
      ASSERT_EQ(keys->size(), erp_table->keys.size());
      for (std::size_t i = 0; i < keys->size(); ++i) {
        const KeyColumn& k = (*keys)[i];
        // The key getters read the ERP's key fields, in order, and bind them as their kind.
        EXPECT_EQ(erp_table->GetterField(k.getter), erp_table->key_indexes()[i]) << k.getter;
        bool text = erp_table->fields[erp_table->key_indexes()[i]].type == erp::FieldType::kText;
        EXPECT_EQ(k.kind == KeyKind::kText, text) << k.getter;
      }
    }
    for (const KeyParameter& p : d->key_parameters) {
      EXPECT_TRUE(erp_table->FieldIndex(p.field).has_value()) << p.field;
      // A table's own changed-data copy may set a range per run (the calendar's code, the
      // dates); the generic one sends them as they stand.
      if (!d->own_changed_copy) {
        EXPECT_FALSE(p.to.empty()) << p.field;
      }
    }
    for (std::string_view f : d->output_fields) {
      EXPECT_TRUE(erp_table->FieldIndex(f).has_value()) << f;
    }
    // A column that the changed-data copy writes from the audit reader's current object must
    // be captured by the trail: a key field or an output field. Otherwise every changed row
    // would lose its value.
    for (const ColumnMapping& c : d->fill_row.columns) {
      if (c.listed_only) continue;
      std::size_t field = *erp_table->GetterField(c.getter);
      EXPECT_TRUE(erp_table->IsKey(field) ||
                  Contains({d->output_fields.begin(), d->output_fields.end()},
                           erp_table->fields[field].code))
          << c.column << " is written from the current object, which does not carry it";
    }
    // Listed-only columns are written only where a changed row is listed again.
    bool listed_only = false;
    for (const ColumnMapping& c : d->fill_row.columns) listed_only |= c.listed_only;
    EXPECT_EQ(listed_only, d->write_changed_row != nullptr);
    EXPECT_EQ(listed_only, !d->relist.method.empty());
    if (!d->relist.method.empty()) {
      std::vector<erp::Value> args = {"K", "K"};
      args.insert(args.end(), d->relist.other_ranges.begin(), d->relist.other_ranges.end());
      ExpectListFits(*erp_table, d->relist.method, args);
      // Its first range is the record's key.
      EXPECT_EQ(erp_table->GetterField(d->relist.key_getter), erp_table->key_indexes()[0]);
      EXPECT_EQ(erp_table->FieldIndex(erp_table->FindList(d->relist.method)->bounds[0]),
                erp_table->key_indexes()[0]);
      if (!d->relist.compared_column.empty()) {
        bool filled = false;
        for (const ColumnMapping& c : d->fill_row.columns) {
          filled |= c.column == d->relist.compared_column && c.getter == d->relist.compared_getter;
        }
        EXPECT_TRUE(filled) << d->relist.compared_column;
      }
    }
    // The local table has every filled column, and its key is what the key clauses name.
    std::vector<std::string> local_columns;
    for (const auto& c : local->TableColumns(std::string(d->table)))
      local_columns.push_back(c.name);
    std::vector<std::string> filled;
    std::set<std::string> distinct;
    for (const std::string& column : d->fill_row.AllColumns()) {
      EXPECT_TRUE(Contains(local_columns, column)) << column;
      EXPECT_TRUE(distinct.insert(ToLower(column)).second) << column << " is filled twice";
      filled.emplace_back(column);
    }
    std::vector<std::string> primary_key = local->PrimaryKey(std::string(d->table));
    ASSERT_EQ(d->select_key.size(), primary_key.size());
    ASSERT_EQ(d->delete_key.size(), primary_key.size());
    for (std::size_t i = 0; i < primary_key.size(); ++i) {
      EXPECT_TRUE(EqualsIgnoreCase(d->select_key[i].column, primary_key[i]));
      EXPECT_TRUE(EqualsIgnoreCase(d->delete_key[i].column, primary_key[i]));
      EXPECT_TRUE(Contains(filled, primary_key[i])) << "the key " << primary_key[i] << " is filled";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TableDescriptorTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::worker::tables
