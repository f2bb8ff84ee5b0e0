// The rules of the settings frame, without its window: what it shows for the selected table
// (`mainptr`), when "&Save" and "R&eset" are enabled, the interval's validation, and what
// Save and Reset do. The frame's controls only pass their events here and show the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/prompt.h"
#include "common/sync_method.h"
#include "console/rules/table_settings.h"
#include "localdb/connection.h"

namespace qor::console {

inline constexpr const char* kOnlyNumerics = " Only Numerics ";
// A negative interval would copy the table at every tick of the timer.
inline constexpr const char* kNegativeInterval =
    "The interval must not be negative: enter the minutes between two timed copies (0 for "
    "none)";
// The interval field takes at most four characters: the longest interval is 9999 minutes.
inline constexpr std::size_t kIntervalMaxLength = 4;

// The number that an interval text holds: blanks around it, an optional sign, digits with at
// most one decimal point ("5", " 15", "-3", "1.5", ".5"). Nothing for any other text, an empty
// one or blanks alone among them.
std::optional<double> IntervalValue(std::string_view text);

// What the settings frame shows.
struct ShownSettings {
  std::string table_name;
  std::string description;
  bool auto_synchronize = false;               // Chk_Data_Transfer
  SyncMethod method = SyncMethod::kUndefined;  // the option selected; kUndefined: none
  std::string interval;                        // txt_timer
  std::string last_update;                     // txt_last_update_time
};

class SettingsEditor {
 public:
  // REQUIRES: `tables`, `connection` and `prompt` outlive the editor; the connection stays
  // open.
  SettingsEditor(TableSettings& tables, localdb::Connection& connection, Prompt& prompt);

  // The selected table's catalogue index (0 at start-up).
  int mainptr() const { return mainptr_; }
  void Select(int index);

  // show_frame_info: shows the settings of entry `mainptr`; they become the baselines, and
  // Save and Reset end disabled.
  void Show();

  const ShownSettings& shown() const { return shown_; }
  // Whether "&Save" (button and menu entry) and "R&eset" are enabled.
  bool save_enabled() const { return save_enabled_; }

  // The check box was clicked to `checked`: rule A.
  void CheckClicked(bool checked);
  // The check box lost the focus: rule A.
  void CheckLostFocus();
  // The interval as typed (cut to its four characters); no rule runs yet.
  void SetIntervalText(std::string text);
  // The interval field lost the focus. A text that is no number shows kOnlyNumerics, a negative
  // number kNegativeInterval, and returns false: the focus stays in the field and Save stays as
  // it was. Otherwise rule A.
  bool IntervalLostFocus();
  // "Full Table" or "Changed Data" was selected: rule B.
  void MethodSelected(SyncMethod method);

  // "&Save": the shown settings go into the entry and into tstables, and become the
  // baselines. A failed write shows its description; the entry keeps the new values and the
  // buttons stay as they were. An interval that is no number shows kOnlyNumerics, a negative
  // one kNegativeInterval, and saves nothing.
  void Save();
  // "R&eset": shows the baselines again; nothing is written.
  void Reset();
  // "Allow Shr&ink...": asks whether the next full copy of the table shown may replace its
  // rows by however few the ERP lists (naming its rows now and its last refusal), and on Yes
  // allows it once (shrink_allowance.h), saying so. A failure shows its description.
  void AllowShrink();

 private:
  TableEntry& entry() { return tables_[mainptr_]; }
  // Rule A: Save and Reset are disabled exactly when the check box, the interval and the
  // method all stand as last saved.
  void RuleA();
  bool MethodUnchanged() const;
  // The interval shown, or nothing after its refusal was shown.
  std::optional<double> CheckedInterval();
  void ShowMethod(std::int32_t syme);

  TableSettings& tables_;
  localdb::Connection& connection_;
  Prompt& prompt_;
  int mainptr_ = 0;
  ShownSettings shown_;
  bool save_enabled_ = false;
  bool baseReqd_ = false;
  double baseFreq_ = 0;
  std::int32_t baseSyme_ = 0;
};

}  // namespace qor::console
