// The calendar expansion (FillTable_tscalender's work) against writing the same output rows
// through the local database layer's bulk path alone, in the same run, with the fill's peak
// memory for two shapes of the same number of periods (many short calendars, few long ones).
//
// Run through scripts/bench.sh calendar (see README), which starts the PostgreSQL server.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/connection_string.h"
#include "common/error.h"
#include "localdb/bulk_inserter.h"
#include "localdb/connection.h"
#include "testing/test_env.h"
#include "worker/calendar/calendar_days.h"
#include "worker/calendar/calender.h"

// Declared for posix_spawn, which hands this process's environment, including the password set in
// FillInChild, to the child.
extern char** environ;

namespace {

using qor::DateTime;
using qor::Variant;
using qor::localdb::Connection;
using qor::worker::calendar::CalendarDays;
using qor::worker::calendar::CalendarPeriod;
using qor::worker::calendar::DayPeriod;

// The child reads the password from this variable, so it never appears on the command line.
constexpr const char* kPasswordVariable = "QOR_DB_PASSWORD";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Offsetting by 100000 gives codes of equal width for up to 900,000 calendars: calendar 7 gives
// "C100007".
std::string Code(int calendar) { return "C" + std::to_string(100000 + calendar); }

// A working calendar: weekdays 08:00-12:00 and 13:00-17:00; on Wednesdays a lunch duty of
// another availability type that joins the two; every fourth week a period over three days.
std::vector<CalendarPeriod> Periods(int calendar, int days) {
  std::vector<CalendarPeriod> out;
  // Starting on a Monday makes d % 7 the weekday, with 0 for Monday and 5 and 6 for the weekend.
  DateTime first = DateTime::FromCivil(2026, 1, 5);  // a Monday
  std::string ccal = Code(calendar);
  for (int d = 0; d < days; ++d) {
    DateTime day = first.AddDays(d);
    int weekday = d % 7;
    if (weekday >= 5) continue;
    // On the Monday of weeks 3, 7, 11 and so on, one TRIP runs from 07:00 Monday to 19:00
    // Wednesday. It replaces that Monday's work, while Tuesday and Wednesday still get their own
    // periods. Times are hhmm numbers.
    if (weekday == 0 && (d / 7) % 4 == 3) {
      out.push_back({ccal, "TRIP", day, 700, day.AddDays(2), 1900});
      continue;
    }
    out.push_back({ccal, "WORK", day, 800, day, 1200});
    // On Wednesdays the duty fills 12:00 to 13:00, so a normal week has 11 periods: two each
    // weekday and one more.
    if (weekday == 2) out.push_back({ccal, "DUTY", day, 1200, day, 1300});
    out.push_back({ccal, "WORK", day, 1300, day, 1700});
  }
  return out;
}

void Fill(Connection& c, int calendars, int days) {
  qor::localdb::Transaction t(c);
  // Employee rows link each employee to a calendar code, and the period rows fill those calendars.
  auto employees = qor::localdb::MakeBulkInserter(c, "tsmdm140", {"emno", "ccal"});
  auto periods = qor::localdb::MakeBulkInserter(c, "tcccp030",
                                                {"ccal", "ract", "stdt", "sttm", "endt", "entm"});
  for (int k = 0; k < calendars; ++k) {
    std::vector<Variant> employee = {"E" + std::to_string(k), Code(k)};
    employees->Add(employee);
    for (const CalendarPeriod& p : Periods(k, days)) {
      std::vector<Variant> row = {p.ccal, p.ract, p.stdt, p.sttm, p.endt, p.entm};
      periods->Add(row);
    }
  }
  // Both inserters are flushed before the commit so that no buffered rows are lost.
  employees->Flush();
  periods->Flush();
  t.Commit();
}

// The rows FillTable_tscalender writes, worked out in memory.
std::vector<std::vector<Variant>> ExpectedRows(int calendars, int days) {
  std::vector<std::vector<Variant>> rows;
  for (int k = 0; k < calendars; ++k) {
    // A fresh expansion for each calendar keeps one calendar's periods apart from another's.
    CalendarDays expansion;
    for (const CalendarPeriod& p : Periods(k, days)) expansion.AddPeriod(p);
    expansion.InsertInDataBase([&](const DayPeriod& p) {
      rows.push_back({Code(k), p.sttm, p.entm});
    });
  }
  return rows;
}

// The process's peak resident memory. VmHWM counts this program's own pages only; the
// rusage figure would also count what the parent held before the exec.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind with position 0 tests for the prefix. strtol skips the spaces after the six-character
    // tag and reads the kilobytes. The function returns 0 if the line is missing.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The child: connects and runs the fill once; prints its seconds, rows and peak memory.
int RunFill(const std::string& connection_string) {
  Connection c;
  c.Open(qor::WithPasswordFromEnvironment(connection_string, kPasswordVariable));
  // The clock starts after the connection is open, so only the fill itself is timed.
  auto start = std::chrono::steady_clock::now();
  long long rows =
      qor::worker::calendar::clsCalender(c).Startprocess(qor::localdb::AccessPathFromEnvironment());
  // The single line that FillInChild reads with sscanf, in this order.
  std::printf("%.6f %lld %ld\n", Seconds(start), rows, PeakKilobytes());
  return 0;
}

struct ChildResult {
  double seconds = 0;
  long long rows = 0;
  long peak_kb = 0;
};

// Runs the fill in a process of its own, so that its peak memory is its own.
ChildResult FillInChild(const char* self, const qor::testing::TestDatabase& db) {
  qor::ConnectionString cs = qor::ConnectionString::Parse(db.connection_string());
  // setenv changes this process's environment, which posix_spawn then passes on to the child. The
  // connection string itself no longer carries PWD.
  if (auto password = cs.Get("PWD")) setenv(kPasswordVariable, password->c_str(), 1);
  cs.Remove("PWD");
  std::string connection = cs.ToString();
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe, and the child does not keep the read end.
  posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
  std::string fill_flag = "--fill";
  // The --fill option makes the child's main run RunFill on this connection string instead of
  // measuring.
  char* args[] = {const_cast<char*>(self), fill_flag.data(), connection.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start the fill");
  // The parent closes its write end so that read returns 0 once the child exits.
  close(pipe_fd[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_fd[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(pipe_fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A failure reports whatever the child printed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the fill failed: " + out);
  }
  ChildResult r;
  // A field that cannot be parsed stays 0, and the row check in Measure then fails.
  std::sscanf(out.c_str(), "%lf %lld %ld", &r.seconds, &r.rows, &r.peak_kb);
  return r;
}

// --repeat is at least 1, so the vector is never empty; an even count gives the upper middle
// value.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Measure(const char* self, qor::testing::Backend backend, int calendars, int days, int repeat) {
  using qor::testing::TestDatabase;
  // Computed in memory once and used both as the baseline's rows and as the fill's expected count.
  std::vector<std::vector<Variant>> expected = ExpectedRows(calendars, days);
  // The baseline: the same rows through the bulk path, one transaction, nothing else.
  std::vector<double> baseline;
  for (int run = 0; run < repeat; ++run) {
    TestDatabase db(backend);
    auto c = db.Connect();
    auto start = std::chrono::steady_clock::now();
    qor::localdb::Transaction t(*c);
    auto inserter = qor::localdb::MakeBulkInserter(*c, "tscalender", {"ccal", "sttm", "entm"});
    for (const auto& row : expected) inserter->Add(row);
    inserter->Flush();
    t.Commit();
    baseline.push_back(Seconds(start));
  }
  // The fill runs repeatedly against this one database, filled once with employees and periods.
  TestDatabase db(backend);
  {
    auto c = db.Connect();
    Fill(*c, calendars, days);
  }
  // Periods depends only on the day, not on the calendar, so calendar 0's count holds for every
  // calendar.
  long long periods = calendars * static_cast<long long>(Periods(0, days).size());
  std::vector<double> fill_seconds;
  long peak_kb = 0;
  for (int run = 0; run < repeat; ++run) {
    ChildResult fill = FillInChild(self, db);
    // A fill that writes a different number of rows than the in-memory expansion stops the run.
    if (fill.rows != static_cast<long long>(expected.size())) {
      throw std::runtime_error("the fill wrote " + std::to_string(fill.rows) + " rows, expected " +
                               std::to_string(expected.size()));
    }
    fill_seconds.push_back(fill.seconds);
    // Keeps the highest peak of all runs rather than a median.
    peak_kb = std::max(peak_kb, fill.peak_kb);
  }
  double bulk = Median(baseline), fill = Median(fill_seconds);
  std::printf("  %-10s %4d calendars x %4d days: %8lld periods -> %8zu rows\n",
              qor::testing::BackendName(backend), calendars, days, periods, expected.size());
  std::printf(
      "    bulk path alone %7.2f s   fill %7.2f s   ratio fill / bulk path %.2f   "
      "fill peak memory %.1f MB\n",
      bulk, fill, fill / bulk, peak_kb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Calendar expansion benchmark"};
  std::string fill_connection;
  int calendars = 500;
  int days = 730;
  int repeat = 3;
  std::string only = "all";
  // Not meant for users; FillInChild passes it to start the child.
  app.add_option("--fill", fill_connection, "(internal) run the fill on this connection");
  app.add_option("--calendars", calendars, "employee calendars")->check(CLI::Range(1, 100000));
  app.add_option("--days", days, "days of periods per calendar")->check(CLI::Range(7, 40000));
  app.add_option("--repeat", repeat, "runs of each; the median is shown")->check(CLI::Range(1, 20));
  app.add_option("--backend", only, "sqlite, postgresql or all")
      ->check(CLI::IsMember({"sqlite", "postgresql", "all"}));
  CLI11_PARSE(app, argc, argv);
  try {
    qor::testing::InitializeTestProcess();
    // In the child, nothing else runs; its exit code comes from RunFill.
    if (!fill_connection.empty()) return RunFill(fill_connection);
    std::printf(
        "FillTable_tscalender against the bulk path writing the same rows (one transaction "
        "each, median of --repeat runs);\nthe second shape has as many periods in fewer, longer "
        "calendars: memory "
        "stays per window.\n");
    for (auto backend : qor::testing::AllBackends()) {
      if (only == "sqlite" && backend != qor::testing::Backend::kSqlite) continue;
      if (only == "postgresql" && backend != qor::testing::Backend::kPostgres) continue;
      // This path names this program's own executable on Linux, which the child is started from.
      Measure("/proc/self/exe", backend, calendars, days, repeat);
      // A quarter of the calendars with four times the days gives about as many periods: 500 × 730
      // becomes 125 × 2920.
      Measure("/proc/self/exe", backend, std::max(1, calendars / 4), days * 4, repeat);
    }
  } catch (const qor::Error& e) {
    std::fprintf(stderr, "bench failed: %s: %s\n", e.source().c_str(), e.description().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
