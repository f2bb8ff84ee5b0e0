// The message protocol's frames as a socket delivers them: any bytes, cut anywhere, give whole
// requests and replies or an Error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/error.h"
#include "messaging/message_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where the reads are cut, the rest is what arrives.
  const std::size_t step = 1 + data[0] % 16;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  qor::protocol::FrameReader reader;
  try {
    for (std::size_t at = 0; at < length; at += step) {
      std::size_t n = length - at < step ? length - at : step;
      reader.Feed(bytes + at, n);
      while (auto payload = reader.Next()) {
        try {
          qor::protocol::Request request = qor::protocol::DecodeRequest(*payload);
          // A request that decodes encodes and decodes again to the same member.
          if (qor::protocol::DecodeRequest(qor::protocol::EncodeRequest(request)).member !=
              request.member) {
            __builtin_trap();
          }
        } catch (const qor::Error&) {
        }
        try {
          qor::protocol::Reply reply = qor::protocol::DecodeReply(*payload);
          qor::protocol::DecodeReply(qor::protocol::EncodeReply(reply));
        } catch (const qor::Error&) {
        }
      }
    }
  } catch (const qor::Error&) {
    // An oversized frame: the connection ends.
  }
  return 0;
}
