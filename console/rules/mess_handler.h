// `clsMessHandler`, the class that the console serves as "QORServer.clsMessHandler": the
// message box and the alert box, their history files and the instance counter.
//
// Every entry is one line: the caller's time in parentheses, a blank, the message. Before an
// entry goes into a box that holds more than kBoxLimit characters, the whole box is appended
// to its history file in the log directory and the box restarts with a line naming that file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"
#include "messaging/message_server.h"

namespace qor::console {

inline constexpr std::size_t kBoxLimit = 3200;
inline constexpr std::string_view kHistorySeparator =
    "==============================================";

// A box's history file and the text that its truncation line starts with.
struct BoxFiles {
  std::string_view history_file;
  std::string_view truncation_text;
};
inline constexpr BoxFiles kMessageBoxFiles{"MessageBoxLog.txt",
                                           "Message Box History Written to Log File: "};
inline constexpr BoxFiles kAlertBoxFiles{"AlertBoxLog.txt",
                                         "Alert Box History Written to Log File: "};

// A box's text, line ends "\r\n", and the field that shows it. Lines of the text may carry a
// note (the cause behind an alert), which is not part of the text: the field shows it where the
// lines are pointed at.
class TextBox {
 public:
  // A note on the lines `first_line` to `last_line` of the text (counted from 0).
  struct Note {
    std::size_t first_line = 0;
    std::size_t last_line = 0;
    std::string text;
  };

  class View {
   public:
    virtual ~View() = default;
    // The box holds `text` now, without notes.
    virtual void TextReset(const std::string& text) = 0;
    // `piece` was added at the end.
    virtual void TextAppended(const std::string& piece) = 0;
    // `note` was put on lines already shown.
    virtual void NoteAdded(const Note& note) {}
  };

  TextBox();

  const std::string& text() const { return text_; }
  // Characters, not bytes.
  std::size_t length() const;
  // The line breaks so far (each "\r\n" of a piece, or a lone "\r" or "\n", is one): the line
  // that the next piece starts on.
  std::size_t lines() const { return lines_; }
  // Changes whenever SetText replaces the text (the box restarted, cleaned or discarded), so
  // that lines counted before mean nothing after. Unique among all boxes of the process.
  std::uint64_t generation() const { return generation_; }
  void SetText(std::string text);
  void Append(const std::string& piece);
  // Puts `note` on its lines. REQUIRES: they are lines of the text.
  void AddNote(Note note);
  // The note on `line`, or nullptr.
  const Note* NoteAt(std::size_t line) const;
  // The field to keep up to date from now on (nullptr: none). It is told the text at once.
  void SetView(View* view);

 private:
  std::string text_;
  std::size_t lines_ = 0;
  std::uint64_t generation_;
  std::vector<Note> notes_;
  View* view_ = nullptr;
};

// What `clsMessHandler` works on: the console's boxes, its log directory and its instance
// counter `txtRefCount`. The main window provides it.
class MessHandlerHost {
 public:
  virtual ~MessHandlerHost() = default;
  virtual TextBox& MessageBox() = 0;
  // The alert box. Opens the alerts window, hidden and with an empty box, when it is not open.
  virtual TextBox& AlertBox() = 0;
  // The alert box while the alerts window is open, else nullptr (nothing is opened).
  virtual TextBox* OpenAlertBox() = 0;
  // Shows the alerts window (modeless). REQUIRES: it is open.
  virtual void ShowAlerts() = 0;
  // The log directory chosen at login, shared with the rest of the console.
  virtual std::string& LogDirectory() = 0;
  // Sets `txtRefCount` to its value plus `delta`.
  virtual void AddToInstanceCount(int delta) = 0;
  // A worker's progress (WriteProgress): its table, its rows so far and the seconds since its
  // job started. Kept by whoever shows it; by default nobody.
  virtual void ProgressReported(const std::string& table, long long rows, double elapsed) {}
  // The worker that reported progress for `table` released its instance: its copy is over.
  virtual void ProgressEnded(const std::string& table) {}
  // The copies in progress as ProgressListText writes them; by default none.
  virtual std::string ProgressList() { return ""; }
  // An alert entry's message as `writer` (the instance) put it in the alert box, for whoever
  // sends alerts beyond the box (the journal, an operator's command). By default nobody.
  virtual void AlertWritten(const void* writer, const std::string& message) {}
  // The cause that `writer` sent after its last alert entry.
  virtual void AlertCauseWritten(const void* writer, const std::string& cause) {}
  // `writer`, which wrote an alert entry, is gone: no cause follows any more.
  virtual void AlertWriterGone(const void* writer) {}
};

// "(" + the time's text + ") " + message + "\r\n". The time is shown as the console shows a
// value of its kind (a date-time in the locale's short date and time).
std::string EntryLine(const Variant& iTime, std::string_view iMessage);

// Appends a history record of `box_text` to the box's history file in the log directory: the
// separator, the current date and time and the box's text, each in double quotes and followed
// by "\r\n" (quotes and line breaks inside stay as they are). A blank log directory becomes
// the system's temporary directory first, and stays so. Never fails visibly: a record that
// cannot be written is lost.
void WriteHistoryRecord(std::string& log_directory, const BoxFiles& files,
                        const std::string& box_text);

// One instance of the class. Creating one adds 1 to the host's instance counter, destroying it
// subtracts 1. REQUIRES: the host outlives every instance.
class clsMessHandler : public protocol::Instance {
 public:
  explicit clsMessHandler(MessHandlerHost& host);
  ~clsMessHandler() override;
  clsMessHandler(const clsMessHandler&) = delete;
  clsMessHandler& operator=(const clsMessHandler&) = delete;

  // The members in the order of the class's method table (the private history writers hold
  // places 5 and 10).
  void writeToMessageBox(const Variant& iTime, const std::string& iMessage);
  void cleanMessageBox();
  std::string readMessageBox();
  void writeMessBoxToLog();
  void WriteToAlertBox(const Variant& iTime, const std::string& iMessage);
  void cleanAlertBox();
  std::string readAlertBox();
  void writeAlertBoxtoLog();
  // `WriteAlertCause`: `iCause` (what a failure's fixed text does not say) becomes the note of
  // the alert entry that this instance wrote last, while that entry is still in the box; else
  // it is dropped. A member beyond the design's: a console that does not know it answers
  // kUnknownMember, and the caller goes on without it.
  void WriteAlertCause(const std::string& iCause);
  // `WriteProgress`: a running copy's rows so far and the seconds since its job started, for
  // the host to show. A member beyond the design's, as WriteAlertCause is.
  void WriteProgress(const std::string& iTable, long long iRows, double iElapsed);
  // `readProgress`: the copies in progress (ProgressListText), for a status command.
  std::string readProgress() { return host_.ProgressList(); }

  // A call by name (without regard to case) from a connection. Raises Error(kUnknownMember)
  // for a name that is no member and Error(kInvalidProcedureCall) for arguments that do not
  // fit; neither changes anything.
  Variant Call(const std::string& member, std::span<const Variant> args) override;

 private:
  void WriteMessageBoxHistory(const std::string& text);
  void WriteAlertBoxHistory(const std::string& text);
  using HistoryWriter = void (clsMessHandler::*)(const std::string& text);
  // Adds an entry to `box`, writing its history and restarting it first when it is full.
  void AddEntry(TextBox& box, const BoxFiles& files, HistoryWriter write_history,
                const Variant& iTime, const std::string& iMessage);

  MessHandlerHost& host_;
  // The lines of the alert entry that this instance wrote last, in the box of that generation.
  struct AlertEntry {
    std::uint64_t generation = 0;
    std::size_t first_line = 0;
    std::size_t last_line = 0;
  };
  std::optional<AlertEntry> last_alert_;
  // Whether this instance wrote an alert entry (even one that a full box has written away).
  bool wrote_alert_ = false;
  // The table whose progress this instance reported: its copy ends with the instance.
  std::string progress_table_;
};

}  // namespace qor::console
