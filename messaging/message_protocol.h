// How the workers reach the console's "QORServer.clsMessHandler": one Unix-domain stream
// socket per class identifier in the runtime directory. Connecting creates an instance and
// closing the connection destroys it.
//
// On the socket each request and each reply is a frame: a 4-byte big-endian length, then that
// many bytes of UTF-8 JSON.
//   request: {"call": MEMBER, "args": [ARG, ...]}
//   reply:   {"ok": true, "result": ARG}  or
//            {"ok": false, "error": {"number": N, "source": S, "description": D}}
//   ARG:     {"type": "null" | "integer" | "double" | "text" | "datetime" | "boolean",
//             "value": ...}   (a datetime's value is "YYYY-MM-DD hh:mm:ss", local time)
// Every request gets exactly one reply, in order. Members match without regard to case. A
// frame longer than kMaxFrame is refused and the connection closed.
//
// Texts are bytes (a log directory's name on Linux may be in any encoding), while JSON holds
// UTF-8 only. One rule on both sides: a byte that is not part of valid UTF-8 travels as the
// four characters \xNN (EscapeInvalidUtf8). The sender applies it to every text it encodes;
// the receiver applies it to a payload that is not UTF-8 before parsing, so that a peer that
// wrote raw bytes is read as one that kept the rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/error_numbers.h"
#include "common/variant.h"

namespace qor::protocol {

inline constexpr std::string_view kMessHandlerClass = "QORServer.clsMessHandler";
inline constexpr std::size_t kMaxFrame = 1024 * 1024;

// A reply's error for a member that does not exist has the number kUnknownMember, for a
// malformed request or arguments kInvalidProcedureCall (common/error_numbers.h).

// `$QOR_RUNTIME_DIR`, else `$XDG_RUNTIME_DIR/qor`, else `/tmp/qor-<uid>`.
std::filesystem::path RuntimeDirectory();
// The socket that serves `class_id` in the runtime directory.
std::filesystem::path SocketPath(std::string_view class_id);
// Creates the runtime directory with mode 0700 (owner only). A directory that already exists is
// never changed: it is used only when CheckRuntimeDirectory accepts it, else Error.
void EnsureRuntimeDirectory();
// Raises Error(kPathFileAccessError) unless the runtime directory is a folder (not a link)
// that this user owns and that neither group nor others may write to, and the socket of
// `class_id` in it, when present, is a socket that this user owns. A client checks this before
// it connects, so that it never reports to a socket planted by another user.
void CheckRuntimeDirectory(std::string_view class_id);

struct Request {
  std::string member;
  std::vector<Variant> args;
};

struct Reply {
  bool ok = true;
  Variant result;
  long error_number = 0;
  std::string error_source;
  std::string error_description;

  static Reply Success(Variant result = Variant()) {
    Reply r;
    r.result = std::move(result);
    return r;
  }
  static Reply Failure(const Error& e) {
    return Reply{false, Variant(), e.number(), e.source(), e.description()};
  }
};

std::string EncodeRequest(const Request& request);
std::string EncodeReply(const Reply& reply);
// Both raise Error(kInvalidProcedureCall, "clsMessHandler protocol", ...) for text that is no such
// message.
Request DecodeRequest(std::string_view json);
Reply DecodeReply(std::string_view json);

// `payload` with its length in front.
std::string Frame(std::string_view payload);

// Collects bytes read from a socket and hands out the complete frames' payloads.
class FrameReader {
 public:
  void Feed(const char* data, std::size_t size);
  // The next complete payload, if one has arrived. Raises Error when a frame announces more
  // than kMaxFrame bytes; the connection is then unusable.
  std::optional<std::string> Next();
  // True when Next() has something to say: a complete payload, or the error of a frame that
  // announces more than kMaxFrame bytes.
  bool Ready() const;
  // Bytes fed and not yet handed out.
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  std::uint32_t Announced() const;

  // Handed-out payloads before `start_` are dropped only now and then, so that a stream of
  // many small frames costs no copy of the rest per frame.
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace qor::protocol
