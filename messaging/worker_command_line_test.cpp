#include "messaging/worker_command_line.h"

#include <gtest/gtest.h>

namespace qor::protocol {
namespace {

// What the console joins, the worker reads back: the bus component's own comma, an empty
// database and the silent item included.
TEST(WorkerCommandLineTest, WhatIsJoinedSplitsBackToTheSameRequest) {
  struct Case {
    const char* what;
    WorkerRequest request;
    std::string line;
  } cases[] = {
      {"typical",
       {"DSN=qor_pg;UID=ops", "sched", "tsmdm030", "/var/log/qor", "cn=ERP1, o=Acme", false},
       "DSN=qor_pg;UID=ops,sched,tsmdm030,/var/log/qor,cn=ERP1, o=Acme"},
      {"empty database",
       {"DSN=qor_local;UID=", "", "tcccp030", "/l", "cn=erp1, o=acme", false},
       "DSN=qor_local;UID=,,tcccp030,/l,cn=erp1, o=acme"},
      {"silent",
       {"DSN=q", "", "tsmdm030", "/l", "cn=a, o=b", true},
       "DSN=q,,tsmdm030,/l,cn=a, o=b,silent"},
      {"blanks and a braced value",
       {"DSN=q;UID={a b}", "my db", "tsmdm030", "/my logs", "cn=e r p, o=a c", false},
       "DSN=q;UID={a b},my db,tsmdm030,/my logs,cn=e r p, o=a c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkerCommandLine::Join(c.request), c.line) << c.what;
    WorkerCommandLine split = WorkerCommandLine::Split(c.line);
    ASSERT_TRUE(split.Complete()) << c.what;
    EXPECT_EQ(split.Request(), c.request) << c.what;
  }
}

// The worker's reading of a line, whoever wrote it: items trimmed, item 6 untrimmed and only
// when not empty, and a comma inside a value shifting every later item.
TEST(WorkerCommandLineTest, TheWorkerSplitsAtEveryComma) {
  struct Case {
    std::string text;
    std::vector<std::string> items;  // 0..3 trimmed
    std::string bus;
    bool silent;
    bool complete;
  } cases[] = {
      {"DSN=q;UID=u;PWD=p,db ,tsmdm030, /logs,cn=erp1, o=acme",
       {"DSN=q;UID=u;PWD=p", "db", "tsmdm030", "/logs"},
       "cn=erp1, o=acme",
       false,
       true},
      {"DSN=q,,tsmdm030,/l,cn=erp1, o=acme,x",
       {"DSN=q", "", "tsmdm030", "/l"},
       "cn=erp1, o=acme",
       true,
       true},
      {"DSN=q,,tsmdm030,/l,cn=erp1, o=acme, ",
       {"DSN=q", "", "tsmdm030", "/l"},
       "cn=erp1, o=acme",
       true,
       true},
      {"DSN=q,,tsmdm030,/l,cn=erp1, o=acme,",
       {"DSN=q", "", "tsmdm030", "/l"},
       "cn=erp1, o=acme",
       false,
       true},
      // A comma inside the connection string shifts every later item; the console refuses such
      // a value at login (FitsOneItem), since the worker cannot tell.
      {"DSN=q,x;UID=u,db,tsmdm030,/l,cn=erp1, o=acme",
       {"DSN=q", "x;UID=u", "db", "tsmdm030"},
       "/l, cn=erp1",
       true,
       true},
      {"DSN=q,,tsmdm030,/l,cn=erp1", {"DSN=q", "", "tsmdm030", "/l"}, "cn=erp1, ", false, false},
  };
  for (const Case& k : cases) {
    WorkerCommandLine line = WorkerCommandLine::Split(k.text);
    for (std::size_t i = 0; i < k.items.size(); ++i) EXPECT_EQ(line.Item(i), k.items[i]) << k.text;
    EXPECT_EQ(line.BusComponent(), k.bus) << k.text;
    EXPECT_EQ(line.SilentMode(), k.silent) << k.text;
    EXPECT_EQ(line.Complete(), k.complete) << k.text;
  }
  EXPECT_EQ(WorkerCommandLine::Split(" a ,b").RawItem(0), " a ");
  EXPECT_TRUE(FitsOneItem("DSN=q;UID={a b}"));
  EXPECT_FALSE(FitsOneItem("/logs,old"));
}

}  // namespace
}  // namespace qor::protocol
