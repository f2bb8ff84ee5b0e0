/*
 * Implements the message box and alert box served to connections. clsMessHandler writes entries
 * into the host's TextBoxes, writes a full box to its history file before restarting it, and ties
 * alert causes to the lines of the entry they follow. Connections reach the members only through
 * Call, which finds the name in a table built once and checks argument counts before any member
 * runs. TextBox keeps its text, a running count of line breaks and a generation number, and passes
 * every change to an optional view. Any SetText gives the box a new generation, so line numbers
 * recorded earlier are known to be stale.
 */
#include "console/rules/mess_handler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/date_time.h"
#include "common/error.h"
#include "common/error_numbers.h"
#include "common/text.h"
#include "messaging/message_protocol.h"

namespace qor::console {
namespace {

std::string NowText() { return Variant(DateTime::Now()).ToText(); }

std::string HistoryFilePath(const std::string& log_directory, const BoxFiles& files) {
  return log_directory + "/" + std::string(files.history_file);
}

// The line a box restarts with, for example "(time) Message Box History Written to Log File:
// dir/MessageBoxLog.txt" followed by "\r\n".
std::string TruncationLine(const std::string& log_directory, const BoxFiles& files) {
  return "(" + NowText() + ") " + std::string(files.truncation_text) +
         HistoryFilePath(log_directory, files) + std::string(kCrLf);
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"" + std::string(kCrLf);
}

// A message argument as the member takes it: any value but Null, as text.
std::string MessageArgument(const std::string& member, const Variant& value) {
  // Raised in the wrapper before the member runs, so a Null message writes nothing.
  if (value.IsNull()) {
    throw Error(kInvalidUseOfNull, std::string(protocol::kMessHandlerClass),
                "Invalid use of Null: the message of " + member);
  }
  return value.ToText();
}

using Members = protocol::MemberTable<clsMessHandler>;

const Members& MemberTable() {
  // Built once, on first use, as a function-local static, and shared by all instances.
  static const Members members = [] {
    using Args = std::span<const Variant>;
    // none, entry and read wrap the three common member shapes: no arguments, a time with a
    // message, and a text result. Each checks the count first, so a wrong count calls nothing.
    auto none = [](const char* name, void (clsMessHandler::*member)()) {
      return [name, member](clsMessHandler& h, Args args) {
        protocol::RequireArgumentCount(protocol::kMessHandlerClass, name, args, 0);
        (h.*member)();
        return Variant();
      };
    };
    auto entry = [](const char* name,
                    void (clsMessHandler::*member)(const Variant&, const std::string&)) {
      return [name, member](clsMessHandler& h, Args args) {
        protocol::RequireArgumentCount(protocol::kMessHandlerClass, name, args, 2);
        (h.*member)(args[0], MessageArgument(name, args[1]));
        return Variant();
      };
    };
    auto read = [](const char* name, std::string (clsMessHandler::*member)()) {
      return [name, member](clsMessHandler& h, Args args) {
        protocol::RequireArgumentCount(protocol::kMessHandlerClass, name, args, 0);
        return Variant((h.*member)());
      };
    };
    Members m;
    m.Add("writeToMessageBox", entry("writeToMessageBox", &clsMessHandler::writeToMessageBox))
        .Add("cleanMessageBox", none("cleanMessageBox", &clsMessHandler::cleanMessageBox))
        .Add("readMessageBox", read("readMessageBox", &clsMessHandler::readMessageBox))
        .Add("writeMessBoxToLog", none("writeMessBoxToLog", &clsMessHandler::writeMessBoxToLog))
        .Add("WriteToAlertBox", entry("WriteToAlertBox", &clsMessHandler::WriteToAlertBox))
        .Add("cleanAlertBox", none("cleanAlertBox", &clsMessHandler::cleanAlertBox))
        .Add("readAlertBox", read("readAlertBox", &clsMessHandler::readAlertBox))
        .Add("writeAlertBoxtoLog", none("writeAlertBoxtoLog", &clsMessHandler::writeAlertBoxtoLog))
        .Add("WriteAlertCause",
             [](clsMessHandler& h, Args args) {
               // WriteAlertCause and WriteProgress have shapes of their own, so each gets its own
               // wrapper.
               protocol::RequireArgumentCount(protocol::kMessHandlerClass, "WriteAlertCause", args,
                                              1);
               h.WriteAlertCause(MessageArgument("WriteAlertCause", args[0]));
               return Variant();
             })
        .Add("readProgress", read("readProgress", &clsMessHandler::readProgress))
        .Add("WriteProgress", [](clsMessHandler& h, Args args) {
          protocol::RequireArgumentCount(protocol::kMessHandlerClass, "WriteProgress", args, 3);
          h.WriteProgress(MessageArgument("WriteProgress", args[0]), args[1].ToInteger(),
                          args[2].ToDouble());
          return Variant();
        });
    return m;
  }();
  return members;
}

// The line breaks of a piece as the fields count them.
std::size_t LineBreaks(std::string_view piece) {
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    // A "\r\n" counts once, through its '\n', while a lone '\r' counts on its own. For example,
    // "a\r\nb\rc\n" gives 3.
    if (piece[i] == '\n' || (piece[i] == '\r' && (i + 1 == piece.size() || piece[i + 1] != '\n'))) {
      ++breaks;
    }
  }
  return breaks;
}

std::uint64_t NextGeneration() {
  static std::uint64_t last = 0;  // the console's boxes live on one thread
  // Each call returns a new number, so no two texts of any boxes share a generation.
  return ++last;
}

}  // namespace

TextBox::TextBox() : generation_(NextGeneration()) {}

std::size_t TextBox::length() const { return Utf8Length(text_); }

void TextBox::SetText(std::string text) {
  text_ = std::move(text);
  // Recounted from the whole new text, whereas Append adds only the piece's breaks.
  lines_ = LineBreaks(text_);
  generation_ = NextGeneration();
  // Notes point at lines of the old text, so they go with it; the view is told the new text
  // without notes.
  notes_.clear();
  if (view_ != nullptr) view_->TextReset(text_);
}

void TextBox::Append(const std::string& piece) {
  text_ += piece;
  lines_ += LineBreaks(piece);
  if (view_ != nullptr) view_->TextAppended(piece);
}

void TextBox::AddNote(Note note) {
  notes_.push_back(std::move(note));
  if (view_ != nullptr) view_->NoteAdded(notes_.back());
}

const TextBox::Note* TextBox::NoteAt(std::size_t line) const {
  for (const Note& note : notes_) {
    // Notes are searched in the order they were added, and the first one covering the line wins.
    if (line >= note.first_line && line <= note.last_line) return &note;
  }
  return nullptr;
}

// Replays the text and then every note, so a view attached late shows the same as one attached
// from the start.
void TextBox::SetView(View* view) {
  view_ = view;
  if (view_ == nullptr) return;
  view_->TextReset(text_);
  for (const Note& note : notes_) view_->NoteAdded(note);
}

std::string EntryLine(const Variant& iTime, std::string_view iMessage) {
  return "(" + iTime.ToText() + ") " + std::string(iMessage) + std::string(kCrLf);
}

void WriteHistoryRecord(std::string& log_directory, const BoxFiles& files,
                        const std::string& box_text) {
  // The blank directory is replaced in the caller's string, the host's shared one, so later
  // records and truncation lines use it too. "/tmp" is used when the system's temporary directory
  // cannot be found.
  if (Trim(log_directory).empty()) {
    std::error_code ec;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    log_directory = ec ? "/tmp" : temporary.string();
  }
  std::string record = Quoted(kHistorySeparator) + Quoted(NowText()) + Quoted(box_text);
  // Written in one piece, so that a record is never split by another writer's.
  std::ofstream out(HistoryFilePath(log_directory, files),
                    std::ios::binary | std::ios::app | std::ios::out);
  out.write(record.data(), static_cast<std::streamsize>(record.size()));
  // A failure loses this record and nothing else: the box is cut all the same.
}

clsMessHandler::clsMessHandler(MessHandlerHost& host) : host_(host) { host_.AddToInstanceCount(1); }

// Tells the host that this instance's copy has ended and that its alerts take no more causes, then
// lowers the count.
clsMessHandler::~clsMessHandler() {
  if (!progress_table_.empty()) host_.ProgressEnded(progress_table_);
  if (wrote_alert_) host_.AlertWriterGone(this);
  host_.AddToInstanceCount(-1);
}

// For example, a box at 3201 characters is written to history and restarted before the new entry
// goes in, while one at 3200 just grows. The history must be written before SetText, which
// replaces the text.
void clsMessHandler::AddEntry(TextBox& box, const BoxFiles& files, HistoryWriter write_history,
                              const Variant& iTime, const std::string& iMessage) {
  // Measured before the entry: a box holds up to the limit plus one entry.
  if (box.length() > kBoxLimit) {
    (this->*write_history)(box.text());
    // LogDirectory is read after the history write, which may have replaced a blank one, so the
    // line names the file actually written.
    box.SetText(TruncationLine(host_.LogDirectory(), files));
  }
  box.Append(EntryLine(iTime, iMessage));
}

void clsMessHandler::writeToMessageBox(const Variant& iTime, const std::string& iMessage) {
  AddEntry(host_.MessageBox(), kMessageBoxFiles, &clsMessHandler::WriteMessageBoxHistory, iTime,
           iMessage);
}

void clsMessHandler::cleanMessageBox() { host_.MessageBox().SetText(""); }

std::string clsMessHandler::readMessageBox() { return host_.MessageBox().text(); }

void clsMessHandler::writeMessBoxToLog() { WriteMessageBoxHistory(host_.MessageBox().text()); }

void clsMessHandler::WriteMessageBoxHistory(const std::string& text) {
  WriteHistoryRecord(host_.LogDirectory(), kMessageBoxFiles, text);
}

void clsMessHandler::WriteToAlertBox(const Variant& iTime, const std::string& iMessage) {
  TextBox& box = host_.AlertBox();
  AddEntry(box, kAlertBoxFiles, &clsMessHandler::WriteAlertBoxHistory, iTime, iMessage);
  // The entry ends with its line break: its lines are those before the box's last break.
  const std::size_t entry_lines = std::max<std::size_t>(1, LineBreaks(EntryLine(iTime, iMessage)));
  last_alert_ = AlertEntry{box.generation(), box.lines() - entry_lines, box.lines() - 1};
  wrote_alert_ = true;
  // The host hears of the alert, then the window is shown; AlertBox above opened it if needed,
  // which ShowAlerts requires.
  host_.AlertWritten(this, iMessage);
  host_.ShowAlerts();
}

void clsMessHandler::WriteProgress(const std::string& iTable, long long iRows, double iElapsed) {
  // Only the latest table is remembered; the destructor reports that one as ended.
  progress_table_ = iTable;
  host_.ProgressReported(iTable, iRows, iElapsed);
}

void clsMessHandler::WriteAlertCause(const std::string& iCause) {
  // Whoever sends the alert on holds it for its cause, whether or not the box still shows it.
  if (wrote_alert_) host_.AlertCauseWritten(this, iCause);
  TextBox* box = host_.OpenAlertBox();
  // The cause is dropped when the alerts window is closed, when this instance wrote no alert, or
  // when the box was restarted or cleaned since the entry, which changes its generation.
  if (box == nullptr || !last_alert_ || last_alert_->generation != box->generation()) return;
  box->AddNote({last_alert_->first_line, last_alert_->last_line, iCause});
}

void clsMessHandler::cleanAlertBox() { host_.AlertBox().SetText(""); }

std::string clsMessHandler::readAlertBox() { return host_.AlertBox().text(); }

void clsMessHandler::writeAlertBoxtoLog() { WriteAlertBoxHistory(host_.AlertBox().text()); }

void clsMessHandler::WriteAlertBoxHistory(const std::string& text) {
  WriteHistoryRecord(host_.LogDirectory(), kAlertBoxFiles, text);
}

Variant clsMessHandler::Call(const std::string& member, std::span<const Variant> args) {
  // Lookup and dispatch all go through the shared table, with this instance as the target.
  return MemberTable().Call(*this, protocol::kMessHandlerClass, member, args);
}

}  // namespace qor::console
