/*
 * Implements the serving side of a connection: fed bytes collect in a FrameReader, and Answer
 * takes each complete payload in turn, runs it on the connection's one Instance and appends one
 * framed reply. A malformed request or a failing member becomes an error reply. Only an oversized
 * frame sets must_close_, which ends all later answering.
 */
#include "messaging/message_server.h"

namespace qor::protocol {

void RequireArgumentCount(std::string_view class_id, const std::string& member,
                          std::span<const Variant> args, std::size_t count) {
  if (args.size() != count) {
    throw Error(kInvalidProcedureCall, std::string(class_id),
                "Wrong number of arguments: " + member + " takes " + std::to_string(count) +
                    ", got " + std::to_string(args.size()));
  }
}

ServerConnection::ServerConnection(std::unique_ptr<Instance> instance)
    : instance_(std::move(instance)) {}

std::string ServerConnection::Receive(const char* data, std::size_t size) {
  Feed(data, size);
  // size_t(-1) is the largest count, so every complete request is answered.
  return Answer(static_cast<std::size_t>(-1));
}

std::string ServerConnection::Answer(std::size_t max_requests) {
  std::string out;
  for (std::size_t answered = 0; !must_close_ && answered < max_requests; ++answered) {
    std::optional<std::string> payload;
    try {
      payload = reader_.Next();
    } catch (const Error& e) {
      out += Frame(EncodeReply(Reply::Failure(e)));
      must_close_ = true;
      return out;
    }
    // An incomplete frame stays buffered until more bytes are fed.
    if (!payload) return out;
    out += Frame(EncodeReply(Call(*payload)));
  }
  return out;
}

Reply ServerConnection::Call(const std::string& payload) {
  try {
    Request request = DecodeRequest(payload);
    return Reply::Success(instance_->Call(request.member, request.args));
  } catch (...) {
    // Whatever a member raises goes back to its caller; the connection stays usable.
    return Reply::Failure(CurrentError());
  }
}

}  // namespace qor::protocol
