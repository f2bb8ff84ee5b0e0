#include "console/rules/mess_handler.h"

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

std::string TruncationLine(const std::string& log_directory, const BoxFiles& files) {
  return "(" + NowText() + ") " + std::string(files.truncation_text) +
         HistoryFilePath(log_directory, files) + std::string(kCrLf);
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"" + std::string(kCrLf);
}

// A message argument as the member takes it: any value but Null, as text.
std::string MessageArgument(const std::string& member, const Variant& value) {
  if (value.IsNull()) {
    throw Error(kInvalidUseOfNull, std::string(protocol::kMessHandlerClass),
                "Invalid use of Null: the message of " + member);
  }
  return value.ToText();
}

using Members = protocol::MemberTable<clsMessHandler>;

const Members& MemberTable() {
  static const Members members = [] {
    using Args = std::span<const Variant>;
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
        .Add("writeAlertBoxtoLog", none("writeAlertBoxtoLog", &clsMessHandler::writeAlertBoxtoLog));
    return m;
  }();
  return members;
}

}  // namespace

std::size_t TextBox::length() const { return Utf8Length(text_); }

void TextBox::SetText(std::string text) {
  text_ = std::move(text);
  if (view_ != nullptr) view_->TextReset(text_);
}

void TextBox::Append(const std::string& piece) {
  text_ += piece;
  if (view_ != nullptr) view_->TextAppended(piece);
}

void TextBox::SetView(View* view) {
  view_ = view;
  if (view_ != nullptr) view_->TextReset(text_);
}

std::string EntryLine(const Variant& iTime, std::string_view iMessage) {
  return "(" + iTime.ToText() + ") " + std::string(iMessage) + std::string(kCrLf);
}

void WriteHistoryRecord(std::string& log_directory, const BoxFiles& files,
                        const std::string& box_text) {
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

clsMessHandler::~clsMessHandler() { host_.AddToInstanceCount(-1); }

void clsMessHandler::AddEntry(TextBox& box, const BoxFiles& files, HistoryWriter write_history,
                              const Variant& iTime, const std::string& iMessage) {
  // Measured before the entry: a box holds up to the limit plus one entry.
  if (box.length() > kBoxLimit) {
    (this->*write_history)(box.text());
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
  AddEntry(host_.AlertBox(), kAlertBoxFiles, &clsMessHandler::WriteAlertBoxHistory, iTime,
           iMessage);
  host_.ShowAlerts();
}

void clsMessHandler::cleanAlertBox() { host_.AlertBox().SetText(""); }

std::string clsMessHandler::readAlertBox() { return host_.AlertBox().text(); }

void clsMessHandler::writeAlertBoxtoLog() { WriteAlertBoxHistory(host_.AlertBox().text()); }

void clsMessHandler::WriteAlertBoxHistory(const std::string& text) {
  WriteHistoryRecord(host_.LogDirectory(), kAlertBoxFiles, text);
}

Variant clsMessHandler::Call(const std::string& member, std::span<const Variant> args) {
  return MemberTable().Call(*this, protocol::kMessHandlerClass, member, args);
}

}  // namespace qor::console
