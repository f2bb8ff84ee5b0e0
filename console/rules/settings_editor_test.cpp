/*
 * Tests IntervalValue and the settings editor. SettingsRulesTest drives the rules on entries in
 * memory with an unopened connection; SettingsSaveTest runs Save and AllowShrink against each
 * backend from AllBackends. ScriptedPrompt records every message and question and answers with
 * queued replies, so tests can assert texts, icons and defaults. Each test sets the tsmdm030
 * entry, then calls Select and Show before any event, the order the editor needs.
 */
#include "console/rules/settings_editor.h"

#include <gtest/gtest.h>

#include "operations/run_history.h"
#include "testing/scripted_prompt.h"
#include "testing/test_env.h"

namespace qor::console {
namespace {

using qor::testing::Backend;
using qor::testing::TestDatabase;

// Catalogue index of the table the tests use; Show is checked against its name and description.
constexpr int kServiceTypes = 2;  // tsmdm030

TEST(IntervalValueTest, OnlyANumberIsAnInterval) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Accepted forms include a leading or trailing point and one sign; exponents, commas, inner
  // blanks, double signs, a lone sign and a lone point are refused.
  const Case cases[] = {
      {"5", 5},
      {" 15 ", 15},
      {"9999", 9999},
      {"-3", -3},
      {"+2", 2},
      {"1.5", 1.5},
      {".5", 0.5},
      {"5.", 5},
      {"0", 0},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"abc", std::nullopt},
      {"1.2.", std::nullopt},
      {"1e3", std::nullopt},
      {"-", std::nullopt},
      {"1 2", std::nullopt},
      {"1,5", std::nullopt},
      {"--1", std::nullopt},
      {".", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(IntervalValue(c.text), c.value) << '"' << c.text << '"';
}

// The rules of the frame, on entries in memory; nothing reaches the database.
class SettingsRulesTest : public ::testing::Test {
 protected:
  // The editor holds references to members declared before it, so they are built first.
  SettingsRulesTest() : editor_(tables_, unopened_, prompt_) {}
  // Shows tsmdm030 as loaded with these settings.
  void ShowSaved(int reqd, int syme, int freq) {
    // The saved values equal the shown ones, so the frame starts with nothing changed and Save
    // disabled.
    tables_[kServiceTypes] = {reqd, syme, freq, DateTime(), reqd, freq, 1};
    editor_.Select(kServiceTypes);
    editor_.Show();
  }
  TableSettings tables_;
  localdb::Connection unopened_;
  ScriptedPrompt prompt_;
  SettingsEditor editor_;
};

TEST_F(SettingsRulesTest, ShowingATableMakesItsSettingsTheBaseline) {
  // Loaded with reqd 1, syme 2, interval 15 and a last update, so the frame shows the box checked,
  // Changed Data and "15".
  tables_[kServiceTypes] = {1, 2, 15, DateTime::FromCivil(2026, 3, 14, 9, 5, 7), 1, 15, 1};
  editor_.Select(kServiceTypes);
  editor_.Show();
  const ShownSettings& shown = editor_.shown();
  EXPECT_EQ(shown.table_name, "tsmdm030");
  EXPECT_EQ(shown.description, "Service Types");
  EXPECT_TRUE(shown.auto_synchronize);
  EXPECT_EQ(shown.method, SyncMethod::kChangedData);
  EXPECT_EQ(shown.interval, "15");
  EXPECT_EQ(shown.last_update, "03/14/26 09:05:07");
  EXPECT_FALSE(editor_.save_enabled());

  // A table without a row: nothing on, no method, 0, no update.
  editor_.Select(16);
  // Index 16 keeps a default entry here: reqd 0, syme 0, freq 0 and no lutm give an unchecked box,
  // no method, "0" and the no-update text.
  editor_.Show();
  EXPECT_EQ(editor_.shown().table_name, "tcccp001");
  EXPECT_FALSE(editor_.shown().auto_synchronize);
  EXPECT_EQ(editor_.shown().method, SyncMethod::kUndefined);
  EXPECT_EQ(editor_.shown().interval, "0");
  EXPECT_EQ(editor_.shown().last_update, "No Update Yet");
}

// Rule A looks at the check box, the interval against the saved values, and the method.
TEST_F(SettingsRulesTest, RuleAComparesWithTheSavedValues) {
  struct Case {
    const char* name;
    bool check;
    const char* interval;
    bool enabled;
  };
  // Saved: box checked, method 1, interval 5. " 5.0" parses to 5 and matches, so Save stays off;
  // "5.4" would round to 5 on save, but rule A compares the unrounded 5.4, so Save turns on.
  const Case cases[] = {
      {"nothing changed", true, "5", false},
      {"the check box", false, "5", true},
      {"the interval", true, "6", true},
      {"the same interval written otherwise", true, " 5.0", false},
      {"a half that would round to it", true, "5.4", true},
  };
  for (const Case& c : cases) {
    ShowSaved(1, 1, 5);
    editor_.SetIntervalText(c.interval);
    // The click and the loss of focus both run rule A, so each must give the same result.
    editor_.CheckClicked(c.check);
    EXPECT_EQ(editor_.save_enabled(), c.enabled) << c.name;
    editor_.CheckLostFocus();
    EXPECT_EQ(editor_.save_enabled(), c.enabled) << c.name;
  }
}

// MethodSelected runs rule B, which compares only the method with baseSyme_ and overrides whatever
// rule A last set; the sequence shows the last rule to run deciding.
TEST_F(SettingsRulesTest, RuleBLooksAtTheMethodAlone) {
  // "Changed Data" saved: the check box twice leaves Save disabled...
  ShowSaved(1, 2, 5);
  editor_.CheckClicked(false);
  EXPECT_TRUE(editor_.save_enabled());
  editor_.CheckClicked(true);
  EXPECT_FALSE(editor_.save_enabled());
  // ..."Full Table" enables it...
  editor_.MethodSelected(SyncMethod::kFullTable);
  EXPECT_TRUE(editor_.save_enabled());
  // ...and "Changed Data" disables it again, although the interval changed meanwhile.
  editor_.SetIntervalText("7");
  // Rule A runs here with interval 7 against a saved 5, so Save is on before the method changes
  // back.
  ASSERT_TRUE(editor_.IntervalLostFocus());
  EXPECT_TRUE(editor_.save_enabled());
  editor_.MethodSelected(SyncMethod::kChangedData);
  // Changed Data equals baseSyme_ 2, so rule B disables Save despite the changed interval.
  EXPECT_FALSE(editor_.save_enabled());
  // Rule A, the next time it runs, sees the interval again.
  editor_.CheckLostFocus();
  EXPECT_TRUE(editor_.save_enabled());

  // With no method saved either option enables Save.
  for (SyncMethod method : {SyncMethod::kFullTable, SyncMethod::kChangedData}) {
    // With baseline syme 0, rule B sees either option as a change, while rule A treats baseline 0
    // as unchanged and, with box and interval as saved, disables Save.
    ShowSaved(0, 0, 0);
    editor_.MethodSelected(method);
    EXPECT_TRUE(editor_.save_enabled());
    // Rule A counts an undefined method as unchanged.
    editor_.CheckLostFocus();
    EXPECT_FALSE(editor_.save_enabled());
  }
}

// Leaving the field with what is no interval keeps the focus there with a message that says
// what is wanted; Save stays as it was.
struct IntervalCase {
  const char* text;
  const char* refusal;  // nullptr: taken
};
// Each refused text names the message expected; "-0" and "-.5" parse but carry a sign bit, so they
// count as negative. nullptr marks the texts that are taken.
const IntervalCase kIntervalCases[] = {
    {"", kOnlyNumerics},        {" ", kOnlyNumerics},      {"abc", kOnlyNumerics},
    {"1-2", kOnlyNumerics},     {"-5", kNegativeInterval}, {"-0", kNegativeInterval},
    {"-.5", kNegativeInterval}, {"+3", nullptr},           {"0", nullptr},
    {"1.5", nullptr},           {"9999", nullptr},
};

TEST_F(SettingsRulesTest, AnIntervalThatIsNoNumberOrNegativeIsRefused) {
  for (const IntervalCase& c : kIntervalCases) {
    ShowSaved(1, 1, 5);
    // Unchecking enables Save first, so the test can see that a refused interval leaves it enabled
    // rather than recomputing it.
    editor_.CheckClicked(false);
    ASSERT_TRUE(editor_.save_enabled());
    prompt_.Clear();
    editor_.SetIntervalText(c.text);
    EXPECT_EQ(editor_.IntervalLostFocus(), c.refusal == nullptr) << '"' << c.text << '"';
    if (c.refusal != nullptr) {
      EXPECT_EQ(prompt_.texts(), std::vector<std::string>{c.refusal}) << c.text;
      EXPECT_EQ(prompt_.shown()[0].icon, MessageIcon::kNone);
    } else {
      EXPECT_TRUE(prompt_.texts().empty()) << c.text;
    }
    // Save stays as it was (the check box differs from its saved state).
    EXPECT_TRUE(editor_.save_enabled()) << c.text;
  }
  prompt_.Clear();
  // Five characters are cut to four on entry, so "12345" becomes the valid "1234" and passes
  // without a message.
  editor_.SetIntervalText("12345");
  EXPECT_EQ(editor_.shown().interval, "1234");
  EXPECT_TRUE(editor_.IntervalLostFocus());
  EXPECT_TRUE(prompt_.texts().empty());
}

TEST_F(SettingsRulesTest, ResetShowsTheBaselineAgain) {
  // After all three controls change, Reset restores the box checked, "15" and Changed Data and
  // disables Save without touching the entry.
  ShowSaved(1, 2, 15);
  editor_.CheckClicked(false);
  editor_.SetIntervalText("3");
  editor_.MethodSelected(SyncMethod::kFullTable);
  editor_.Reset();
  EXPECT_TRUE(editor_.shown().auto_synchronize);
  EXPECT_EQ(editor_.shown().interval, "15");
  EXPECT_EQ(editor_.shown().method, SyncMethod::kChangedData);
  EXPECT_FALSE(editor_.save_enabled());
  // Nothing was written, not even to the entry.
  EXPECT_EQ(tables_[kServiceTypes].freq, 15);
  EXPECT_EQ(tables_[kServiceTypes].syme, 2);
}

// Save, against both databases.
class SettingsSaveTest : public ::testing::TestWithParam<Backend> {
 protected:
  // Each backend gets a fresh TestDatabase; c_ is built from it and the editor from c_, relying on
  // the order the members are declared in.
  SettingsSaveTest() : db_(GetParam()), c_(db_.Connect()), editor_(tables_, *c_, prompt_) {
    editor_.Select(kServiceTypes);
    editor_.Show();
  }
  std::vector<std::vector<Variant>> Rows() {
    return c_->Query("SELECT tablename, reqd, freq, syme, in_use, lutm FROM tstables");
  }
  TestDatabase db_;
  std::unique_ptr<localdb::Connection> c_;
  TableSettings tables_;
  ScriptedPrompt prompt_;
  SettingsEditor editor_;
};

// Starting from a table with no row, entering 1.5 and Changed Data enables Save. After saving, the
// entry holds freq 2 (nearest, halves to even), the row keeps 1.5, in_use is 0 and lutm is empty.
TEST_P(SettingsSaveTest, SaveWritesTheRowAndMakesTheNewBaseline) {
  editor_.CheckClicked(true);
  editor_.SetIntervalText("1.5");
  ASSERT_TRUE(editor_.IntervalLostFocus());
  editor_.MethodSelected(SyncMethod::kChangedData);
  ASSERT_TRUE(editor_.save_enabled());
  editor_.Save();
  EXPECT_TRUE(prompt_.texts().empty());
  EXPECT_FALSE(editor_.save_enabled());
  const TableEntry& e = tables_[kServiceTypes];
  EXPECT_EQ(e.reqd, 1);
  EXPECT_EQ(e.freq, 2);  // 1.5 held as 2
  EXPECT_EQ(e.savedReqd, 1);
  EXPECT_EQ(e.savedFreq, 2);
  EXPECT_EQ(e.syme, 2);
  auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], Variant("tsmdm030"));
  EXPECT_TRUE(rows[0][1].ToBoolean());
  EXPECT_EQ(rows[0][2].ToDouble(), 1.5);  // written as typed
  EXPECT_EQ(rows[0][3].ToInteger(), 2);
  EXPECT_EQ(rows[0][4].ToInteger(), 0);
  EXPECT_EQ(rows[0][5].ToDateTime(), DateTime());

  // Reset now comes back to what was saved.
  editor_.MethodSelected(SyncMethod::kFullTable);
  editor_.Reset();
  // Reset uses baseFreq_, which holds the unrounded 1.5, not the entry's 2.
  EXPECT_EQ(editor_.shown().interval, "1.5");
  EXPECT_EQ(editor_.shown().method, SyncMethod::kChangedData);
}

TEST_P(SettingsSaveTest, AnIntervalThatIsNoNumberOrNegativeIsNeverSaved) {
  for (const IntervalCase& c : kIntervalCases) {
    // Each case starts from an empty tstables and a default entry, so a refused save shows as no
    // row and reqd still 0.
    c_->Execute("DELETE FROM tstables");
    tables_[kServiceTypes] = TableEntry{};
    editor_.Show();
    prompt_.Clear();
    editor_.CheckClicked(true);
    editor_.SetIntervalText(c.text);
    editor_.Save();
    if (c.refusal != nullptr) {
      EXPECT_EQ(prompt_.texts(), std::vector<std::string>{c.refusal}) << c.text;
      EXPECT_TRUE(Rows().empty()) << c.text;
      EXPECT_EQ(tables_[kServiceTypes].reqd, 0) << c.text;
      // Clicking the box enabled Save, and a refused save returns before touching save_enabled.
      EXPECT_TRUE(editor_.save_enabled()) << c.text;
    } else {
      EXPECT_TRUE(prompt_.texts().empty()) << c.text;
      ASSERT_EQ(Rows().size(), 1u) << c.text;
      // An accepted text is written as parsed and unrounded, e.g. "+3" as 3 and "1.5" as 1.5.
      EXPECT_EQ(Rows()[0][2].ToDouble(), *IntervalValue(c.text)) << c.text;
    }
  }
}

TEST_P(SettingsSaveTest, AFailedSaveSaysWhyAndKeepsTheButtons) {
  // Dropping tstables makes SaveRow throw: one message with no icon is shown, Save stays enabled,
  // and the entry already holds reqd 1 and freq 10.
  c_->Execute("DROP TABLE tstables");
  editor_.CheckClicked(true);
  editor_.SetIntervalText("10");
  editor_.Save();
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_FALSE(prompt_.shown()[0].text.empty());
  EXPECT_EQ(prompt_.shown()[0].icon, MessageIcon::kNone);
  EXPECT_TRUE(editor_.save_enabled());
  // The entry keeps what the save put in it.
  EXPECT_EQ(tables_[kServiceTypes].reqd, 1);
  EXPECT_EQ(tables_[kServiceTypes].freq, 10);
}

// "Allow Shrink...": the question names the table's rows and its last refusal; only Yes
// allows, once; a table never copied cannot be allowed anything.
TEST_P(SettingsSaveTest, AllowShrinkAsksWithTheCountsAndAllowsOnYes) {
  // True when tstables marks the table's shrink allowance as 1.
  auto allowed = [&] {
    auto row = c_->Query("SELECT shrink_allow FROM tstables WHERE tablename = 'tsmdm030'");
    return !row.empty() && row[0][0].ToInteger() == 1;
  };
  // With no row yet, ReadShrinkFacts throws, so the only message is the never-copied error rather
  // than a question.
  editor_.AllowShrink();
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_NE(prompt_.shown()[0].text.find("never copied"), std::string::npos)
      << prompt_.shown()[0].text;
  EXPECT_FALSE(prompt_.shown()[0].question);

  c_->Execute("INSERT INTO tstables (tablename, syme, in_use) VALUES ('tsmdm030', 1, 0)");
  {
    localdb::Transaction rows(*c_);
    // Inserts 1204 distinct codes, one letter per hundred followed by two digits, so the count
    // reads 1,204 once grouped.
    for (int i = 0; i < 1204; ++i) {
      const std::string two = std::to_string(100 + i % 100).substr(1);
      c_->Execute("INSERT INTO tsmdm030 (cstp) VALUES (?)",
                  {std::string(1, static_cast<char>('A' + i / 100)) + two});
    }
    rows.Commit();
  }
  operations::JobRun refused;
  refused.table = "tsmdm030";
  refused.method = "full";
  refused.started = DateTime::Now();
  refused.outcome = operations::RunOutcome::kFailed;
  // The failure holds the "Full copy of ... refused: " part that LastRefusal cuts out up to the
  // semicolon; the question then ends it with a period.
  refused.failure =
      "Shrink guard: Full copy of tsmdm030 refused: 0 rows would replace 1,204; the old rows "
      "and lutm are kept";
  operations::RecordRun(*c_, refused, 90);
  // No leaves the allowance unset and shows only the question; Yes sets it and adds the
  // confirmation, making two messages.
  for (Answer answer : {Answer::kNo, Answer::kYes}) {
    prompt_.Clear();
    prompt_.QueueAnswer(answer);
    editor_.AllowShrink();
    ASSERT_FALSE(prompt_.shown().empty());
    const auto& question = prompt_.shown()[0];
    EXPECT_TRUE(question.question);
    EXPECT_EQ(question.default_answer, Answer::kNo);
    EXPECT_NE(question.text.find("tsmdm030 to replace its 1,204 rows"), std::string::npos)
        << question.text;
    EXPECT_NE(question.text.find("Full copy of tsmdm030 refused: 0 rows would replace 1,204."),
              std::string::npos)
        << question.text;
    EXPECT_EQ(allowed(), answer == Answer::kYes);
    EXPECT_EQ(prompt_.shown().size(), answer == Answer::kYes ? 2u : 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SettingsSaveTest,
                         ::testing::ValuesIn(qor::testing::AllBackends()),
                         [](const auto& info) { return qor::testing::BackendName(info.param); });

}  // namespace
}  // namespace qor::console
