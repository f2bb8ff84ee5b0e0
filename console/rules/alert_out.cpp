/*
 * Turns an alert-box message into the alert that leaves the console. MakeAlert stamps it with the
 * local time and the host, turns its line ends into "\n" and finds the catalogue table named on
 * its first line. AlertJson serialises it as a line of JSON, and AlertLine folds it into one
 * escaped line for a log. A caller sets the cause between MakeAlert and either output, since both
 * read it.
 */
#include "console/rules/alert_out.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "common/text.h"
#include "console/rules/console_catalogue.h"

namespace qor::console {
namespace {

// Matched only at the start of the trimmed first line; the table name follows it directly.
constexpr std::string_view kTableMarker = "Data copy of Table ";
// The longest alert line a log takes (the journal's field, a log line).
constexpr std::size_t kLineLimit = 4000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Ends at the first "\r" or "\n", so "a\r\nb" and "a\nb" both give "a".
std::string_view FirstLine(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsRule(std::string_view line) {
  // Example: "------" is a rule; "--x" and an empty line are not.
  return !line.empty() && line.find_first_not_of('-') == std::string_view::npos;
}

}  // namespace

std::string AlertTable(std::string_view message) {
  std::string_view line = TrimView(FirstLine(message));
  if (!line.starts_with(kTableMarker)) return "";
  line.remove_prefix(kTableMarker.size());
  // The name ends where the sentence goes on: a blank, its full stop, or a colon.
  const std::size_t end = line.find_first_of(" \t.:");
  const std::string_view name = line.substr(0, end);
  if (name.empty()) return "";
  // The workers take a table's name in any case; the catalogue has it in small letters.
  const std::optional<int> index = CatalogueIndex(ToLower(name));
  if (!index) return "";
  return std::string(TableCatalogue()[static_cast<std::size_t>(*index)].name);
}

std::string LocalTimeWithOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  // strftime writes the offset as +0100; ISO 8601's extended form has its colon.
  std::string result(text);
  // Inserts before the last two characters: "+0100" becomes "+01:00".
  if (result.size() >= 5) result.insert(result.size() - 2, ":");
  return result;
}

OutgoingAlert MakeAlert(std::string_view message, std::string_view host) {
  OutgoingAlert alert;
  alert.time = LocalTimeWithOffset();
  alert.table = AlertTable(message);
  alert.host = std::string(host);
  std::string text;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r') {
      text += '\n';
      // A "\r\n" pair becomes one "\n", and a lone "\r" becomes "\n" too.
      if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
    } else {
      text += message[i];
    }
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  alert.text = std::move(text);
  return alert;
}

std::string AlertJson(const OutgoingAlert& alert) {
  const nlohmann::json json = {{"time", alert.time},
                               {"table", alert.table},
                               {"text", alert.text},
                               {"cause", alert.cause},
                               {"host", alert.host}};
  // The replace handler puts U+FFFD in place of invalid UTF-8 rather than letting dump throw, as
  // it does by default.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string AlertLine(const OutgoingAlert& alert) {
  std::string joined;
  std::string_view rest = alert.text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = TrimView(rest.substr(0, end));
    // The last line has no "\n" after it, so rest empties rather than taking substr(npos + 1).
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || IsRule(line)) continue;
    if (!joined.empty()) joined += ' ';
    joined += line;
  }
  if (!alert.cause.empty()) joined += " Cause: " + alert.cause;
  // Escapes control characters, a tab becoming "\t", and bounds the line by kLineLimit.
  return EscapeControls(joined, kLineLimit, false);
}

}  // namespace qor::console
