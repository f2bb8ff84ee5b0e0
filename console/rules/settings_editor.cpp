/*
 * Holds the settings frame's state for one catalogue table at a time. Show copies an entry into
 * shown_ and the base* fields, the event methods edit shown_ and recompute save_enabled_, Save
 * writes shown_ into the entry and through TableSettings::SaveRow, and Reset copies the base*
 * fields back into shown_. Select must come before Show, since every method indexes tables_ and
 * the catalogue by mainptr_. Two rules set save_enabled_: RuleA compares the check box, the parsed
 * interval and the method with the entry's saved values, while MethodSelected compares the method
 * alone with baseSyme_, so whichever ran last decides.
 */
#include "console/rules/settings_editor.h"

#include <cmath>

#include "common/error.h"
#include "common/text.h"
#include "common/variant.h"
#include "console/rules/shrink_allowance.h"

namespace qor::console {

// Scans the trimmed text once: an optional leading sign, then digits and at most one point. Any
// other character, a second point or no digit at all gives nothing; e.g. "1.2." fails at the
// second point, and "-" ends with zero digits.
std::optional<double> IntervalValue(std::string_view text) {
  const std::string number = Trim(text);
  std::size_t at = 0;
  if (at < number.size() && (number[at] == '+' || number[at] == '-')) ++at;
  int digits = 0;
  int points = 0;
  for (; at < number.size(); ++at) {
    const char c = number[at];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && points == 0) {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  // Read without the locale: the field takes a decimal point whatever the user's locale.
  return Variant(number.front() == '+' ? number.substr(1) : number).ToDouble();
}

SettingsEditor::SettingsEditor(TableSettings& tables, localdb::Connection& connection,
                               Prompt& prompt)
    : tables_(tables), connection_(connection), prompt_(prompt) {}

void SettingsEditor::Select(int index) { mainptr_ = index; }

// Maps stored syme codes to the options: 1 shows Full Table, 2 Changed Data, and any other value,
// 0 included, shows no option.
void SettingsEditor::ShowMethod(std::int32_t syme) {
  shown_.method = syme == 1   ? SyncMethod::kFullTable
                  : syme == 2 ? SyncMethod::kChangedData
                              : SyncMethod::kUndefined;
}

void SettingsEditor::Show() {
  // Name and description come from the catalogue, the rest from the entry at the same index.
  const CatalogueTable& table = TableCatalogue()[mainptr_];
  const TableEntry& e = entry();
  shown_.table_name = std::string(table.name);
  shown_.description = std::string(table.description);
  shown_.interval = std::to_string(e.freq);
  shown_.last_update = LastUpdateText(e.lutm);
  shown_.auto_synchronize = e.reqd == 1;
  // The baselines are what Reset restores and what rule B compares with; rule A compares with the
  // entry's savedReqd and savedFreq instead.
  baseReqd_ = shown_.auto_synchronize;
  baseFreq_ = e.freq;
  baseSyme_ = e.syme;
  ShowMethod(e.syme);
  save_enabled_ = false;
}

// A baseline of 0 (no method stored) counts as unchanged whatever option is shown, so rule A alone
// never enables Save for a first method choice.
bool SettingsEditor::MethodUnchanged() const {
  return baseSyme_ == 0 || (baseSyme_ == 1 && shown_.method == SyncMethod::kFullTable) ||
         (baseSyme_ == 2 && shown_.method == SyncMethod::kChangedData);
}

void SettingsEditor::RuleA() {
  const TableEntry& e = tables_[mainptr_];
  const std::optional<double> interval = IntervalValue(shown_.interval);
  // The interval is compared as a number, so " 5.0" equals a saved 5 while "5.4" does not; a text
  // that does not parse counts as changed and enables Save.
  const bool unchanged = (shown_.auto_synchronize ? 1 : 0) == e.savedReqd && interval &&
                         *interval == e.savedFreq && MethodUnchanged();
  save_enabled_ = !unchanged;
}

void SettingsEditor::CheckClicked(bool checked) {
  shown_.auto_synchronize = checked;
  RuleA();
}

void SettingsEditor::CheckLostFocus() { RuleA(); }

void SettingsEditor::SetIntervalText(std::string text) {
  // Cuts only text longer than four characters; each pass moves end past one lead byte and its
  // continuation bytes (10xxxxxx), so a multibyte character is never split. E.g. "12345" stops at
  // end 4 and becomes "1234".
  if (Utf8Length(text) > kIntervalMaxLength) {
    // Cut by characters, not bytes.
    std::size_t end = 0;
    for (std::size_t n = 0; n < kIntervalMaxLength && end < text.size(); ++n) {
      ++end;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    text.resize(end);
  }
  shown_.interval = std::move(text);
}

// Shared by IntervalLostFocus and Save, so both refuse the same texts with the same messages.
std::optional<double> SettingsEditor::CheckedInterval() {
  const std::optional<double> interval = IntervalValue(shown_.interval);
  if (!interval) {
    // A text that is no number would be saved as some number the operator never typed.
    prompt_.ShowMessage(kOnlyNumerics, MessageIcon::kNone);
    return std::nullopt;
  }
  // "-0" included: no interval below none.
  if (std::signbit(*interval)) {
    prompt_.ShowMessage(kNegativeInterval, MessageIcon::kNone);
    return std::nullopt;
  }
  return interval;
}

bool SettingsEditor::IntervalLostFocus() {
  if (!CheckedInterval()) return false;
  RuleA();
  return true;
}

void SettingsEditor::MethodSelected(SyncMethod method) {
  shown_.method = method;
  // Rule B: enabled exactly when the chosen method's integer value differs from baseSyme_,
  // ignoring the check box and the interval; with baseSyme_ 0 either option enables Save.
  save_enabled_ = static_cast<std::int32_t>(method) != baseSyme_;
}

void SettingsEditor::Save() {
  const std::optional<double> interval = CheckedInterval();
  if (!interval) return;
  const int reqd = shown_.auto_synchronize ? 1 : 0;
  const std::int32_t syme = static_cast<std::int32_t>(shown_.method);
  TableEntry& e = entry();
  // The entry holds whole minutes: 1.5 becomes 2 and 2.5 becomes 2, while SaveRow below receives
  // the unrounded value, so the stored row keeps 1.5.
  e.reqd = reqd;
  e.freq = static_cast<std::int32_t>(std::nearbyint(*interval));  // halves to even
  // savedReqd and savedFreq are what rule A compares with; they are set before the write, so a
  // failed write leaves these new values in the entry, as the header states.
  e.savedReqd = e.reqd;
  e.savedFreq = e.freq;
  e.syme = syme;
  try {
    TableSettings::SaveRow(connection_, TableCatalogue()[mainptr_].name, *interval, reqd, syme);
  } catch (...) {
    // Returns before the baselines move, so save_enabled_ and what Reset restores stay as they
    // were.
    prompt_.ShowMessage(CurrentError().description(), MessageIcon::kNone);
    return;
  }
  save_enabled_ = false;
  baseReqd_ = shown_.auto_synchronize;
  // baseFreq_ keeps the typed value, not the rounded freq, so Reset shows "1.5" after 1.5 was
  // saved.
  baseFreq_ = *interval;
  baseSyme_ = syme;
}

void SettingsEditor::Reset() {
  shown_.auto_synchronize = baseReqd_;
  shown_.interval = Variant(baseFreq_).ToText();
  ShowMethod(baseSyme_);
  save_enabled_ = false;
}

// Reads the facts first, so a table never copied throws before any question is asked; only Yes
// writes the allowance, and read and write failures end in the same message.
void SettingsEditor::AllowShrink() {
  const std::string_view table = TableCatalogue()[mainptr_].name;
  try {
    const ShrinkFacts facts = ReadShrinkFacts(connection_, table);
    if (prompt_.AskYesNo(ShrinkQuestion(facts), "Allow Shrink", Answer::kNo) != Answer::kYes) {
      return;
    }
    console::AllowShrink(connection_, table);
    prompt_.ShowMessage(ShrinkAllowedText(facts), MessageIcon::kInformation);
  } catch (...) {
    prompt_.ShowMessage(CurrentError().description(), MessageIcon::kNone);
  }
}

}  // namespace qor::console
