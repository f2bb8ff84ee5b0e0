// erpsim: stands in for the ERP's users. It creates and fills an ERP store, changes it at
// random, and writes the directory entry that leads a bus component to it.
//
// The store's connection string carries no password: one on the command line would be
// readable by every local user. The password comes from QOR_ERP_PASSWORD.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>

#include "common/connection_string.h"
#include "common/error.h"
#include "common/text.h"
#include "directory/directory.h"
#include "erp/store/store.h"
#include "erpsim/sample_data.h"

namespace {

using qor::erp::kErpPasswordVariable;

// Refuses a connection string with a password, without repeating it.
std::string NoPassword(const std::string& value) {
  // Follows the CLI11 check convention: an empty result accepts the value, any other text rejects
  // it and becomes the message. The PWD check runs first and its message never quotes the value,
  // so a password given by mistake does not show up in the usage output.
  if (qor::ConnectionString::Parse(value).HasPassword()) {
    return std::string("the connection string must not carry PWD; put the password into ") +
           kErpPasswordVariable;
  }
  // A string of nothing but spaces counts as empty.
  if (qor::TrimSpace(value).empty()) return "the connection string is empty";
  return "";
}

// The only requirement is an '=' somewhere after normalizing. "nodn" fails; "cn=a, o=b" passes.
std::string IsDn(const std::string& value) {
  std::string dn = qor::directory::NormalizeDn(value);
  if (dn.find('=') == std::string::npos)
    return "\"" + value + "\" is no DN like \"cn=NAME, o=ORG\"";
  return "";
}

// The length check turns away any text that parses but is not exactly the ten characters of
// YYYY-MM-DD.
std::string IsDate(const std::string& value) {
  auto date = qor::DateTime::ParseIso(value);
  if (!date || value.size() != 10) return "\"" + value + "\" is no date YYYY-MM-DD";
  return "";
}

// A non-empty value has already passed IsDate, so dereferencing the parse result holds. Without
// --today the current date is used, with its time of day dropped.
qor::DateTime Today(const std::string& given) {
  if (!given.empty()) return *qor::DateTime::ParseIso(given);
  return qor::DateTime::Now().Date();
}

// Uses the steady clock, so changes to the wall clock during a run do not affect the measured
// time.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int RunCreate(const std::string& connect, long long rows, std::uint64_t seed,
              const std::string& today) {
  auto start = std::chrono::steady_clock::now();
  auto connection = qor::erp::ConnectStore(connect);
  if (connection->dialect() == qor::localdb::Dialect::kSqlite) {
    // Readers (the worker's copies) and writers (erpsim change) then do not block each other.
    connection->Execute("PRAGMA journal_mode=WAL");
  }
  // The fields are, in order, the largest table's row count, the seed and the centre day of the
  // calendars.
  qor::erp::SampleOptions options{rows, seed, Today(today)};
  auto written = qor::erp::CreateSampleStore(*connection, options);
  double seconds = SecondsSince(start);
  long long total = 0;
  // Each entry pairs a table with the rows written to it. Each one is printed, and the counts are
  // summed for the summary line.
  for (const auto& [table, count] : written) {
    std::printf("%-10s %10lld rows\n", table.c_str(), count);
    total += count;
  }
  // The rate is shown as 0 when the measured time is zero, which avoids a division by zero.
  std::printf("created the ERP store: %lld rows in %.1f s (%.0f rows/s)\n", total, seconds,
              seconds > 0 ? total / seconds : 0.0);
  return 0;
}

int RunChange(const std::string& connect, long long count, std::uint64_t seed,
              const std::string& table) {
  auto connection = qor::erp::ConnectStore(connect);
  // Changes always use the current date; --today exists only for create.
  qor::erp::ChangeOptions options{count, seed, table, qor::DateTime::Now().Date()};
  qor::erp::ChangeCounts counts = qor::erp::ApplyRandomChanges(*connection, options);
  // The seed is printed so that a run whose seed was drawn at random can be repeated with --seed.
  std::printf("seed %llu: %lld inserted, %lld updated, %lld deleted, %lld keys changed\n",
              static_cast<unsigned long long>(seed), counts.inserted, counts.updated,
              counts.deleted, counts.keys_changed);
  return 0;
}

int RunEmpty(const std::string& connect, const std::string& table) {
  // The option's check has already confirmed that FindTable finds the lowercased name, so def is
  // not null here. The message then names the table as spelled in its definition.
  const qor::erp::TableDef* def = qor::erp::FindTable(qor::ToLower(table));
  auto connection = qor::erp::ConnectStore(connect);
  // One statement: the store's triggers record each row's deletion in the audit trail, as
  // when the ERP's users delete them.
  long long deleted = connection->Execute("DELETE FROM " + def->table);
  std::printf("deleted %lld rows of %s\n", deleted, def->table.c_str());
  return 0;
}

int RunDirectory(const std::string& file, const std::string& bus, long long company,
                 const std::string& connect) {
  // The DN and the connection string are trimmed, and the company number is stored as its decimal
  // text.
  qor::directory::DirectoryEntry entry{
      qor::Trim(bus),
      {{qor::directory::kCompanyNumberAttribute, std::to_string(company)},
       {qor::directory::kErpConnectionAttribute, qor::Trim(connect)}}};
  // The help text says the entry is written or replaced. The test writes the same DN twice and
  // finds a single entry, holding the second company number.
  qor::directory::WriteDirectoryEntry(file, entry);
  std::printf("wrote the entry \"%s\" to %s\n", entry.dn.c_str(), file.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"erpsim: creates, fills and changes an ERP store, and writes its directory entry"};
  // Exactly one subcommand must be given; none, or an unknown one, is a parse error.
  app.require_subcommand(1);
  // On any parse error the full help is printed, so every failure shows the usage.
  app.failure_message(CLI::FailureMessage::help);
  const std::string connect_help =
      "ODBC connection string of the ERP store, without PWD (the password comes from " +
      std::string(kErpPasswordVariable) + ")";

  // All subcommands bind to these same variables, such as connect and seed. Only one subcommand is
  // parsed per run, so their values never mix.
  std::string connect;
  long long rows = 1000;
  std::uint64_t seed = 1;
  std::string today;
  CLI::App* create = app.add_subcommand(
      "create", "Create the store's tables, audit trail and triggers, and fill the tables");
  create->add_option("--connect", connect, connect_help)->required()->check(NoPassword);
  // Accepts values from 1 up to 100000000; 0 or text that is not a number fails.
  create->add_option("--rows", rows, "Rows of the largest table; the others in proportion")
      ->check(CLI::Range(1LL, 100000000LL));
  create->add_option("--seed", seed, "Seed of the sample data (the same seed gives the same data)");
  create
      ->add_option("--today", today, "The day the calendars centre on, YYYY-MM-DD (default: today)")
      ->check(IsDate);

  long long count = 0;
  std::string table;
  CLI::App* change = app.add_subcommand(
      "change", "Make random inserts, updates, key changes and deletes in the store");
  change->add_option("--connect", connect, connect_help)->required()->check(NoPassword);
  change->add_option("--count", count, "Number of changes")
      ->required()
      ->check(CLI::Range(1LL, 100000000LL));
  change->add_option("--seed", seed, "Seed of the changes (default: a random one, printed)");
  change->add_option("--table", table, "Change only this ERP table")
      ->check([](const std::string& name) -> std::string {
        return qor::erp::FindTable(name) ? "" : "no ERP table is named \"" + name + "\"";
      });

  // empty has its own variable, separate from change's table, for its required --table.
  std::string emptied;
  CLI::App* empty = app.add_subcommand(
      "empty", "Delete every row of one ERP table (the audit trail records the deletions)");
  empty->add_option("--connect", connect, connect_help)->required()->check(NoPassword);
  empty->add_option("--table", emptied, "The ERP table")
      ->required()
      ->check([](const std::string& name) -> std::string {
        return qor::erp::FindTable(qor::ToLower(name)) ? ""
                                                       : "no ERP table is named \"" + name + "\"";
      });

  std::string file, bus;
  long long company = 0;
  CLI::App* directory =
      app.add_subcommand("directory", "Write or replace the directory entry of a bus component");
  directory->add_option("--file", file, "The directory's LDIF file")->required();
  directory->add_option("--bus", bus, "The bus component, \"cn=NAME, o=ORG\"")
      ->required()
      ->check(IsDn);
  // Zero is accepted; negative numbers are rejected.
  directory->add_option("--company", company, "The ERP company number")
      ->required()
      ->check(CLI::NonNegativeNumber);
  directory->add_option("--connect", connect, connect_help)->required()->check(NoPassword);

  try {
    // For --help, app.exit prints the help and returns 0. For a real parse error it prints the
    // message and returns a nonzero status.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  try {
    if (*create) return RunCreate(connect, rows, seed, today);
    if (*change) {
      // A random seed is drawn only when --seed was not given at all, so an explicit --seed 1 is
      // kept.
      if (change->count("--seed") == 0) seed = std::random_device{}();
      return RunChange(connect, count, seed, table);
    }
    if (*empty) return RunEmpty(connect, emptied);
    if (*directory) return RunDirectory(file, bus, company, connect);
  } catch (const qor::Error& e) {
    std::fprintf(stderr, "erpsim: %s (%s)\n", e.description().c_str(), e.source().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "erpsim: %s\n", e.what());
    return 1;
  }
  return 0;
}
