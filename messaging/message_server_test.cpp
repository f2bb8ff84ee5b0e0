// The protocol's serving side, fed bytes as a socket would deliver them.
#include "messaging/message_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "testing/test_env.h"

namespace qor::protocol {
namespace {

constexpr std::string_view kClass = "Test.Counter";

// A served class with two members: Add(n) adds to the instance's total and returns it, Echo(v)
// returns its argument.
class Counter : public Instance {
 public:
  Variant Call(const std::string& member, std::span<const Variant> args) override {
    static const MemberTable<Counter> members =
        MemberTable<Counter>()
            .Add("Add",
                 [](Counter& c, std::span<const Variant> a) {
                   RequireArgumentCount(kClass, "Add", a, 1);
                   c.total += a[0].ToInteger();
                   return Variant(c.total);
                 })
            .Add("Echo", [](Counter&, std::span<const Variant> a) {
              RequireArgumentCount(kClass, "Echo", a, 1);
              return a[0];
            });
    return members.Call(*this, kClass, member, args);
  }
  long long total = 0;
};

std::string RequestFrame(const std::string& member, std::vector<Variant> args) {
  return Frame(EncodeRequest({member, std::move(args)}));
}

// The replies in `bytes`, decoded in order.
std::vector<Reply> Replies(const std::string& bytes) {
  FrameReader reader;
  reader.Feed(bytes.data(), bytes.size());
  std::vector<Reply> replies;
  while (auto payload = reader.Next()) replies.push_back(DecodeReply(*payload));
  return replies;
}

TEST(ServerConnectionTest, RequestsAnsweredInOrderWhateverTheReadsCutThem) {
  std::string bytes = RequestFrame("add", {Variant(2)}) + RequestFrame("ADD", {Variant(3)}) +
                      RequestFrame("Echo", {Variant(DateTime::FromCivil(2026, 2, 28, 23, 59))});
  // Every cut of the stream into two reads gives the same replies.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    ServerConnection connection(std::make_unique<Counter>());
    std::string out = connection.Receive(bytes.data(), cut);
    out += connection.Receive(bytes.data() + cut, bytes.size() - cut);
    std::vector<Reply> replies = Replies(out);
    ASSERT_EQ(replies.size(), 3u) << "cut at " << cut;
    EXPECT_EQ(replies[0].result, Variant(2));
    EXPECT_EQ(replies[1].result, Variant(5)) << "one instance per connection keeps its state";
    EXPECT_EQ(replies[2].result, Variant(DateTime::FromCivil(2026, 2, 28, 23, 59)));
    EXPECT_FALSE(connection.must_close());
  }
}

TEST(ServerConnectionTest, BadRequestsGetAnErrorAndChangeNothing) {
  struct Case {
    const char* what;
    std::string frame;
    long number;
  } cases[] = {
      {"unknown member", RequestFrame("Subtract", {Variant(1)}), kUnknownMember},
      {"wrong argument count", RequestFrame("Add", {}), kInvalidProcedureCall},
      {"not JSON", Frame("{call: Add"), kInvalidProcedureCall},
      {"no member", Frame(R"({"args": []})"), kInvalidProcedureCall},
      {"untyped argument", Frame(R"({"call": "Add", "args": [7]})"), kInvalidProcedureCall},
      {"argument of the wrong kind", Frame(R"({"call": "Add", "args": [{"type": "text"}]})"),
       kInvalidProcedureCall},
      {"member that fails", RequestFrame("Add", {Variant("seven")}), kTypeMismatch},
  };
  for (const Case& c : cases) {
    ServerConnection connection(std::make_unique<Counter>());
    std::string request = c.frame + RequestFrame("Add", {Variant(1)});
    std::vector<Reply> replies = Replies(connection.Receive(request.data(), request.size()));
    ASSERT_EQ(replies.size(), 2u) << c.what;
    EXPECT_FALSE(replies[0].ok) << c.what;
    EXPECT_EQ(replies[0].error_number, c.number) << c.what << ": " << replies[0].error_description;
    EXPECT_TRUE(replies[1].ok) << c.what << ": the connection stays usable";
    EXPECT_EQ(replies[1].result, Variant(1)) << c.what << ": the bad request changed nothing";
    EXPECT_FALSE(connection.must_close()) << c.what;
  }
}

// Bytes that are not UTF-8 never break a reply: a frame of them gets an error that decodes, and
// a text in another encoding comes through with each foreign byte as \xNN, the same rule by
// which a sender encodes such a text.
TEST(ServerConnectionTest, BytesThatAreNotUtf8AreReadByTheProtocolsRule) {
  struct Case {
    const char* what;
    std::string payload;
    bool ok;
    std::string result;
  } cases[] = {
      {"one stray byte", "\xff", false, ""},
      {"latin-1 text",
       "{\"call\": \"Echo\", \"args\": [{\"type\": \"text\", \"value\": \"caf\xe9\"}]}", true,
       "caf\\xe9"},
      {"member name", "{\"call\": \"Ech\xf6\", \"args\": []}", false, ""},
  };
  for (const Case& c : cases) {
    ServerConnection connection(std::make_unique<Counter>());
    std::string frame = Frame(c.payload);
    std::vector<Reply> replies;
    ASSERT_NO_THROW(replies = Replies(connection.Receive(frame.data(), frame.size()))) << c.what;
    ASSERT_EQ(replies.size(), 1u) << c.what;
    EXPECT_EQ(replies[0].ok, c.ok) << c.what << ": " << replies[0].error_description;
    if (c.ok) {
      EXPECT_EQ(replies[0].result, Variant(c.result)) << c.what;
    }
  }
  // The sender's side of the rule: what it encodes decodes to the same escaped text.
  Request sent = DecodeRequest(EncodeRequest({"Echo", {Variant(std::string("caf\xe9"))}}));
  EXPECT_EQ(sent.args.at(0), Variant(std::string("caf\\xe9")));
}

// A turn answers at most the requests it is allowed; the rest wait for the next.
TEST(ServerConnectionTest, ATurnAnswersAtMostItsShare) {
  ServerConnection connection(std::make_unique<Counter>());
  std::string requests;
  for (int i = 0; i < 40; ++i) requests += RequestFrame("Add", {Variant(1)});
  requests += Frame("").substr(0, 2);  // half a header: no request yet
  connection.Feed(requests.data(), requests.size());
  std::vector<long long> totals;
  while (connection.HasRequest()) {
    std::vector<Reply> replies = Replies(connection.Answer(16));
    EXPECT_LE(replies.size(), 16u);
    for (const Reply& r : replies) totals.push_back(r.result.ToInteger());
  }
  ASSERT_EQ(totals.size(), 40u);
  EXPECT_EQ(totals.back(), 40);
  EXPECT_EQ(connection.buffered(), 2u);
}

TEST(ServerConnectionTest, OversizedFrameIsRefusedAndEndsTheConnection) {
  ServerConnection connection(std::make_unique<Counter>());
  std::string header = {'\x00', '\x10', '\x00', '\x01'};  // 1 MiB + 1
  std::vector<Reply> replies = Replies(connection.Receive(header.data(), header.size()));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].ok);
  EXPECT_EQ(replies[0].error_number, kInvalidProcedureCall);
  EXPECT_TRUE(connection.must_close());
  std::string later = RequestFrame("Add", {Variant(1)});
  EXPECT_EQ(connection.Receive(later.data(), later.size()), "") << "nothing after the close";

  // Exactly the limit is no error: the frame is simply not complete yet.
  ServerConnection at_limit(std::make_unique<Counter>());
  std::string limit = {'\x00', '\x10', '\x00', '\x00'};
  EXPECT_EQ(at_limit.Receive(limit.data(), limit.size()), "");
  EXPECT_FALSE(at_limit.must_close());
}

TEST(MessageProtocolTest, EveryKindOfValueCrossesUnchanged) {
  std::vector<Variant> values = {
      Variant(),     Variant(-9007199254740993LL),
      Variant(0.1),  Variant(std::string("a \"quoted\"\r\nline \xc3\xa9")),
      Variant(true), Variant(DateTime::FromCivil(1899, 12, 30, 0, 0, 1))};
  Request decoded = DecodeRequest(EncodeRequest({"writeToMessageBox", values}));
  EXPECT_EQ(decoded.member, "writeToMessageBox");
  ASSERT_EQ(decoded.args.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(decoded.args[i].kind(), values[i].kind()) << i;
    EXPECT_EQ(decoded.args[i], values[i]) << i;
  }
  Reply failure = DecodeReply(EncodeReply(Reply::Failure(Error(438, "S", "D"))));
  EXPECT_FALSE(failure.ok);
  EXPECT_EQ(failure.error_number, 438);
  EXPECT_EQ(failure.error_source, "S");
  EXPECT_EQ(failure.error_description, "D");
}

// Replies come from another process: fields of the wrong kind are malformed replies (found by
// the frame decoder's fuzzer).
TEST(MessageProtocolTest, RepliesWithFieldsOfTheWrongKindAreMalformed) {
  for (const char* text :
       {R"({"ok":false,"error":{"number":"x"}})", R"({"ok":false,"error":{"number":1.5}})",
        R"({"ok":false,"error":{"source":1}})", R"({"ok":false,"error":{"description":[]}})"}) {
    try {
      DecodeReply(text);
      ADD_FAILURE() << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), kInvalidProcedureCall) << text;
    }
  }
}

// The console's side creates its runtime directory owner-only, but never changes a folder that
// was there before: one that is not private is refused and left as it was.
TEST(RuntimeDirectoryTest, ExistingFoldersAreUsedAsTheyAreOrRefused) {
  struct Case {
    mode_t mode;  // of the folder before; 0: none there
    bool accepted;
    mode_t after;
  } cases[] = {
      {0, true, 0700},     {0755, true, 0755},
      {0700, true, 0700},  {01777, false, 01777},  // a shared temporary folder such as /tmp
      {0775, false, 0775},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << k.mode);
    qor::testing::TempDir tmp;
    std::filesystem::path dir = tmp.path() / "run";
    if (k.mode != 0) {
      std::filesystem::create_directory(dir);
      ASSERT_EQ(chmod(dir.c_str(), k.mode), 0);
    }
    qor::testing::ScopedEnv env("QOR_RUNTIME_DIR", dir.string());
    if (k.accepted) {
      EXPECT_NO_THROW(EnsureRuntimeDirectory());
      EXPECT_NO_THROW(CheckRuntimeDirectory(kMessHandlerClass));
    } else {
      EXPECT_THROW(EnsureRuntimeDirectory(), Error);
      EXPECT_THROW(CheckRuntimeDirectory(kMessHandlerClass), Error);
    }
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, k.after);
  }
}

}  // namespace
}  // namespace qor::protocol
