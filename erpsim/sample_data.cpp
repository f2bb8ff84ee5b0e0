/*
 * Turns each table's sample description into rows and uses them to fill or change a store.
 * Described finds a table's description, falling back to one without rows, and Generate builds a
 * Generator from the seed, the table's catalogue number, the row index and a salt, then lets the
 * description's row function fill a RowBuilder. CreateSampleStore writes each catalogue table's
 * Count rows through a store inserter inside CreateStore. ApplyRandomChanges picks tables and lets
 * a ChangeMaker insert, update, rekey or delete rows, all within one transaction; ChangeMaker
 * caches per-table SQL, column types and a row count at a table's first change.
 */
#include "erpsim/sample_data.h"

#include <algorithm>
#include <functional>
#include <set>

#include "common/error.h"
#include "common/text.h"
#include "erp/store/store.h"
#include "localdb/statement.h"

namespace qor::erp {
namespace {

// What `create` writes for a table that the sample data does not describe: nothing.
const SampleTable kNoRows{.table = "",
                          .count = [](const SampleScale&) { return 0LL; },
                          .capacity = [](const SampleScale&) { return 0LL; },
                          .row = [](const SampleScale&, long long, Generator&, RowBuilder&) {}};

}  // namespace

SampleData::SampleData(const SampleOptions& options)
    : seed_(options.seed), scale_(options.rows, options.today) {}

// A table without a description gets kNoRows, so its Count and Capacity are 0 and its row function
// sets nothing.
const SampleTable& SampleData::Described(const TableDef& t) const {
  const SampleTable* sample = FindSampleTable(t.table);
  return sample != nullptr ? *sample : kNoRows;
}

long long SampleData::Count(const TableDef& t) const { return Described(t).count(scale_); }

long long SampleData::Capacity(const TableDef& t) const { return Described(t).capacity(scale_); }

// An explicit updatable list wins; otherwise every non-key field that no other field lists as a
// follower, in catalogue order. With fields (k, a, b), k the key and b a follower of a, the result
// is just a.
std::vector<std::string> SampleData::UpdatableFields(const TableDef& t) const {
  const SampleTable& sample = Described(t);
  if (!sample.updatable.empty()) return sample.updatable;
  std::set<std::string> followers;
  for (const FollowingField& f : sample.following) {
    followers.insert(f.followers.begin(), f.followers.end());
  }
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    if (!t.IsKey(i) && followers.count(t.fields[i].code) == 0) fields.push_back(t.fields[i].code);
  }
  return fields;
}

std::vector<std::string> SampleData::FollowingFields(const TableDef& t,
                                                     const std::string& field) const {
  // Only the first entry for the field counts; a field with no entry has no followers.
  for (const FollowingField& f : Described(t).following) {
    if (f.field == field) return f.followers;
  }
  return {};
}

bool SampleData::KeysChangeable(const TableDef& t) const { return Described(t).keys_changeable; }

std::vector<Variant> SampleData::Row(const TableDef& t, long long i, std::uint64_t salt) const {
  // The row depends only on seed, scale, catalogue number, index and salt, so Row(t, i) with salt
  // 0 repeats what ForEachRow wrote for index i.
  return Generate(t, Described(t), CatalogueNumber(t.table), i, salt);
}

void SampleData::ForEachRow(const TableDef& t,
                            const std::function<void(std::span<const Variant>)>& take) const {
  const SampleTable& sample = Described(t);
  std::size_t number = CatalogueNumber(t.table);
  long long count = sample.count(scale_);
  // Salt 0 matches Row's default, so the created rows and Row(t, i) agree.
  for (long long i = 0; i < count; ++i) take(Generate(t, sample, number, i, 0));
}

std::vector<Variant> SampleData::Generate(const TableDef& t, const SampleTable& sample,
                                          std::size_t number, long long i,
                                          std::uint64_t salt) const {
  Generator g(seed_, number, i, salt);
  RowBuilder r(t);
  sample.row(scale_, i, g, r);
  return r.Take();
}

std::map<std::string, long long> CreateSampleStore(localdb::Connection& connection,
                                                   const SampleOptions& options) {
  SampleData data(options);
  std::map<std::string, long long> written;
  // The sample is the ERP's state before the trail begins: fill first, then capture.
  CreateStore(connection, [&](localdb::Connection& c) {
    for (const TableDef& t : ErpCatalogue()) {
      auto inserter = MakeStoreInserter(c, t);
      data.ForEachRow(t, [&](std::span<const Variant> row) { inserter->Add(row); });
      inserter->Flush();
      // Records what the inserter reports writing after Flush, not the described count.
      written[t.table] = inserter->rows_written();
    }
  });
  return written;
}

namespace {

// Runs a statement with values bound as the given columns' types; returns the rows affected.
long long ExecuteTyped(localdb::Connection& connection, const std::string& sql,
                       const std::vector<Variant>& values,
                       const std::vector<localdb::ColumnInfo>& types) {
  localdb::Statement statement(connection);
  statement.Bind(values, types);
  return statement.ExecuteDirect(sql);
}

// The first column of the first row of a query with typed parameters.
Variant QueryTyped(localdb::Connection& connection, const std::string& sql,
                   const std::vector<Variant>& values,
                   const std::vector<localdb::ColumnInfo>& types) {
  localdb::Statement statement(connection);
  statement.Bind(values, types);
  statement.ExecuteDirect(sql);
  // A query without rows yields a Null Variant.
  if (!statement.Fetch()) return Variant();
  return statement.Get(0);
}

class ChangeMaker {
 public:
  // The generator uses stream 99 and a fixed salt, apart from the table picker's stream 98, so
  // choices and table picks come from separate sequences of the same seed; max with 1 keeps the
  // scale positive when tssoc210 is empty.
  ChangeMaker(localdb::Connection& connection, const ChangeOptions& options)
      : connection_(connection),
        // The store's size decides which keys and references exist: read it back from the
        // largest table.
        data_(SampleOptions{
            std::max<long long>(
                1, connection.Query("SELECT COUNT(*) FROM tssoc210")[0][0].ToInteger()),
            options.seed, options.today}),
        generator_(options.seed, 99, 0, 0x5EED) {}

  // choice in 0..99: below 40 (or an empty table) tries an insert, 70..79 a key change when
  // allowed, 80..99 a delete and the rest an update. A failed insert with choice 25 falls through
  // to an update, and a key change at 75 that is not allowed or finds no free key also becomes an
  // update.
  void Apply(const TableDef& t, std::uint64_t salt, ChangeCounts& counts) {
    TableState& state = State(t);
    long long choice = generator_.Int(0, 99);
    if (state.rows == 0 || choice < 40) {
      if (Insert(t, state, salt)) {
        ++state.rows;
        ++counts.inserted;
        return;
      }
      // An empty table has no key to pick, so a failed insert ends the change.
      if (state.rows == 0) return;
    }
    std::vector<Variant> key = PickKey(state);
    if (choice >= 70 && choice < 80 && data_.KeysChangeable(t) && ChangeKey(t, state, key)) {
      ++counts.keys_changed;
    } else if (choice < 80) {
      Update(t, state, key, salt);
      ++counts.updated;
    } else {
      // The delete must hit exactly the picked row; rows then drops so later offsets stay in
      // range.
      Expect(ExecuteTyped(connection_, state.delete_sql, key, state.key_types), t, "delete");
      --state.rows;
      ++counts.deleted;
    }
  }

 private:
  // What the changes of one table need, found at its first change. The run is one transaction
  // and only its own changes alter the table, so the row count follows them.
  struct TableState {
    std::vector<localdb::ColumnInfo> types;      // in field order
    std::vector<localdb::ColumnInfo> key_types;  // in key order
    std::string key_condition;                   // " WHERE k1 = ? AND k2 = ?"
    std::string count_key_sql;                   // rows with the key: 0 or 1
    std::string insert_sql;
    std::string delete_sql;
    std::string pick_key_sql;  // the keys in key order, less the offset
    // Counted when State first sees the table, then kept in step by Apply's inserts and deletes.
    long long rows = 0;
  };

  // Built once per TableDef address and reused for every later change of that table.
  TableState& State(const TableDef& t) {
    auto found = tables_.find(&t);
    if (found != tables_.end()) return found->second;
    TableState state;
    const auto& all = connection_.TableColumns(t.table);
    for (const FieldDef& f : t.fields) {
      // Each catalogue field is matched to the connection's column case-insensitively, so types
      // follows field order.
      state.types.push_back(*std::find_if(
          all.begin(), all.end(),
          [&](const localdb::ColumnInfo& c) { return EqualsIgnoreCase(c.name, f.code); }));
    }
    // Key types come in key_indexes order, the order in which keys are read from rows and bound.
    for (std::size_t k : t.key_indexes()) state.key_types.push_back(state.types[k]);
    for (const std::string& k : t.keys) {
      state.key_condition +=
          (state.key_condition.empty() ? " WHERE " : " AND ") + localdb::QuoteName(k) + " = ?";
    }
    state.count_key_sql = "SELECT COUNT(*) FROM " + t.table + state.key_condition;
    std::string marks;
    // Three fields give "?, ?, ?".
    for (std::size_t i = 0; i < t.fields.size(); ++i) marks += i ? ", ?" : "?";
    state.insert_sql = "INSERT INTO " + t.table + " (" + ColumnList(t) + ") VALUES (" + marks + ")";
    state.delete_sql = "DELETE FROM " + t.table + state.key_condition;
    std::string keys = KeyList(t);
    // PickKey appends the offset, so one statement serves every pick.
    state.pick_key_sql =
        "SELECT " + keys + " FROM " + t.table + " ORDER BY " + keys + " LIMIT 1 OFFSET ";
    state.rows = connection_.Query("SELECT COUNT(*) FROM " + t.table)[0][0].ToInteger();
    return tables_.emplace(&t, std::move(state)).first->second;
  }

  bool Insert(const TableDef& t, const TableState& state, std::uint64_t salt) {
    std::vector<Variant> row = UnusedKeyRow(t, state, salt);
    if (row.empty()) return false;
    ExecuteTyped(connection_, state.insert_sql, row, state.types);
    return true;
  }

  // Gives the row of `key` the key of a row that does not exist yet; its other fields stay.
  bool ChangeKey(const TableDef& t, const TableState& state, const std::vector<Variant>& key) {
    // Salt 0 suffices because only the key fields of the new row are used.
    std::vector<Variant> row = UnusedKeyRow(t, state, 0);
    if (row.empty()) return false;
    std::string set;
    std::vector<Variant> values;
    for (std::size_t k : t.key_indexes()) {
      set += (set.empty() ? "" : ", ") + localdb::QuoteName(t.fields[k].code) + " = ?";
      values.push_back(row[k]);
    }
    // Bound values are the new key, then the old key for the WHERE clause; the key types are
    // doubled to line up with them.
    values.insert(values.end(), key.begin(), key.end());
    std::vector<localdb::ColumnInfo> types = state.key_types;
    types.insert(types.end(), state.key_types.begin(), state.key_types.end());
    Expect(ExecuteTyped(connection_, "UPDATE " + t.table + " SET " + set + state.key_condition,
                        values, types),
           t, "key change");
    return true;
  }

  // A sample row whose key the table does not hold yet; empty when none was found.
  std::vector<Variant> UnusedKeyRow(const TableDef& t, const TableState& state,
                                    std::uint64_t salt) {
    // Indexes range over the whole capacity, which may hold keys already in the table, so each
    // candidate is checked and up to 50 are tried.
    long long capacity = data_.Capacity(t);
    for (int attempt = 0; attempt < 50; ++attempt) {
      long long index = generator_.Int(0, capacity - 1);
      std::vector<Variant> row = data_.Row(t, index, salt);
      std::vector<Variant> key;
      for (std::size_t k : t.key_indexes()) key.push_back(row[k]);
      Variant found = QueryTyped(connection_, state.count_key_sql, key, state.key_types);
      // A key count of 0 means the table does not hold this key yet.
      if (found.ToInteger() == 0) return row;
    }
    return {};
  }

  void Update(const TableDef& t, const TableState& state, const std::vector<Variant>& key,
              std::uint64_t salt) {
    // The donor row comes from a random index; its values replace the chosen fields, and followers
    // take theirs from the same donor so they stay consistent.
    std::vector<Variant> donor = data_.Row(t, generator_.Int(0, data_.Capacity(t) - 1), salt);
    std::vector<std::string> fields = data_.UpdatableFields(t);
    // Some consecutive updatable fields, one to all of them.
    std::size_t how_many = static_cast<std::size_t>(generator_.Int(1, fields.size()));
    // The run wraps around: with four fields, first 3 and how_many 2, fields 3 and 0 are set.
    std::size_t first = static_cast<std::size_t>(generator_.Int(0, fields.size() - 1));
    std::string set;
    std::vector<Variant> values;
    std::vector<localdb::ColumnInfo> types;
    auto assign = [&](const std::string& code) {
      std::size_t f = *t.FieldIndex(code);
      set += (set.empty() ? "" : ", ") + localdb::QuoteName(t.fields[f].code) + " = ?";
      values.push_back(donor[f]);
      types.push_back(state.types[f]);
    };
    for (std::size_t i = 0; i < how_many; ++i) {
      const std::string& code = fields[(first + i) % fields.size()];
      assign(code);
      // Followers are set right after their field, from the same donor row.
      for (const std::string& follower : data_.FollowingFields(t, code)) assign(follower);
    }
    values.insert(values.end(), key.begin(), key.end());
    types.insert(types.end(), state.key_types.begin(), state.key_types.end());
    Expect(ExecuteTyped(connection_, "UPDATE " + t.table + " SET " + set + state.key_condition,
                        values, types),
           t, "update");
  }

  std::vector<Variant> PickKey(const TableState& state) {
    // The offset lies in 0..rows-1, which relies on rows tracking the table; the query returns one
    // key in key order.
    long long offset = generator_.Int(0, state.rows - 1);
    return connection_.Query(state.pick_key_sql + std::to_string(offset))[0];
  }

  // A key read from the table must find its row again.
  static void Expect(long long affected, const TableDef& t, const char* what) {
    // Every change here targets one key read from the table, so anything but one affected row
    // throws and aborts the run.
    if (affected != 1) {
      throw Error(kComponentError, "erpsim",
                  std::string("The ") + what + " of a row of " + t.table + " affected " +
                      std::to_string(affected) + " rows instead of one");
    }
  }

  localdb::Connection& connection_;
  SampleData data_;
  Generator generator_;
  std::map<const TableDef*, TableState> tables_;
};

}  // namespace

// An empty table name means every catalogue table; an unknown name throws before anything is
// changed.
ChangeCounts ApplyRandomChanges(localdb::Connection& connection, const ChangeOptions& options) {
  std::vector<const TableDef*> tables;
  if (options.table.empty()) {
    for (const TableDef& t : ErpCatalogue()) tables.push_back(&t);
  } else if (const TableDef* t = FindTable(options.table)) {
    tables.push_back(t);
  } else {
    throw Error(kValidationError, "erpsim", "No ERP table is named '" + options.table + "'");
  }
  ChangeMaker maker(connection, options);
  // Stream 98 keeps table picks apart from ChangeMaker's choices.
  Generator pick(options.seed, 98, 0, 0);
  ChangeCounts counts;
  localdb::Transaction transaction(connection);
  for (long long i = 0; i < options.count; ++i) {
    const TableDef& t = *tables[pick.Next() % tables.size()];
    // The salt is i + 1, never 0, so changed rows vary their non-key fields from what create
    // wrote.
    maker.Apply(t, static_cast<std::uint64_t>(i) + 1, counts);
  }
  // Without reaching Commit, for instance after a throw from Expect, none of the changes stay.
  transaction.Commit();
  return counts;
}

}  // namespace qor::erp
