// The copy of the calendar periods, calendar by calendar, against a scripted ERP and the real
// local databases; and the derived availability tables rebuilt after it.
#include "worker/tables/calendar_copy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/copy_job_fixture.h"
#include "worker/tables/table_descriptor.h"

namespace qor::worker {
namespace {

using erp::ChangeKind;
using erp::FakeChange;
using erp::FakeRow;
using erp::Value;

constexpr const char* kManager = "Calendars.CalendarManager";
const std::string kZ9(9, 'Z');

DateTime Day(int y, int m, int d) { return DateTime::FromCivil(y, m, d); }

// A period as the ERP's elements and current objects give it: dates as date-times at midnight,
// times as HHMM whole numbers.
FakeRow Period(const std::string& ccal, const std::string& ract, DateTime stdt, int sttm,
               DateTime endt, int entm) {
  return {{"getCalendar", ccal},           {"getavailabilityType", ract},
          {"getStartDate", Variant(stdt)}, {"getStartTime", sttm},
          {"getEndDate", Variant(endt)},   {"getEndTime", entm},
          {"getCumulativeTime", 1.5},      {"getCumulativeCapacity", Value()}};
}

class CalendarCopyTest : public CopyJobTest {
 protected:
  void Employees(std::vector<std::string> codes) {
    for (const std::string& code : codes) {
      c_->Execute("INSERT INTO tsmdm140 (emno, ccal) VALUES (?, ?)",
                  {"E" + std::to_string(++employees_), code});
    }
  }
  // A period in the local table, from 08:00 to 12:00 of one day.
  void LocalPeriod(const std::string& ccal, const std::string& ract, DateTime day, int sttm) {
    c_->Execute(
        "INSERT INTO tcccp030 (ccal, ract, stdt, sttm, endt, entm) VALUES (?, ?, ?, ?, ?, 1200)",
        {ccal, ract, day, sttm, day});
  }
  static std::string Text(const Variant& v) {
    if (v.IsNull()) return "-";
    return v.AsDateTime() ? v.AsDateTime()->ToIso() : v.ToText();
  }
  // The manager lists, per calendar code (its first argument), these calendars' periods; a
  // code without an entry lists nothing (Null).
  void Lists(std::map<std::string, std::vector<FakeRow>> calendars) {
    erp_->Script(kManager).OnListCall(
        "listActualCalendar",
        [calendars](std::span<const Value> args) -> std::optional<std::vector<FakeRow>> {
          auto found = calendars.find(args[0].variant().ToText());
          if (found == calendars.end()) return std::nullopt;
          return found->second;
        });
  }
  // "ccal ract stdt sttm entm ustm uftm ahrs" per local row, in key order.
  std::vector<std::string> Periods() {
    std::vector<std::string> out;
    for (const auto& r : Rows("SELECT ccal, ract, stdt, sttm, entm, ustm, uftm, ahrs FROM tcccp030 "
                              "ORDER BY ccal, ract, stdt, sttm")) {
      std::string line;
      for (const Variant& v : r) line += (line.empty() ? "" : " ") + Text(v);
      out.push_back(line);
    }
    return out;
  }

  int employees_ = 0;
};

TEST_P(CalendarCopyTest, DateTextsOfBothCopies) {
  struct Case {
    DateTime today;
    const char* full_from;
    const char* full_to;
    const char* changed_from;
    const char* changed_to;
  } cases[] = {
      {DateTime::FromCivil(2001, 3, 5, 10, 30), "2001-1-4", "2038-3-5", "2001-01-04", "2038-03-05"},
      // 29 February 2038 does not exist; the text is sent as built.
      {DateTime::FromCivil(2028, 2, 29, 23, 59), "2027-12-31", "2038-2-29", "2027-12-31",
       "2038-02-29"},
      {DateTime::FromCivil(2026, 12, 12), "2026-10-13", "2038-12-12", "2026-10-13", "2038-12-12"},
  };
  Employees({"C1"});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.today.ToIso());
    // C1 is in the local table (the full copy of the case before emptied it).
    c_->Execute("DELETE FROM tcccp030 WHERE 1=1");
    LocalPeriod("C1", "A", Day(2001, 1, 1), 800);
    qor::testing::ScopedClock clock(k.today);
    erp_ = std::make_unique<erp::FakeComponentFactory>();
    Lists({{"C1", {}}});
    EXPECT_EQ(Run("tcccp030", 2)[1], "complete tcccp030 0,0,0");
    ASSERT_EQ(erp_->audit_requests().size(), 1u);
    const auto& p = erp_->audit_requests()[0].parameters;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[2].field, "stdt");
    EXPECT_EQ(p[2].from, Value(k.changed_from));
    EXPECT_EQ(p[2].to, Value(k.changed_to));

    c_->Execute("DELETE FROM tcccp030 WHERE ccal = 'C2'");
    Employees({"C2"});  // a calendar new to the table is listed with the two-digit dates
    EXPECT_EQ(Run("tcccp030", 2)[1], "complete tcccp030 0,0,0");
    auto changed_list = erp_->CallsTo(kManager, "listActualCalendar");
    ASSERT_EQ(changed_list.size(), 1u);
    EXPECT_EQ(changed_list[0][4], Value(k.changed_from));
    EXPECT_EQ(changed_list[0][5], Value(k.changed_to));
    c_->Execute("DELETE FROM tsmdm140 WHERE ccal = 'C2'");

    erp_ = std::make_unique<erp::FakeComponentFactory>();
    Lists({{"C1", {}}});
    EXPECT_EQ(Run("tcccp030", 1)[1], "complete tcccp030 0,0,0");
    auto full_list = erp_->CallsTo(kManager, "listActualCalendar");
    ASSERT_EQ(full_list.size(), 1u);
    EXPECT_EQ(full_list[0][4], Value(k.full_from));
    EXPECT_EQ(full_list[0][5], Value(k.full_to));
    auto texts = tables::CalendarDateTexts(k.today, false);
    EXPECT_EQ(texts.first, k.full_from);
    EXPECT_EQ(texts.second, k.full_to);
  }
}

TEST_P(CalendarCopyTest, WithoutEmployeeCalendarsNothingIsTouched) {
  Employees({"", ""});
  LocalPeriod("OLD", "A", Day(2026, 1, 5), 800);
  // Derived rows that a rebuild would replace, and a log of an earlier job.
  c_->Execute("INSERT INTO tscalender (ccal, sttm, entm) VALUES ('OLD', ?, ?)",
              {Day(2020, 1, 1), Day(2020, 1, 2)});
  c_->Execute("INSERT INTO tscalenderavail (ccal, ract, sttm, entm) VALUES ('OLD', 'X', ?, ?)",
              {Day(2020, 1, 1), Day(2020, 1, 2)});
  const std::string earlier_log = "\"an earlier job\"\r\n";
  qor::testing::WriteFile(logs() / "tcccp030.log", earlier_log);
  auto derived = [&] {
    return std::make_pair(Rows("SELECT ccal, sttm, entm FROM tscalender"),
                          Rows("SELECT ccal, ract, sttm, entm FROM tscalenderavail"));
  };
  const auto derived_before = derived();
  Lists({{"OLD", {Period("OLD", "A", Day(2026, 1, 6), 800, Day(2026, 1, 6), 900)}}});
  // Full copy: no statement touches the table, lutm and the log stay, the manager is not closed,
  // and the derived tables are not rebuilt, since the copy stopped before it began.
  EXPECT_EQ(Run("tcccp030", 1),
            (std::vector<std::string>{"started tcccp030", "complete tcccp030 0,0,0"}));
  EXPECT_EQ(Rows("SELECT ccal FROM tcccp030").size(), 1u);
  EXPECT_EQ(Lutm("tcccp030"), lutm_);
  EXPECT_EQ(erp_->CallsTo(kManager, "listActualCalendar").size(), 0u);
  EXPECT_EQ(erp_->CallsTo(kManager, "Close").size(), 0u);
  EXPECT_EQ(Log("tcccp030"), earlier_log);
  EXPECT_EQ(derived(), derived_before);
  // Changed-data copy: lutm is stamped, 0 records are logged, and the derived tables are
  // rebuilt as after every completed copy.
  std::filesystem::remove(logs() / "tcccp030.log");
  EXPECT_EQ(Run("tcccp030", 2)[1], "complete tcccp030 0,0,0");
  EXPECT_NE(Lutm("tcccp030"), lutm_);
  EXPECT_EQ(WithoutDates(Log("tcccp030")),
            "<date>\"Table : tcccp030 - 0 records Inserted\"\r\n"
            "<date>\"Table : tscalender - 0 records Inserted\"\r\n"
            "<date>\"Table : tscalenderavail - 1 records Inserted\"\r\n");
  EXPECT_EQ(Rows("SELECT ccal FROM tcccp030").size(), 1u);
  EXPECT_EQ(Rows("SELECT ccal FROM tscalenderavail WHERE ract = 'A'").size(), 1u)
      << "tscalenderavail holds the one local period now";
  EXPECT_EQ(Rows("SELECT ccal FROM tscalenderavail WHERE ract = 'X'").size(), 0u);
}

TEST_P(CalendarCopyTest, FullCopyListsEachEmployeeCalendar) {
  Employees({"C1", "C2", "C3", "C1", "", "C4"});
  LocalPeriod("OLD", "A", Day(2026, 1, 5), 800);
  c_->Execute("INSERT INTO tscalender (ccal, sttm, entm) VALUES ('C4', ?, ?)",
              {Day(2020, 1, 1), Day(2020, 1, 2)});
  // C2 lists nothing, C3 an empty list, C4 is unknown to the ERP.
  Lists({{"C1",
          {Period("C1", "WORK", Day(2026, 3, 2), 800, Day(2026, 3, 2), 1700),
           Period("C1", "WORK", Day(2026, 3, 3), 800, Day(2026, 3, 3), 2400),
           Period("C1", "TRIP", Day(2026, 3, 4), 930, Day(2026, 3, 5), 1000)}},
         {"C3", {}}});
  DateTime now = DateTime::FromCivil(2026, 3, 1, 7, 0, 0);
  qor::testing::ScopedClock clock(now);
  EXPECT_EQ(Run("tcccp030", 1),
            (std::vector<std::string>{"started tcccp030", "complete tcccp030 3,0,0"}));
  EXPECT_EQ(Periods(),
            (std::vector<std::string>{
                "C1 TRIP 2026-03-04 00:00:00 930 1000 2026-03-04 09:30:00 2026-03-05 10:00:00 0 "
                "Hours 30 Minutes",
                "C1 WORK 2026-03-02 00:00:00 800 1700 2026-03-02 08:00:00 2026-03-02 17:00:00 9 "
                "Hours 0 Minutes",
                "C1 WORK 2026-03-03 00:00:00 800 2400 2026-03-03 08:00:00 2026-03-04 00:00:00 16 "
                "Hours 0 Minutes",
            }))
      << "the old rows are gone";
  EXPECT_EQ(Lutm("tcccp030"), Variant(now));
  // One list call per calendar: its code twice, the ranges, the dates, 0 and 2400.
  auto calls = erp_->CallsTo(kManager, "listActualCalendar");
  ASSERT_EQ(calls.size(), 4u);
  std::vector<std::string> listed;
  for (const auto& args : calls) {
    ASSERT_EQ(args.size(), 8u);
    listed.push_back(args[0].variant().ToText());
    EXPECT_EQ(args[1], args[0]);
    EXPECT_EQ(args[2], Value(""));
    EXPECT_EQ(args[3], Value(kZ9));
    EXPECT_EQ(args[4], Value("2025-12-31"));
    EXPECT_EQ(args[5], Value("2038-3-1"));
    EXPECT_EQ(DebugString(args[6]), DebugString(Value(0)));
    EXPECT_EQ(DebugString(args[7]), DebugString(Value(2400)));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"C1", "C2", "C3", "C4"}));
  EXPECT_EQ(erp_->CallsTo(kManager, "Close").size(), 1u);
  // The derived tables follow, in the same job: C1's days merged, C4's old rows gone.
  EXPECT_EQ(Rows("SELECT ccal FROM tscalender WHERE ccal = 'C4'").size(), 0u);
  EXPECT_EQ(Rows("SELECT ccal FROM tscalender").size(), 4u);
  EXPECT_EQ(Rows("SELECT ccal FROM tscalenderavail").size(), 4u);
  EXPECT_EQ(WithoutDates(Log("tcccp030")),
            "<date>\"Table : tcccp030 - 3 records Inserted\"\r\n"
            "<date>\"Table : tscalender - 4 records Inserted\"\r\n"
            "<date>\"Table : tscalenderavail - 4 records Inserted\"\r\n");

  // Every calendar listing nothing: the table is emptied, lutm stamped, 0 records logged.
  erp_ = std::make_unique<erp::FakeComponentFactory>();
  Lists({});
  clock.Advance(60);
  EXPECT_EQ(Run("tcccp030", 1)[1], "complete tcccp030 0,0,0");
  EXPECT_EQ(Rows("SELECT ccal FROM tcccp030").size(), 0u);
  EXPECT_EQ(Lutm("tcccp030"), Variant(now.AddSeconds(60)));
}

TEST_P(CalendarCopyTest, ChangedCopyReadsExistingCalendarsAndListsNewOnes) {
  Employees({"C1", "C2", "C3"});
  // C1 and C3 are in the local table; C2 is new to it.
  for (const char* code : {"C1", "C3"}) LocalPeriod(code, "WORK", Day(2026, 3, 2), 800);
  Lists({{"C2",
          {Period("C2", "WORK", Day(2026, 3, 2), 800, Day(2026, 3, 2), 1700),
           Period("C2", "STBY", Day(2026, 3, 2), 1800, Day(2026, 3, 2), 2400)}}});
  erp_->Script(kManager).OnChanges([](const erp::AuditRequest& request) {
    // The first parameter names the calendar that this initialize reads.
    std::string code = request.parameters.at(0).from.variant().ToText();
    if (code == "C1") {
      return std::vector<FakeChange>{
          {ChangeKind::kUpdated, Period("C1", "WORK", Day(2026, 3, 2), 800, Day(2026, 3, 2), 1300)},
          {ChangeKind::kInserted,
           Period("C1", "WORK", Day(2026, 3, 3), 800, Day(2026, 3, 3), 900)}};
    }
    return std::vector<FakeChange>{
        {ChangeKind::kDeleted, Period("C3", "WORK", Day(2026, 3, 2), 800, Day(2026, 3, 2), 1200)}};
  });
  EXPECT_EQ(Run("tcccp030", 2)[1], "complete tcccp030 3,1,1")
      << "C2's two rows and C1's new period inserted, C1's period updated, C3's deleted";
  std::vector<std::string> periods = Periods();
  ASSERT_EQ(periods.size(), 4u);
  EXPECT_EQ(periods[0].substr(0, 60),
            "C1 WORK 2026-03-02 00:00:00 800 1300 2026-03-02 08:00:00 202");
  // C2 was listed, not read from the trail: only C1 and C3 initialized the reader, each time
  // with the same four parameter objects, the first naming the calendar.
  EXPECT_EQ(erp_->CallsTo(kManager, "listActualCalendar").size(), 1u);
  const auto& requests = erp_->audit_requests();
  ASSERT_EQ(requests.size(), 2u);
  std::vector<std::string> read;
  for (const auto& r : requests) {
    ASSERT_EQ(r.parameters.size(), 4u);
    read.push_back(r.parameters[0].from.variant().ToText());
    EXPECT_EQ(r.parameters[0].to, r.parameters[0].from);
    EXPECT_EQ(r.parameters[0].field, "ccal");
    EXPECT_EQ(r.parameters[1].field, "ract");
    EXPECT_EQ(r.parameters[1].from, Value(""));
    EXPECT_EQ(r.parameters[1].to, Value(kZ9));
    EXPECT_EQ(r.parameters[2].field, "stdt");
    EXPECT_EQ(r.parameters[3].field, "sttm");
    EXPECT_EQ(r.parameters[3].from, Value("0000"));
    EXPECT_EQ(r.parameters[3].to, Value("2400"));
    EXPECT_EQ(r.output_fields, (std::vector<std::string>{"ccal", "ract", "stdt", "sttm", "endt",
                                                         "entm", "cutm", "ccap"}));
  }
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{"C1", "C3"}));
}

TEST_P(CalendarCopyTest, FailedCopiesKeepTheOldRowsAndTheirTexts) {
  Employees({"C'1"});
  LocalPeriod("OLD", "A", Day(2026, 1, 5), 800);
  Lists({{"C'1",
          {Period("C'1", "W", Day(2026, 3, 2), 800, Day(2026, 3, 2), 900),
           Period("C'1", "W", Day(2026, 3, 3), 800, Day(2026, 3, 3), 900)}}});
  erp_->Script(kManager).FailAtNextElement(2);
  EXPECT_EQ(Run("tcccp030", 1),
            (std::vector<std::string>{"started tcccp030", "error tcccp030 -1"}));
  EXPECT_EQ(Periods().size(), 1u);
  EXPECT_EQ(Lutm("tcccp030"), lutm_);
  std::string log = Log("tcccp030");
  EXPECT_NE(log.find("\"Copy Calenders\",\" Copy of Calenders from Tarvik to Local DB failed\""),
            std::string::npos)
      << log;

  // The same calendar by changes, keys with an apostrophe: inserted, then deleted.
  erp_ = std::make_unique<erp::FakeComponentFactory>();
  LocalPeriod("C'1", "W", Day(2026, 3, 1), 700);
  FakeRow period = Period("C'1", "W", Day(2026, 3, 2), 800, Day(2026, 3, 2), 900);
  erp_->Script(kManager).SetChanges({{ChangeKind::kInserted, period}});
  EXPECT_EQ(Run("tcccp030", 2)[1], "complete tcccp030 1,0,0");
  erp_->Script(kManager).SetChanges({{ChangeKind::kDeleted, period}});
  EXPECT_EQ(Run("tcccp030", 2)[1], "complete tcccp030 0,0,1");
  EXPECT_EQ(Periods().size(), 2u);
  // A reader that fails: nothing of the copy stays, the texts are the calendars'.
  erp_->Script(kManager)
      .SetChanges({{ChangeKind::kInserted, period}, {ChangeKind::kInserted, period}})
      .FailReaderAfter(1);
  std::filesystem::remove(logs() / "tcccp030.log");
  EXPECT_EQ(Run("tcccp030", 2)[1], "error tcccp030 -1");
  EXPECT_EQ(Periods().size(), 2u);
  EXPECT_EQ(Lutm("tcccp030"), lutm_);
  EXPECT_NE(Log("tcccp030").find("\"Copy Calenders - Only Changed\""), std::string::npos);
}

// A period without an end date cannot be expanded: the copy stands, the fill fails with its own
// texts and leaves the derived tables as they were.
TEST_P(CalendarCopyTest, AFailedFillIsReportedAndRolledBack) {
  Employees({"C1"});
  c_->Execute("INSERT INTO tscalender (ccal, sttm, entm) VALUES ('C1', ?, ?)",
              {Day(2020, 1, 1), Day(2020, 1, 2)});
  FakeRow open_ended = Period("C1", "W", Day(2026, 3, 2), 800, Day(2026, 3, 2), 900);
  open_ended[4].second = Value();
  Lists({{"C1", {open_ended}}});
  EXPECT_EQ(Run("tcccp030", 1),
            (std::vector<std::string>{"started tcccp030", "error tcccp030 -1"}));
  EXPECT_EQ(Rows("SELECT ccal FROM tcccp030").size(), 1u) << "the copy itself completed";
  EXPECT_EQ(Rows("SELECT ccal FROM tscalender").size(), 1u) << "the old rows stay";
  std::string log = Log("tcccp030");
  EXPECT_NE(log.find("\"Table : tcccp030 - 1 records Inserted\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"FillTable_tscalender\",\" Filling tscalender table failed\""),
            std::string::npos)
      << log;
}

TEST(CalendarColumnsTest, StartEndAndDuration) {
  struct Case {
    DateTime stdt;
    Variant sttm;
    Variant endt;
    Variant entm;
    const char* start;
    const char* end;
    const char* duration;
  } cases[] = {
      {Day(2026, 3, 2), 800, Day(2026, 3, 2), 1730, "2026-03-02 08:00:00", "2026-03-02 17:30:00",
       "9 Hours 30 Minutes"},
      {Day(2026, 3, 2), 800, Day(2026, 3, 2), 2400, "2026-03-02 08:00:00", "2026-03-03 00:00:00",
       "16 Hours 0 Minutes"},
      // A day or more keeps only its time of day.
      {Day(2026, 3, 2), 800, Day(2026, 3, 3), 1000, "2026-03-02 08:00:00", "2026-03-03 10:00:00",
       "2 Hours 0 Minutes"},
      {Day(2026, 3, 2), 0, Day(2026, 3, 2), 2400, "2026-03-02 00:00:00", "2026-03-03 00:00:00",
       "0 Hours 0 Minutes"},
      {Day(2026, 3, 2), 1200, Day(2026, 3, 2), 800, "2026-03-02 12:00:00", "2026-03-02 08:00:00",
       "4 Hours 0 Minutes"},
      {Day(2026, 3, 2), 800, Variant(), 1000, "2026-03-02 08:00:00", "", ""},
  };
  for (const Case& c : cases) {
    std::vector<Variant> assigned = {"C1", "W", c.stdt, c.sttm, c.endt, c.entm, 1.0, Variant()};
    auto text = [](const Variant& v) {
      return v.IsNull() ? std::string() : v.AsDateTime() ? v.AsDateTime()->ToIso() : v.ToText();
    };
    SCOPED_TRACE(text(c.sttm) + " " + text(c.endt) + " " + text(c.entm));
    EXPECT_EQ(text(tables::CalendarStart(assigned)), c.start);
    EXPECT_EQ(text(tables::CalendarEnd(assigned)), c.end);
    EXPECT_EQ(text(tables::CalendarDuration(assigned)), c.duration);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, CalendarCopyTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()));

}  // namespace
}  // namespace qor::worker
