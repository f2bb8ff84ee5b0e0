// The serving side of the message protocol, without any transport: whoever owns the socket
// (the console's event loop, a test's fake console) feeds a connection's bytes to its
// ServerConnection and writes back what it returns. One ServerConnection, and one instance of
// the served class, per connection: connecting creates the instance, closing destroys it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/text.h"
#include "common/variant.h"
#include "messaging/message_protocol.h"

namespace qor::protocol {

// One instance of a served class, as a connection sees it.
class Instance {
 public:
  virtual ~Instance() = default;
  // Runs the member `member` (as the caller spelled it) with `args` and returns its result.
  // Raises Error for an unknown member (kUnknownMember), arguments it cannot take
  // (kInvalidProcedureCall) or a failure of the member; the error becomes the reply.
  virtual Variant Call(const std::string& member, std::span<const Variant> args) = 0;
};

// The members of a served class T, by name without regard to case.
template <typename T>
class MemberTable {
 public:
  using Member = std::function<Variant(T& instance, std::span<const Variant> args)>;

  MemberTable& Add(std::string_view name, Member member) {
    members_.emplace(ToLower(name), std::move(member));
    return *this;
  }
  // Calls the member on `instance`; raises Error(kUnknownMember) naming `class_id` when T has
  // no such member.
  Variant Call(T& instance, std::string_view class_id, const std::string& member,
               std::span<const Variant> args) const {
    auto it = members_.find(ToLower(member));
    if (it == members_.end()) {
      throw Error(kUnknownMember, std::string(class_id),
                  "Object doesn't support this property or method: " + member);
    }
    return it->second(instance, args);
  }

 private:
  std::map<std::string, Member> members_;  // by name in lower case
};

// Raises Error(kInvalidProcedureCall) unless `args` holds `count` values.
void RequireArgumentCount(std::string_view class_id, const std::string& member,
                          std::span<const Variant> args, std::size_t count);

// One connection's requests and replies.
class ServerConnection {
 public:
  explicit ServerConnection(std::unique_ptr<Instance> instance);

  // Takes bytes read from the connection; ignored once must_close().
  void Feed(const char* data, std::size_t size) {
    if (!must_close_) reader_.Feed(data, size);
  }
  // Answers at most `max_requests` of the complete requests fed so far and returns the bytes
  // to send back: one reply frame per request, in order. A request that is not valid JSON of a
  // request, or whose member raises, is answered with an error and changes nothing else. A
  // frame that announces more than kMaxFrame bytes gets an error reply and ends the
  // connection: the stream can no longer be read (must_close()). Never raises but for want of
  // memory: whatever bytes came in, the reply is valid UTF-8 JSON.
  std::string Answer(std::size_t max_requests);
  // Feed, then Answer every complete request.
  std::string Receive(const char* data, std::size_t size);

  // True when Answer has a request (or an oversized frame's refusal) to answer.
  bool HasRequest() const { return !must_close_ && reader_.Ready(); }
  // Bytes fed and not yet answered.
  std::size_t buffered() const { return reader_.buffered(); }

  // True once the connection is to be closed; later bytes are ignored.
  bool must_close() const { return must_close_; }
  Instance& instance() { return *instance_; }

 private:
  Reply Call(const std::string& payload);

  std::unique_ptr<Instance> instance_;
  FrameReader reader_;
  bool must_close_ = false;
};

}  // namespace qor::protocol
