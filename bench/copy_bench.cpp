// The worker's copies against the tools a user would reach for, in one run, as ratios:
//   - the full copy (the whole QORDbSync process) of tscfg220 and tssoc200 against sqlite3's
//     .import of a CSV of the same rows, SQLite's in-engine INSERT ... SELECT of the same rows
//     and, on PostgreSQL, psql's \copy of the same CSV;
//   - the changed-data copy of many changes to one table against the same finds, inserts,
//     updates and deletes through the sqlite3 C API;
//   - the worker's peak memory over table sizes;
//   - seventeen workers started at once on one SQLite local database (as one tick of the
//     console's timer starts them), full copies and then, after the ERP changed, changed-data
//     copies, with the longest any of them waited for a lock.
// The ERP store is an SQLite database filled with the simulator's sample rows; local databases
// are fresh ones of the test run's environment, SQLite in WAL mode as the worker leaves them.
//
// Run through scripts/bench.sh copy (see README), which starts the PostgreSQL server.
#include <sqlite3.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "common/connection_string.h"
#include "common/error.h"
#include "directory/directory.h"
#include "erp/catalogue.h"
#include "erp/store/store.h"
#include "erpsim/sample_data.h"
#include "localdb/table_load.h"
#include "testing/test_env.h"

namespace {

namespace fs = std::filesystem;
using qor::DateTime;
using qor::Variant;
using qor::bench::Median;
using qor::bench::ProgramRun;
using qor::testing::Backend;
using qor::testing::TestDatabase;

constexpr const char* kBus = "cn=bench, o=qor";

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// --- SQLite through its C API, for the baselines ----------------------------------------------

class Sqlite {
 public:
  explicit Sqlite(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) Fail("cannot open " + file.string());
    sqlite3_busy_timeout(db_, 60000);
  }
  ~Sqlite() { sqlite3_close_v2(db_); }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;
  sqlite3* get() { return db_; }

  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "?";
      sqlite3_free(message);
      Fail(sql.substr(0, 60) + ": " + text);
    }
  }
  long long Count(const std::string& table) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &s, nullptr);
    long long n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A local database as the worker leaves an SQLite one: the schema, in WAL mode.
std::unique_ptr<TestDatabase> FreshLocal(Backend backend) {
  auto db = std::make_unique<TestDatabase>(backend);
  if (backend == Backend::kSqlite) Sqlite(db->file()).Exec("PRAGMA journal_mode = WAL");
  return db;
}

// --- The ERP store -----------------------------------------------------------------------------

// An SQLite ERP store holding `rows` sample rows of each of `tables` (all seventeen tables when
// empty, in the proportions of a store whose largest table has `rows`), filled through the
// layer's table load before the trail's triggers exist.
std::string CreateStore(const fs::path& file, const std::vector<std::string>& tables,
                        long long rows) {
  std::string cs = "DRIVER=SQLite3;Database=" + file.string();
  auto c = qor::erp::ConnectStore(cs);
  for (const std::string& sql : qor::erp::StoreTableStatements(c->dialect())) c->Execute(sql);
  for (const qor::erp::TableDef& t : qor::erp::ErpCatalogue()) {
    qor::erp::SampleOptions options;
    options.seed = 7;
    options.today = DateTime::Now();
    if (tables.empty()) {
      options.rows = rows;
    } else if (std::find(tables.begin(), tables.end(), t.table) == tables.end()) {
      continue;
    } else {
      // The sample's largest table is ten times its configurations and four times its orders.
      options.rows = t.table == "tscfg220" ? rows * 10 : rows * 4;
    }
    qor::erp::SampleData data(options);
    std::vector<std::string> fields;
    for (const auto& f : t.fields) fields.push_back(f.code);
    auto load =
        qor::localdb::BeginTableLoad(*c, t.table, fields, qor::localdb::AccessPath::kNative);
    data.ForEachRow(t, [&](std::span<const Variant> row) { load->Add(row); });
    load->Commit(nullptr);
  }
  for (const std::string& sql : qor::erp::AuditTriggerStatements(c->dialect())) c->Execute(sql);
  return cs;
}

// --- The worker --------------------------------------------------------------------------------

class Worker {
 public:
  Worker(const fs::path& work, const std::string& store) : work_(work) {
    fs::create_directories(logs());
    qor::directory::WriteDirectoryEntry(
        work / "directory.ldif",
        qor::directory::DirectoryEntry{kBus, {{"companynumber", "1"}, {"erpconnection", store}}});
  }
  fs::path logs() const { return work_ / "logs"; }
  fs::path timings() const { return work_ / "timings.txt"; }

  // Runs QORDbSync for `table` of `local` (its connection string without the password, which
  // comes from the environment as the console passes it).
  ProgramRun Copy(const TestDatabase& local, const std::string& table, int method,
                  const std::string& path = "native") {
    auto c = local.Connect();
    if (c->Execute("UPDATE tstables SET syme = ? WHERE tablename = ?", {method, table}) == 0) {
      c->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES (?, ?, 0)",
                 {table, method});
    }
    c->Close();
    ProgramRun run =
        qor::bench::RunProgram(Program(), {Arguments(local, table)}, Environment(path));
    if (run.exit_status != 0) {
      Fail("QORDbSync " + table + " ended with " + std::to_string(run.exit_status) + "; see " +
           logs().string());
    }
    return run;
  }

  std::string Arguments(const TestDatabase& local, const std::string& table) const {
    qor::ConnectionString cs = qor::ConnectionString::Parse(local.connection_string());
    cs.Remove("PWD");
    return cs.ToString() + ", ," + table + "," + logs().string() + "," + kBus + ",silent";
  }
  std::vector<std::pair<std::string, std::string>> Environment(const std::string& path) const {
    const auto& env = qor::testing::TestEnv::Get();
    return {{"QOR_DIRECTORY", (work_ / "directory.ldif").string()},
            {"QOR_DB_PASSWORD", env.pg_password},
            {"QOR_LOAD_PATH", path},
            {"QOR_TIMINGS", timings().string()},
            {"TMPDIR", work_.string()}};
  }
  static fs::path Program() { return fs::path(QOR_BINARY_DIR) / "worker" / "QORDbSync"; }

  // The job's own seconds of the last line of the timings file (the process's start and end
  // excluded), and the longest lock wait of all lines.
  // (Its peak memory is the worker's own word: a spawned program's rusage counts the memory of
  // the process it was spawned from.)
  struct Timings {
    double last_job = 0;
    long last_peak_kib = 0;
    double longest_lock_wait = 0;
    int lines = 0;
  };
  // `after`: the lines before it are passed over (the longest lock wait is that of the rest).
  Timings ReadTimings(int after = 0) const {
    Timings t;
    std::ifstream in(timings());
    std::string table;
    int result = 0;
    double seconds = 0, wait = 0;
    long peak = 0;
    while (in >> table >> result >> seconds >> wait >> peak) {
      t.last_job = seconds;
      t.last_peak_kib = peak;
      if (t.lines >= after) t.longest_lock_wait = std::max(t.longest_lock_wait, wait);
      ++t.lines;
    }
    return t;
  }

 private:
  fs::path work_;
};

// --- Baselines ---------------------------------------------------------------------------------

// The table's rows as CSV (NULL as an empty field), read from an SQLite database.
void ExportCsv(const fs::path& db_file, const std::string& table, const fs::path& csv) {
  Sqlite db(db_file);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db.get(), ("SELECT * FROM " + table).c_str(), -1, &s, nullptr);
  std::ofstream out(csv, std::ios::binary);
  int n = sqlite3_column_count(s);
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      if (i > 0) out << ',';
      int type = sqlite3_column_type(s, i);
      if (type == SQLITE_NULL) continue;
      std::string text(reinterpret_cast<const char*>(sqlite3_column_text(s, i)));
      if (type == SQLITE_TEXT) {
        std::string quoted = "\"";
        for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        out << quoted << '"';
      } else {
        out << text;
      }
    }
    out << '\n';
  }
  sqlite3_finalize(s);
}

// sqlite3's .import of the CSV into a fresh local database: the whole sqlite3 process.
double CsvImport(const fs::path& csv, const std::string& table, long long rows) {
  auto fresh = FreshLocal(Backend::kSqlite);
  ProgramRun run = qor::bench::RunProgram(
      "sqlite3", {fresh->file().string(), ".import --csv " + csv.string() + " " + table});
  if (run.exit_status != 0 || Sqlite(fresh->file()).Count(table) != rows) {
    Fail("sqlite3 .import of " + table + " failed");
  }
  return run.seconds;
}

// SQLite's in-engine INSERT ... SELECT of the same rows, from a table of another database that
// holds them without the table's key (so that SQLite builds every record and key again, as a
// copy does), into a fresh local database: the statement and its commit.
double InEngineCopy(const fs::path& source, const std::string& table, long long rows) {
  auto fresh = FreshLocal(Backend::kSqlite);
  Sqlite db(fresh->file());
  db.Exec("ATTACH DATABASE '" + source.string() + "' AS src");
  double seconds = qor::bench::Seconds([&] {
    db.Exec("BEGIN");
    db.Exec("INSERT INTO main." + table + " SELECT * FROM src." + table);
    db.Exec("COMMIT");
  });
  if (db.Count("main." + table) != rows) Fail("the in-engine copy of " + table + " failed");
  return seconds;
}

// psql's \copy of the CSV into a fresh PostgreSQL local database.
double PsqlCopy(const fs::path& csv, const std::string& table, long long rows) {
  auto fresh = FreshLocal(Backend::kPostgres);
  ProgramRun run = qor::bench::PsqlCopy(fresh->name(), table, csv);
  if (fresh->Connect()->Query("SELECT COUNT(*) FROM " + table)[0][0].ToInteger() != rows) {
    Fail("psql's \\copy of " + table + " failed");
  }
  return run.seconds;
}

// --- Printing ----------------------------------------------------------------------------------

void Line(const std::string& what, double seconds) {
  std::printf("  %-62s %8.3f s\n", what.c_str(), seconds);
}
void Ratio(const std::string& what, double ratio, const char* aim) {
  std::printf("  %-62s %8.2fx   (aim %s)\n", what.c_str(), ratio, aim);
}

struct Options {
  long long rows = 200000;
  std::vector<long long> memory_rows = {200000, 1000000};
  long long changes = 10000;
  long long workers_rows = 400000;
  long long workers_changes = 40000;
  int repeat = 3;
  std::string backend = "all";
  bool odbc = true;
  std::vector<std::string> only;  // empty: every measurement
  std::string keep;               // a folder to work in and leave behind
  bool Runs(const char* part) const {
    return only.empty() || std::find(only.begin(), only.end(), part) != only.end();
  }
};

// --- The measurements --------------------------------------------------------------------------

void FullCopies(const Options& o, const fs::path& work) {
  std::printf(
      "\nFull copies of %lld rows (median of %d runs of the whole QORDbSync process, "
      "each replacing the rows of the one before)\n",
      o.rows, o.repeat);
  fs::path store_file = work / "erp.db";
  std::string store = CreateStore(store_file, {"tscfg220", "tssoc200"}, o.rows);
  Worker worker(work, store);
  for (const char* table : {"tscfg220", "tssoc200"}) {
    const qor::erp::TableDef& def = *qor::erp::FindTable(table);
    std::printf("\n %s (%zu columns)\n", table, def.fields.size());
    for (Backend backend : qor::testing::AllBackends()) {
      if (o.backend == "sqlite" && backend != Backend::kSqlite) continue;
      if (o.backend == "postgresql" && backend != Backend::kPostgres) continue;
      auto local = FreshLocal(backend);
      worker.Copy(*local, table, 1);  // the rows that the measured copies replace
      std::vector<double> runs, jobs;
      for (int r = 0; r < o.repeat; ++r) {
        runs.push_back(worker.Copy(*local, table, 1).seconds);
        jobs.push_back(worker.ReadTimings().last_job);
      }
      long long rows =
          local->Connect()->Query(std::string("SELECT COUNT(*) FROM ") + table)[0][0].ToInteger();
      if (rows != o.rows) Fail(std::string(table) + ": the copy left " + std::to_string(rows));
      double copy = Median(runs);
      std::string on = backend == Backend::kSqlite ? "SQLite" : "PostgreSQL";
      Line(on + ": QORDbSync full copy (native paths)", copy);
      Line(on + ":   of which the copy job itself", Median(jobs));
      if (o.odbc) {
        Line(on + ": QORDbSync full copy with QOR_LOAD_PATH=odbc",
             worker.Copy(*local, table, 1, "odbc").seconds);
      }
      if (backend == Backend::kSqlite) {
        fs::path csv = work / (std::string(table) + ".csv");
        ExportCsv(local->file(), table, csv);
        fs::path source = work / (std::string(table) + "_rows.db");
        fs::remove(source);
        {
          Sqlite src(source);
          src.Exec("ATTACH DATABASE '" + local->file().string() + "' AS done");
          src.Exec(std::string("CREATE TABLE main.") + table + " AS SELECT * FROM done." + table);
        }
        std::vector<double> imports, engines;
        for (int r = 0; r < o.repeat; ++r) {
          imports.push_back(CsvImport(csv, table, rows));
          engines.push_back(InEngineCopy(source, table, rows));
        }
        double import = Median(imports), engine = Median(engines);
        Line("SQLite: sqlite3 .import of a CSV of the same rows", import);
        Line("SQLite: in-engine INSERT ... SELECT of the same rows", engine);
        Ratio("SQLite: full copy / CSV import", copy / import, "<= 1.0");
        Ratio("SQLite: full copy / in-engine copy", copy / engine, "<= 2.5");
      } else {
        fs::path csv = work / (std::string(table) + ".csv");
        if (!fs::exists(csv)) {
          // The same rows as an SQLite copy writes them.
          auto rows_db = FreshLocal(Backend::kSqlite);
          worker.Copy(*rows_db, table, 1);
          ExportCsv(rows_db->file(), table, csv);
        }
        std::vector<double> copies;
        for (int r = 0; r < o.repeat; ++r) copies.push_back(PsqlCopy(csv, table, rows));
        double psql = Median(copies);
        Line("PostgreSQL: psql \\copy of the same CSV", psql);
        Ratio("PostgreSQL: full copy / psql \\copy", copy / psql, "<= 1.0");
      }
    }
  }
}

// The operations of the trail's changes to the orders, each with the order's final row.
struct Change {
  bool deleted = false;
  std::string key;
};

double RawChanges(const fs::path& store_file, const fs::path& before, const fs::path& after) {
  std::vector<Change> changes;
  {
    Sqlite store(store_file);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(store.get(),
                       "SELECT act, keyv FROM erp_audit WHERE tbl = 'tssoc200' ORDER BY seq", -1,
                       &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      Change c;
      c.deleted = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "D";
      auto keys = nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
      c.key = keys.at("orno").get<std::string>();
      changes.push_back(c);
    }
    sqlite3_finalize(s);
  }
  // The rows as the worker's copy left them, by key.
  std::map<std::string, std::vector<std::string>> rows;
  int width = 0;
  {
    Sqlite done(after);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(done.get(), "SELECT * FROM tssoc200", -1, &s, nullptr);
    width = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < width; ++i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        row.push_back(t ? reinterpret_cast<const char*>(t) : std::string("\x01NULL"));
      }
      rows[row[0]] = std::move(row);
    }
    sqlite3_finalize(s);
  }
  Sqlite db(before);
  std::string marks;
  for (int i = 0; i < width; ++i) marks += i ? ",?" : "?";
  // Column names as the table has them.
  std::vector<std::string> names;
  {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT * FROM tssoc200", -1, &s, nullptr);
    for (int i = 0; i < width; ++i) names.push_back(sqlite3_column_name(s, i));
    sqlite3_finalize(s);
  }
  std::string set_list;
  for (int i = 0; i < width; ++i) set_list += std::string(i ? ", " : "") + names[i] + " = ?";
  sqlite3_stmt *del = nullptr, *find = nullptr, *ins = nullptr, *upd = nullptr;
  sqlite3_prepare_v2(db.get(), "DELETE FROM tssoc200 WHERE orno = ?", -1, &del, nullptr);
  sqlite3_prepare_v2(db.get(), "SELECT * FROM tssoc200 WHERE orno = ?", -1, &find, nullptr);
  sqlite3_prepare_v2(db.get(), ("INSERT INTO tssoc200 VALUES (" + marks + ")").c_str(), -1, &ins,
                     nullptr);
  sqlite3_prepare_v2(db.get(), ("UPDATE tssoc200 SET " + set_list + " WHERE orno = ?").c_str(), -1,
                     &upd, nullptr);
  auto bind_row = [&](sqlite3_stmt* s, const std::vector<std::string>& row) {
    for (int i = 0; i < width; ++i) {
      if (row[i] == "\x01NULL") {
        sqlite3_bind_null(s, i + 1);
      } else {
        sqlite3_bind_text(s, i + 1, row[i].c_str(), -1, SQLITE_STATIC);
      }
    }
  };
  return qor::bench::Seconds([&] {
    db.Exec("BEGIN IMMEDIATE");
    for (const Change& c : changes) {
      if (c.deleted) {
        sqlite3_bind_text(del, 1, c.key.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(del);
        sqlite3_reset(del);
        continue;
      }
      auto row = rows.find(c.key);
      if (row == rows.end()) continue;  // deleted again later
      sqlite3_bind_text(find, 1, c.key.c_str(), -1, SQLITE_STATIC);
      bool found = sqlite3_step(find) == SQLITE_ROW;
      sqlite3_reset(find);
      sqlite3_stmt* s = found ? upd : ins;
      bind_row(s, row->second);
      if (found) sqlite3_bind_text(s, width + 1, c.key.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    db.Exec("COMMIT");
  });
}

void ChangedCopy(const Options& o, const fs::path& work) {
  std::printf("\nChanged-data copy of %lld changes to tssoc200 (%lld rows), SQLite\n", o.changes,
              o.rows);
  fs::path dir = work / "changes";
  fs::create_directories(dir);
  fs::path store_file = dir / "erp.db";
  std::string store = CreateStore(store_file, {"tssoc200"}, o.rows);
  Worker worker(dir, store);
  auto local = FreshLocal(Backend::kSqlite);
  worker.Copy(*local, "tssoc200", 1);
  {
    auto c = qor::erp::ConnectStore(store);
    qor::erp::ChangeOptions changes;
    changes.count = o.changes;
    changes.seed = 3;
    changes.table = "tssoc200";
    changes.today = DateTime::Now();
    qor::erp::ApplyRandomChanges(*c, changes);
  }
  // The database as the changes find it, for the same changes through the C API.
  fs::path before = dir / "before.db";
  fs::remove(before);
  Sqlite(local->file()).Exec("VACUUM INTO '" + before.string() + "'");
  fs::path odbc_copy = dir / "odbc.db";
  fs::remove(odbc_copy);
  Sqlite(local->file()).Exec("VACUUM INTO '" + odbc_copy.string() + "'");

  ProgramRun run = worker.Copy(*local, "tssoc200", 2);
  double job = worker.ReadTimings().last_job;
  double raw = RawChanges(store_file, before, local->file());
  Line("QORDbSync changed-data copy (native paths, whole process)", run.seconds);
  Line("  of which the copy job itself", job);
  if (o.odbc) {
    // The same changes again on the ODBC path, from the same state.
    fs::copy_file(odbc_copy, local->file(), fs::copy_options::overwrite_existing);
    fs::remove(fs::path(local->file().string() + "-wal"));
    fs::remove(fs::path(local->file().string() + "-shm"));
    Line("QORDbSync changed-data copy with QOR_LOAD_PATH=odbc",
         worker.Copy(*local, "tssoc200", 2, "odbc").seconds);
  }
  Line("the same finds, inserts, updates and deletes through the sqlite3 C API", raw);
  Ratio("speed of the changed-data copy's job / the C API's", raw / job, ">= 0.5");
  Ratio("speed of the whole QORDbSync process / the C API's", raw / run.seconds, ">= 0.5");
}

void PeakMemory(const Options& o, const fs::path& work) {
  std::printf("\nPeak memory of QORDbSync's full copy of tssoc200, SQLite\n");
  for (long long rows : o.memory_rows) {
    fs::path dir = work / ("memory" + std::to_string(rows));
    fs::create_directories(dir);
    std::string store = CreateStore(dir / "erp.db", {"tssoc200"}, rows);
    Worker worker(dir, store);
    auto local = FreshLocal(Backend::kSqlite);
    worker.Copy(*local, "tssoc200", 1);
    ProgramRun run = worker.Copy(*local, "tssoc200", 1);
    std::printf("  %9lld rows: peak %6.1f MB, %7.3f s\n", rows,
                worker.ReadTimings().last_peak_kib / 1024.0, run.seconds);
    if (o.keep.empty()) fs::remove_all(dir);
  }
  std::printf("  (aim: under 64 MB at 1,000,000 rows, flat in the table's size)\n");
}

void SeventeenWorkers(const Options& o, const fs::path& work) {
  std::printf(
      "\nSeventeen workers started at once on one SQLite local database (as one tick of the "
      "timer; ERP store of %lld rows in its largest table)\n",
      o.workers_rows);
  fs::path dir = work / "seventeen";
  fs::create_directories(dir);
  std::string store = CreateStore(dir / "erp.db", {}, o.workers_rows);
  Worker worker(dir, store);
  auto local = FreshLocal(Backend::kSqlite);
  std::vector<std::string> tables;
  {
    auto c = local->Connect();
    for (const qor::erp::TableDef& t : qor::erp::ErpCatalogue()) {
      tables.push_back(t.table);
      c->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES (?, 1, 0)", {t.table});
    }
  }
  auto tick = [&](const char* copies) {
    int before = worker.ReadTimings().lines;
    std::vector<ProgramRun> ends(tables.size());
    double all = qor::bench::Seconds([&] {
      std::vector<std::thread> threads;
      for (std::size_t i = 0; i < tables.size(); ++i) {
        threads.emplace_back([&, i] {
          ends[i] = qor::bench::RunProgram(Worker::Program(), {worker.Arguments(*local, tables[i])},
                                           worker.Environment("native"));
        });
      }
      for (std::thread& t : threads) t.join();
    });
    int completed = 0;
    double slowest = 0;
    for (const ProgramRun& e : ends) {
      completed += e.exit_status == 0 ? 1 : 0;
      slowest = std::max(slowest, e.seconds);
    }
    Worker::Timings t = worker.ReadTimings(before);
    std::printf(" %s\n", copies);
    std::printf("  %d of %zu workers completed; all done after %.2f s, the slowest worker %.2f s\n",
                completed, tables.size(), all, slowest);
    std::printf("  longest time any of them waited for a lock: %.3f s   (aim < 1 s)\n",
                t.longest_lock_wait);
  };
  tick("full copies");
  {
    auto c = qor::erp::ConnectStore(store);
    qor::erp::ChangeOptions changes;
    changes.count = o.workers_changes;
    changes.seed = 9;
    changes.today = DateTime::Now();
    qor::erp::ApplyRandomChanges(*c, changes);
    local->Connect()->Execute("UPDATE tstables SET syme = 2");
  }
  tick(("changed-data copies of " + std::to_string(o.workers_changes) + " changes").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "The worker's copies against sqlite3's CSV import, SQLite's in-engine copy and "
      "psql's \\copy, with peak memory and seventeen workers at once"};
  Options o;
  app.add_option("--rows", o.rows, "rows of each copied table")->check(CLI::Range(1, 10000000));
  app.add_option("--memory-rows", o.memory_rows, "table sizes of the peak memory runs");
  app.add_option("--changes", o.changes, "changes of the changed-data copy")
      ->check(CLI::Range(1, 1000000));
  app.add_option("--workers-rows", o.workers_rows,
                 "rows of the largest ERP table for the seventeen workers")
      ->check(CLI::Range(1000, 10000000));
  app.add_option("--workers-changes", o.workers_changes,
                 "changes to the ERP (any table) before the seventeen workers' changed-data copies")
      ->check(CLI::Range(1, 10000000));
  app.add_option("--repeat", o.repeat, "runs of each measurement; the median is shown")
      ->check(CLI::Range(1, 20));
  app.add_option("--backend", o.backend, "sqlite, postgresql or all")
      ->check(CLI::IsMember({"sqlite", "postgresql", "all"}));
  app.add_flag("!--no-odbc", o.odbc, "leave out the runs with QOR_LOAD_PATH=odbc");
  app.add_option("--only", o.only, "run only these measurements: full, changed, memory, workers")
      ->check(CLI::IsMember({"full", "changed", "memory", "workers"}));
  app.add_option("--keep", o.keep,
                 "work in this folder and leave its stores and worker logs behind");
  CLI11_PARSE(app, argc, argv);
  qor::testing::InitializeTestProcess();
  try {
    std::optional<qor::testing::TempDir> temporary;
    fs::path work = o.keep;
    if (o.keep.empty()) {
      temporary.emplace();
      work = temporary->path();
    } else {
      fs::create_directories(work);
    }
    if (o.Runs("full")) FullCopies(o, work);
    if (o.backend != "postgresql") {
      if (o.Runs("changed")) ChangedCopy(o, work);
      if (o.Runs("memory")) PeakMemory(o, work);
      if (o.Runs("workers")) SeventeenWorkers(o, work);
    }
  } catch (const qor::Error& e) {
    std::fprintf(stderr, "copy_bench failed: %s: %s\n", e.source().c_str(),
                 e.description().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "copy_bench failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
