#include "console/rules/alert_out.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "console/rules/worker_launch.h"

namespace qor::console {
namespace {

// The table an alert names: the worker's failure, the console's own alert for a worker that
// did not start, and texts that name none or name it only further down.
TEST(AlertOutTest, TheTableThatTheFirstLineNames) {
  const struct {
    const char* name;
    std::string message;
    const char* table;
  } cases[] = {
      {"a worker's failure",
       " Data copy of Table tsmdm030 failed.\r\nError is -1 DataCopy Failed, see logfile "
       "/var/log/qor/tsmdm030.log\r\n------",
       "tsmdm030"},
      {"a worker not started", WorkerNotStartedMessage("tscfg200", "no such file"), "tscfg200"},
      {"a name in capitals", " Data copy of Table TSMDM100 failed.", "tsmdm100"},
      {"the last of the catalogue", "Data copy of Table tssoc200 failed.", "tssoc200"},
      {"a lone line break", " Data copy of Table tsmdm030 failed.\nError", "tsmdm030"},
      {"no table", "A client that left 4 MB of replies unread was cut off", ""},
      {"a name that is no catalogue table", " Data copy of Table tsnone01 failed.", ""},
      {"a name that only starts as one", " Data copy of Table tsmdm030x failed.", ""},
      {"a table named further down", "Something failed\r\n Data copy of Table tsmdm030 failed.",
       ""},
      {"the marker without a name", " Data copy of Table ", ""},
      {"the marker without a name but a stop", " Data copy of Table . failed", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AlertTable(c.message), c.table) << c.name;
  }
}

// What goes out: the text with "\n" line ends, the time with its offset, valid JSON whatever
// bytes the text holds, and one line for a log without rules or control characters.
TEST(AlertOutTest, TheAlertAsJsonAndAsALine) {
  const struct {
    const char* name;
    std::string message;
    std::string cause;
    std::string text;  // as the JSON carries it
    std::string line;  // as a log takes it
  } cases[] = {
      {"a worker's failure with its cause",
       " Data copy of Table tsmdm030 failed.\r\nError is -1 DataCopy Failed\r\n" +
           std::string(54, '-') + "\r\n",
       "Connection.Open: [08001] no server",
       " Data copy of Table tsmdm030 failed.\nError is -1 DataCopy Failed\n" + std::string(54, '-'),
       "Data copy of Table tsmdm030 failed. Error is -1 DataCopy Failed Cause: Connection.Open: "
       "[08001] no server"},
      {"no cause", "one line", "", "one line", "one line"},
      {"a tab and a quote", "a\tb \"c\"", "", "a\tb \"c\"", "a\\tb \"c\""},
      {"bytes that are no UTF-8", "caf\xe9", "", "caf\xe9", "caf\\xe9"},
  };
  const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
  for (const auto& c : cases) {
    OutgoingAlert alert = MakeAlert(c.message, "host1");
    alert.cause = c.cause;
    EXPECT_EQ(alert.text, c.text) << c.name;
    EXPECT_EQ(alert.host, "host1") << c.name;
    EXPECT_TRUE(std::regex_match(alert.time, time)) << c.name << ": " << alert.time;
    EXPECT_EQ(AlertLine(alert), c.line) << c.name;
    const std::string json = AlertJson(alert);
    ASSERT_FALSE(json.empty()) << c.name;
    EXPECT_EQ(json.back(), '\n') << c.name;
    EXPECT_EQ(json.find('\n'), json.size() - 1) << c.name << ": one line";
    const nlohmann::json back = nlohmann::json::parse(json);
    const bool utf8 = c.text.find('\xe9') == std::string::npos;
    if (utf8)
      EXPECT_EQ(back.at("text").get<std::string>(), c.text) << c.name;
    else
      EXPECT_EQ(back.at("text").get<std::string>(), "caf\xef\xbf\xbd") << c.name;
    EXPECT_EQ(back.at("cause").get<std::string>(), c.cause) << c.name;
    EXPECT_EQ(back.at("table").get<std::string>(), alert.table) << c.name;
    EXPECT_EQ(back.at("time").get<std::string>(), alert.time) << c.name;
    EXPECT_EQ(back.at("host").get<std::string>(), "host1") << c.name;
  }
}

}  // namespace
}  // namespace qor::console
