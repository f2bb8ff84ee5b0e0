#include "messaging/message_protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "common/text.h"

namespace qor::protocol {
namespace {

using nlohmann::json;

constexpr const char* kSource = "clsMessHandler protocol";

[[noreturn]] void Malformed(const std::string& what) {
  throw Error(kInvalidProcedureCall, kSource, "Malformed message: " + what);
}

json EncodeValue(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::kNull:
      return {{"type", "null"}, {"value", nullptr}};
    case Variant::Kind::kInteger:
      return {{"type", "integer"}, {"value", *v.AsInteger()}};
    case Variant::Kind::kDouble:
      return {{"type", "double"}, {"value", *v.AsDouble()}};
    case Variant::Kind::kText:
      return {{"type", "text"}, {"value", EscapeInvalidUtf8(*v.AsText())}};
    case Variant::Kind::kDateTime:
      return {{"type", "datetime"}, {"value", v.AsDateTime()->ToIso()}};
    case Variant::Kind::kBoolean:
      return {{"type", "boolean"}, {"value", *v.AsBoolean()}};
  }
  return nullptr;
}

Variant DecodeValue(const json& j) {
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
    Malformed("an argument needs a \"type\"");
  }
  const std::string type = j["type"];
  const json& value = j.contains("value") ? j["value"] : json();
  if (type == "null") return Variant();
  if (type == "integer" && value.is_number_integer()) return Variant(value.get<long long>());
  if (type == "double" && value.is_number()) return Variant(value.get<double>());
  if (type == "text" && value.is_string()) return Variant(value.get<std::string>());
  if (type == "boolean" && value.is_boolean()) return Variant(value.get<bool>());
  if (type == "datetime" && value.is_string()) {
    if (auto dt = DateTime::ParseIso(value.get<std::string>())) return Variant(*dt);
  }
  Malformed("an argument of type \"" + type + "\" has no fitting value");
}

std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// JSON text as it goes out. Every text put into it was made valid UTF-8 on the way in; the
// replacement is the last guard, so that encoding never raises.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

json Parse(std::string_view text) {
  try {
    // A peer that writes another encoding (Latin-1 text, a file name's stray byte) is read by
    // the same rule as the sender applies: each such byte becomes the text \xNN. In the JSON
    // text that is an escaped backslash, so inside a string it reads back as the sender's
    // escape would, and the parser never sees a byte that is not UTF-8.
    return json::parse(EscapeInvalidUtf8(text, "\\\\x"));
  } catch (const json::exception& e) {
    Malformed(e.what());
  }
}

}  // namespace

std::filesystem::path RuntimeDirectory() {
  if (const char* dir = std::getenv("QOR_RUNTIME_DIR"); dir && *dir) return dir;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    return std::filesystem::path(xdg) / "qor";
  }
  return "/tmp/qor-" + std::to_string(getuid());
}

std::filesystem::path SocketPath(std::string_view class_id) {
  return RuntimeDirectory() / std::string(class_id);
}

namespace {

[[noreturn]] void Untrusted(const std::filesystem::path& path, const std::string& why) {
  throw Error(kPathFileAccessError, kSource, "The runtime directory " + path.string() + " " + why);
}

// A folder of this user, not a link, that neither group nor others may write to.
void CheckPrivateFolder(const std::filesystem::path& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0)
    Untrusted(dir, std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) Untrusted(dir, "is not a folder");
  if (st.st_uid != geteuid()) {
    Untrusted(dir, "belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
                       std::to_string(geteuid()) + ")");
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    Untrusted(dir, "may be written by other users (mode " + OctalMode(st.st_mode) + ")");
  }
}

}  // namespace

void EnsureRuntimeDirectory() {
  std::filesystem::path dir = RuntimeDirectory();
  std::error_code ec;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) {
    throw Error(kPathFileAccessError, kSource,
                "Cannot create the runtime directory " + dir.string() + ": " + ec.message());
  }
  if (mkdir(dir.c_str(), 0700) == 0) {
    // Ours from the start: owner only, whatever the umask left.
    chmod(dir.c_str(), 0700);
    return;
  }
  if (errno != EEXIST) {
    throw Error(
        kPathFileAccessError, kSource,
        "Cannot create the runtime directory " + dir.string() + ": " + std::strerror(errno));
  }
  // A folder that was there before is someone's choice: it is used as it is, or not at all.
  CheckPrivateFolder(dir);
}

void CheckRuntimeDirectory(std::string_view class_id) {
  std::filesystem::path dir = RuntimeDirectory();
  CheckPrivateFolder(dir);
  std::filesystem::path socket = dir / std::string(class_id);
  struct stat st {};
  if (lstat(socket.c_str(), &st) != 0) return;  // connecting will say that nothing listens
  if (!S_ISSOCK(st.st_mode))
    Untrusted(dir, "holds " + socket.filename().string() + " but it is no socket");
  if (st.st_uid != geteuid()) {
    Untrusted(dir, "holds a socket " + socket.filename().string() + " of user " +
                       std::to_string(st.st_uid) + ", not of this user (" +
                       std::to_string(geteuid()) + ")");
  }
}

std::string EncodeRequest(const Request& request) {
  json args = json::array();
  for (const Variant& v : request.args) args.push_back(EncodeValue(v));
  return Dump(json{{"call", EscapeInvalidUtf8(request.member)}, {"args", args}});
}

Request DecodeRequest(std::string_view text) {
  json j = Parse(text);
  if (!j.is_object() || !j.contains("call") || !j["call"].is_string()) {
    Malformed("a request needs a \"call\"");
  }
  Request request;
  request.member = j["call"].get<std::string>();
  if (j.contains("args")) {
    if (!j["args"].is_array()) Malformed("\"args\" must be a list");
    for (const json& a : j["args"]) request.args.push_back(DecodeValue(a));
  }
  return request;
}

std::string EncodeReply(const Reply& reply) {
  if (reply.ok) return Dump(json{{"ok", true}, {"result", EncodeValue(reply.result)}});
  return Dump(json{{"ok", false},
                   {"error",
                    {{"number", reply.error_number},
                     {"source", EscapeInvalidUtf8(reply.error_source)},
                     {"description", EscapeInvalidUtf8(reply.error_description)}}}});
}

Reply DecodeReply(std::string_view text) {
  json j = Parse(text);
  if (!j.is_object() || !j.contains("ok") || !j["ok"].is_boolean()) {
    Malformed("a reply needs \"ok\"");
  }
  Reply reply;
  reply.ok = j["ok"].get<bool>();
  if (reply.ok) {
    if (j.contains("result")) reply.result = DecodeValue(j["result"]);
    return reply;
  }
  const json& e = j.contains("error") ? j["error"] : json::object();
  if (!e.is_object()) Malformed("\"error\" must be an object");
  // A console's reply is outside input: a field of the wrong kind is a malformed reply, not a
  // fault of the worker.
  if (e.contains("number") && !e["number"].is_number_integer()) {
    Malformed("an error's \"number\" must be a whole number");
  }
  for (const char* text : {"source", "description"}) {
    if (e.contains(text) && !e[text].is_string()) {
      Malformed("an error's \"" + std::string(text) + "\" must be a text");
    }
  }
  reply.error_number = e.value("number", 0L);
  reply.error_source = e.value("source", std::string());
  reply.error_description = e.value("description", std::string());
  return reply;
}

std::string Frame(std::string_view payload) {
  std::uint32_t n = static_cast<std::uint32_t>(payload.size());
  std::string out;
  out.reserve(4 + payload.size());
  out += static_cast<char>((n >> 24) & 0xff);
  out += static_cast<char>((n >> 16) & 0xff);
  out += static_cast<char>((n >> 8) & 0xff);
  out += static_cast<char>(n & 0xff);
  out.append(payload);
  return out;
}

void FrameReader::Feed(const char* data, std::size_t size) {
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(data, size);
}

std::uint32_t FrameReader::Announced() const {
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[start_ + i]));
  };
  return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

bool FrameReader::Ready() const {
  if (buffered() < 4) return false;
  std::uint32_t n = Announced();
  return n > kMaxFrame || buffered() >= 4 + static_cast<std::size_t>(n);
}

std::optional<std::string> FrameReader::Next() {
  if (buffered() < 4) return std::nullopt;
  std::uint32_t n = Announced();
  if (n > kMaxFrame) {
    throw Error(kInvalidProcedureCall, kSource,
                "A message of " + std::to_string(n) + " bytes is larger than the limit of " +
                    std::to_string(kMaxFrame));
  }
  if (buffered() < 4 + static_cast<std::size_t>(n)) return std::nullopt;
  std::string payload = buffer_.substr(start_ + 4, n);
  start_ += 4 + static_cast<std::size_t>(n);
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return payload;
}

}  // namespace qor::protocol
