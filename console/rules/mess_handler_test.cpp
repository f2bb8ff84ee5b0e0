// clsMessHandler without a window: a plain host stands in for the main window and the alerts
// window, the files are real.
#include "console/rules/mess_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "common/error.h"
#include "common/error_numbers.h"
#include "common/text.h"
#include "testing/test_env.h"

namespace qor::console {
namespace {

using qor::testing::ReadFile;
using qor::testing::ScopedClock;
using qor::testing::ScopedEnv;
using qor::testing::TempDir;

// Host without windows. The alert box exists only once AlertBox creates it, and each creation is
// counted in alerts_opened, while OpenAlertBox never creates one. This lets tests tell a handler
// that opens the alerts window from one that only looks into it when it is open. `instances` sums
// whatever the handlers pass to AddToInstanceCount.
struct PlainHost : MessHandlerHost {
  TextBox message;
  std::optional<TextBox> alert;
  int alerts_opened = 0;
  int alerts_shown = 0;
  std::string log_directory;
  int instances = 0;

  TextBox& MessageBox() override { return message; }
  // Creating on first use mirrors opening the alerts window. After a test resets `alert`, the next
  // call opens a fresh, empty box and counts again.
  TextBox& AlertBox() override {
    if (!alert) {
      alert.emplace();
      ++alerts_opened;
    }
    return *alert;
  }
  // Returns null both before the first alert and after `alert` is reset. The cause test uses the
  // reset to stand for a closed window.
  TextBox* OpenAlertBox() override { return alert ? &*alert : nullptr; }
  void ShowAlerts() override { ++alerts_shown; }
  std::string& LogDirectory() override { return log_directory; }
  void AddToInstanceCount(int delta) override { instances += delta; }
};

// What the boxes differ in, so that one test covers both.
struct Box {
  // Used only in SCOPED_TRACE, so a failure names the box.
  const char* name;
  const BoxFiles& files;
  // The box's writer as a pointer to member, called as (handler.*write)(time, message).
  void (clsMessHandler::*write)(const Variant&, const std::string&);
  // For the alert box this goes through AlertBox, so reading or setting it opens the box if it is
  // not yet open.
  TextBox& (*box)(PlainHost&);
};
const Box kBoxes[] = {
    {"message box", kMessageBoxFiles, &clsMessHandler::writeToMessageBox,
     [](PlainHost& h) -> TextBox& { return h.message; }},
    {"alert box", kAlertBoxFiles, &clsMessHandler::WriteToAlertBox,
     [](PlainHost& h) -> TextBox& { return h.AlertBox(); }},
};

// ScopedClock pins the handler's clock here. Time stamps the handler takes itself, such as the
// truncation line and the history's time record, therefore read kNowText, while entries carry the
// caller's time.
const DateTime kNow = DateTime::FromCivil(2026, 3, 14, 9, 5, 7);
const char* const kNowText = "03/14/26 09:05:07";  // the C locale's short date and time

// One history record: the text between quotes, then CRLF, with nothing inside escaped. The second
// history test relies on that for quotes and line breaks.
std::string Quoted(const std::string& text) { return "\"" + text + "\"\r\n"; }

TEST(MessHandlerTest, AnEntryIsTheCallersTimeAndTheMessageOnOneLine) {
  struct Case {
    Variant time;
    const char* line;
  };
  const Case cases[] = {
      {Variant(DateTime::FromCivil(2025, 12, 31, 23, 59, 1)), "(12/31/25 23:59:01) done\r\n"},
      {Variant(DateTime::FromCivil(2025, 12, 31)), "(12/31/25) done\r\n"},  // midnight: date only
      {Variant(42), "(42) done\r\n"},
      {Variant("a clock of its own"), "(a clock of its own) done\r\n"},
      {Variant(), "() done\r\n"},
  };
  // The time is shown as the Variant's text in parentheses. A DateTime at midnight shows only its
  // date, and an empty Variant gives "()".
  for (const Case& c : cases) EXPECT_EQ(EntryLine(c.time, "done"), c.line) << DebugString(c.time);
}

// Runs both boxes at the limit and one character over it. Only the second must move the old text
// into the history file and replace it with a pointer to that file.
TEST(MessHandlerTest, ABoxIsCutOnlyWhenItHoldsMoreThan3200Characters) {
  ScopedClock clock(kNow);
  for (const Box& b : kBoxes) {
    for (std::size_t held : {kBoxLimit, kBoxLimit + 1}) {
      SCOPED_TRACE(std::string(b.name) + " holding " + std::to_string(held));
      TempDir dir;
      PlainHost host;
      host.log_directory = dir.path().string();
      // Characters count, not bytes: each "é" is two bytes.
      const std::string old_text = std::string("start\r\n") + [&] {
        std::string s;
        for (std::size_t i = 0; i < held - 7; ++i) s += "\xc3\xa9";
        return s;
      }();
      ASSERT_EQ(Utf8Length(old_text), held);
      b.box(host).SetText(old_text);
      // The handler is made after the text is set, so it finds a box that is already full.
      clsMessHandler handler(host);
      (handler.*b.write)(Variant(DateTime::FromCivil(2026, 1, 2, 3, 4, 5)), "next");
      const std::string entry = "(01/02/26 03:04:05) next\r\n";
      const auto history = dir.path() / std::string(b.files.history_file);
      if (held == kBoxLimit) {
        EXPECT_EQ(b.box(host).text(), old_text + entry);
        EXPECT_FALSE(std::filesystem::exists(history));
      } else {
        // After a cut the old text is gone entirely. What is left is one line stamped with the
        // clock's time, which names the directory and file joined with "/", followed by the new
        // entry.
        EXPECT_EQ(b.box(host).text(), "(" + std::string(kNowText) + ") " +
                                          std::string(b.files.truncation_text) +
                                          dir.path().string() + "/" +
                                          std::string(b.files.history_file) + "\r\n" + entry);
        // Each cut appends three records: the separator, the clock's time and the whole old text.
        EXPECT_EQ(ReadFile(history),
                  Quoted(std::string(kHistorySeparator)) + Quoted(kNowText) + Quoted(old_text));
      }
    }
  }
}

// Writing a box's history by hand appends the same three records each time, whatever the box
// holds, and leaves the box unchanged.
TEST(MessHandlerTest, HistoryRecordsAreAppendedByteForByte) {
  ScopedClock clock(kNow);
  TempDir dir;
  PlainHost host;
  host.log_directory = dir.path().string();
  clsMessHandler handler(host);
  // An empty box still gives its three records.
  handler.writeMessBoxToLog();
  // Quotes and line breaks inside the text stay as they are.
  handler.writeToMessageBox(Variant(kNow), "say \"hi\"");
  handler.writeMessBoxToLog();
  const std::string separator = Quoted(std::string(kHistorySeparator));
  // Two calls give two sets of records in one file. The second set's text keeps the inner quotes
  // unescaped, so the record's quotes do not delimit it for a reader.
  EXPECT_EQ(ReadFile(dir.path() / "MessageBoxLog.txt"),
            separator + Quoted(kNowText) + Quoted("") + separator + Quoted(kNowText) +
                "\"(03/14/26 09:05:07) say \"hi\"\r\n\"\r\n");
  // The box is left as it was.
  EXPECT_EQ(handler.readMessageBox(), "(03/14/26 09:05:07) say \"hi\"\r\n");

  // The CRLF inside the message stays as it is, and the entry's own CRLF follows it.
  handler.WriteToAlertBox(Variant(kNow), "first\r\nsecond");
  handler.writeAlertBoxtoLog();
  EXPECT_EQ(ReadFile(dir.path() / "AlertBoxLog.txt"),
            separator + Quoted(kNowText) + Quoted("(03/14/26 09:05:07) first\r\nsecond\r\n"));
}

// A log directory of spaces only is replaced by the directory named in TMPDIR. The new value is
// written back into the host, so later writes use it as well.
TEST(MessHandlerTest, ABlankLogDirectoryBecomesTheTemporaryDirectoryForGood) {
  ScopedClock clock(kNow);
  TempDir temporary;
  ScopedEnv tmpdir("TMPDIR", temporary.path().string());
  PlainHost host;
  host.log_directory = "   ";
  clsMessHandler handler(host);
  // One character over the limit is the smallest text that forces a cut.
  host.message.SetText(std::string(kBoxLimit + 1, 'x'));
  handler.writeToMessageBox(Variant(kNow), "after");
  EXPECT_EQ(host.log_directory, temporary.path().string());
  EXPECT_EQ(host.message.text(),
            "(" + std::string(kNowText) + ") Message Box History Written to Log File: " +
                temporary.path().string() + "/MessageBoxLog.txt\r\n(" + kNowText + ") after\r\n");
  EXPECT_EQ(ReadFile(temporary.path() / "MessageBoxLog.txt"),
            Quoted(std::string(kHistorySeparator)) + Quoted(kNowText) +
                Quoted(std::string(kBoxLimit + 1, 'x')));
}

// The directory does not exist, so writing the history fails. Neither the automatic write nor the
// one by hand may throw, and the box is cut anyway.
TEST(MessHandlerTest, AHistoryThatCannotBeWrittenIsLostQuietlyAndTheBoxCutAllTheSame) {
  TempDir dir;
  PlainHost host;
  host.log_directory = (dir.path() / "missing").string();
  clsMessHandler handler(host);
  host.message.SetText(std::string(kBoxLimit + 1, 'x'));
  EXPECT_NO_THROW(handler.writeToMessageBox(Variant(kNow), "after"));
  // A short box shows that the old text of more than the limit's length was dropped.
  EXPECT_LT(Utf8Length(host.message.text()), 200u) << host.message.text();
  EXPECT_NE(host.message.text().find("Message Box History Written to Log File: "),
            std::string::npos);
  // A directory that is not blank is kept even when writing into it fails, unlike the blank case
  // above.
  EXPECT_EQ(host.log_directory, (dir.path() / "missing").string());
  EXPECT_NO_THROW(handler.writeMessBoxToLog());
}

// Cleaning empties both boxes without writing any history, so the log directory stays empty.
TEST(MessHandlerTest, CleaningDiscardsWithoutHistory) {
  TempDir dir;
  PlainHost host;
  host.log_directory = dir.path().string();
  clsMessHandler handler(host);
  handler.writeToMessageBox(Variant(kNow), "m");
  handler.WriteToAlertBox(Variant(kNow), "a");
  handler.cleanMessageBox();
  handler.cleanAlertBox();
  EXPECT_EQ(handler.readMessageBox(), "");
  EXPECT_EQ(handler.readAlertBox(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Writing to the message box leaves the alerts window unopened. Each alert shows the window, but
// it is created only once.
TEST(MessHandlerTest, AnAlertOpensTheAlertsWindowOnceAndShowsItEveryTime) {
  PlainHost host;
  clsMessHandler handler(host);
  handler.writeToMessageBox(Variant(kNow), "m");
  EXPECT_EQ(host.alerts_opened, 0);
  handler.WriteToAlertBox(Variant(kNow), "a");
  handler.WriteToAlertBox(Variant(kNow), "b");
  EXPECT_EQ(host.alerts_opened, 1);
  EXPECT_EQ(host.alerts_shown, 2);
  EXPECT_EQ(handler.readAlertBox(), "(03/14/26 09:05:07) a\r\n(03/14/26 09:05:07) b\r\n");
}

// The constructor adds one through the host and the destructor takes one away, so nested instances
// count 1, 2, 1 and then 0.
TEST(MessHandlerTest, EachInstanceCountsFromCreationToDestruction) {
  PlainHost host;
  {
    clsMessHandler first(host);
    EXPECT_EQ(host.instances, 1);
    {
      clsMessHandler second(host);
      EXPECT_EQ(host.instances, 2);
    }
    EXPECT_EQ(host.instances, 1);
  }
  EXPECT_EQ(host.instances, 0);
}

// A cause goes with the alert entry that its instance wrote last, on that entry's lines, while
// the entry is still in the box; otherwise it is dropped. The box's text never changes.
TEST(MessHandlerTest, ACauseIsTheNoteOfItsInstancesLastAlert) {
  struct Case {
    const char* what;
    std::function<void(PlainHost&, clsMessHandler& mine, clsMessHandler& other)> before;
    // First and last line of the note, both inclusive, or nullopt when no line may carry a note.
    std::optional<std::pair<std::size_t, std::size_t>> lines;  // of the note, if any
  } cases[] = {
      {"one line",
       [](PlainHost&, clsMessHandler& mine, clsMessHandler&) {
         mine.WriteToAlertBox(Variant(kNow), "failed");
       },
       std::make_pair(std::size_t{0}, std::size_t{0})},
      {"three lines after another's entry",
       [](PlainHost&, clsMessHandler& mine, clsMessHandler& other) {
         other.WriteToAlertBox(Variant(kNow), "theirs");
         mine.WriteToAlertBox(Variant(kNow), "failed.\r\nError is -1 x\r\n----");
         other.WriteToAlertBox(Variant(kNow), "theirs again");
       },
       std::make_pair(std::size_t{1}, std::size_t{3})},
      {"no alert of its own",
       [](PlainHost&, clsMessHandler&, clsMessHandler& other) {
         other.WriteToAlertBox(Variant(kNow), "theirs");
       },
       std::nullopt},
      {"the box was cleaned since",
       [](PlainHost&, clsMessHandler& mine, clsMessHandler& other) {
         mine.WriteToAlertBox(Variant(kNow), "failed");
         // The other instance cleans the box, so the first instance's entry is gone even though
         // the box holds an entry again.
         other.cleanAlertBox();
         other.WriteToAlertBox(Variant(kNow), "theirs");
       },
       std::nullopt},
      {"the window was closed since",
       [](PlainHost& host, clsMessHandler& mine, clsMessHandler&) {
         mine.WriteToAlertBox(Variant(kNow), "failed");
         host.alert.reset();
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    PlainHost host;
    clsMessHandler mine(host);
    clsMessHandler other(host);
    c.before(host, mine, other);
    // Taken before the call, so the check can show that adding a cause leaves the text as it was.
    const std::string text = host.alert ? host.alert->text() : "";
    const std::vector<Variant> cause = {Variant("Connection.Open: [IM002] not found")};
    // The cause is added by member name, as a caller from outside would add it.
    mine.Call("writeAlertCause", cause);
    EXPECT_EQ(host.alert ? host.alert->text() : "", text) << c.what;
    // Six lines cover every entry line in the cases and at least one line after them, so a note on
    // a wrong line fails too.
    for (std::size_t line = 0; line < 6; ++line) {
      const TextBox::Note* note = host.alert ? host.alert->NoteAt(line) : nullptr;
      const bool noted = c.lines && line >= c.lines->first && line <= c.lines->second;
      EXPECT_EQ(note != nullptr, noted) << c.what << ", line " << line;
      if (note != nullptr) EXPECT_EQ(note->text, "Connection.Open: [IM002] not found");
    }
  }
}

// Member names match whatever their case. Each bad call must throw Error with its number and the
// member's name, and change neither box nor the instance count.
TEST(MessHandlerTest, MembersAreCalledByNameAndBadCallsChangeNothing) {
  PlainHost host;
  clsMessHandler handler(host);
  const std::vector<Variant> entry = {Variant(kNow), Variant("by name")};
  handler.Call("WRITETOMESSAGEBOX", entry);
  handler.Call("writeToAlertBox", entry);
  EXPECT_EQ(handler.Call("readmessagebox", {}), Variant("(03/14/26 09:05:07) by name\r\n"));
  EXPECT_EQ(handler.Call("ReadAlertBox", {}), Variant("(03/14/26 09:05:07) by name\r\n"));

  struct Case {
    const char* name;
    std::string member;
    std::vector<Variant> args;
    long number;
  };
  const Case cases[] = {
      {"unknown member", "writeToStatusBar", entry, kUnknownMember},
      {"the private history writer", "WriteMessageBoxHistory", {Variant("x")}, kUnknownMember},
      {"too few arguments", "writeToMessageBox", {Variant(kNow)}, kInvalidProcedureCall},
      {"too many arguments", "cleanMessageBox", {Variant(1)}, kInvalidProcedureCall},
      {"a Null message", "WriteToAlertBox", {Variant(kNow), Variant()}, kInvalidUseOfNull},
      {"a cause without its text", "WriteAlertCause", {}, kInvalidProcedureCall},
  };
  for (const Case& c : cases) {
    try {
      handler.Call(c.member, c.args);
      // Reached only when Call returns, so a missing throw fails the case by name.
      ADD_FAILURE() << c.name << " did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number) << c.name << ": " << e.description();
      EXPECT_NE(e.description().find(c.member), std::string::npos) << c.name;
    }
  }
  EXPECT_EQ(host.message.text(), "(03/14/26 09:05:07) by name\r\n");
  EXPECT_EQ(host.alert->text(), "(03/14/26 09:05:07) by name\r\n");
  EXPECT_EQ(host.instances, 1);
}

}  // namespace
}  // namespace qor::console
