// Test support: one copy job at a time against a scripted ERP (fake_components.h) and a real
// local database of either backend.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "testing/fake_components.h"
#include "testing/recording_events.h"
#include "testing/test_env.h"
#include "worker/data_copy.h"

namespace qor::worker {

class CopyJobTest : public ::testing::TestWithParam<qor::testing::Backend> {
 protected:
  CopyJobTest() : db_(GetParam()), c_(db_.Connect()) {
    std::filesystem::create_directories(logs());
  }
  std::filesystem::path logs() const { return tmp_.path() / "logs"; }

  // Runs a job for `table` (as the worker was started) with `method` set in its tstables row
  // and lutm_ as its last update; returns the job's events.
  std::vector<std::string> Run(const std::string& table, int method) {
    std::string row = SettingsRowName(table);
    c_->Execute("DELETE FROM tstables WHERE tablename = ?", {row});
    c_->Execute("INSERT INTO tstables (tablename, syme, in_use, lutm) VALUES (?, ?, 0, ?)",
                {row, method, lutm_});
    RecordingEvents events;
    clsDataCopy job(events, StandardDispatchTable(), erp_.get());
    job.StartDataCopy({.connection_string = db_.connection_string(),
                       .database = "",
                       .table = table,
                       .log_directory = logs().string(),
                       .bus_component = "cn=erp1, o=acme"});
    return events.Brief();
  }

  Variant Lutm(const std::string& table) {
    return c_->Query("SELECT lutm FROM tstables WHERE tablename = ?", {table})[0][0];
  }
  std::vector<std::vector<Variant>> Rows(const std::string& sql) { return c_->Query(sql); }
  std::string Log(const std::string& table) {
    return qor::testing::ReadFile(logs() / (table + ".log"));
  }
  // The table log without its date-time lines ("<date>" in their place).
  static std::string WithoutDates(const std::string& log) {
    static const std::regex kDateTimeLine(R"("Date-Time :\d\d/\d\d/\d\d : \d\d:\d\d:\d\d"\r\n)");
    return std::regex_replace(log, kDateTimeLine, "<date>");
  }

  qor::testing::TempDir tmp_;
  // A log that the job cannot write goes to the temporary directory: this test's own.
  qor::testing::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  qor::testing::TestDatabase db_;
  std::unique_ptr<localdb::Connection> c_;
  std::unique_ptr<erp::FakeComponentFactory> erp_ = std::make_unique<erp::FakeComponentFactory>();
  Variant lutm_ = Variant(DateTime::FromCivil(2026, 1, 2, 3, 4, 5));
};

}  // namespace qor::worker
