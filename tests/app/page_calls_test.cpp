// The program's side of the page channel: a call's text in, exactly one reply out, with
// uploads taken once and shell operations handed back to the shell.

#include "app/page_calls.h"

#include <gtest/gtest.h>

#include <map>

#include "command_dispatch_fixture.h"

namespace snapveil::testing {
namespace {

// Stands in for the calling page. It reports a fixed label, hands out each upload once and records
// every shell operation it is asked to run, with its arguments and body.
class FakeOrigin : public platform::PageCallOrigin {
 public:
  explicit FakeOrigin(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  std::optional<std::vector<uint8_t>> take_upload(std::string_view token) override {
    auto it = uploads.find(std::string(token));
    if (it == uploads.end()) return std::nullopt;
    // The bytes are moved out and the entry erased, so a second take of the same token finds
    // nothing.
    auto bytes = std::move(it->second);
    uploads.erase(it);
    return bytes;
  }
  bool run_shell_operation(std::string_view operation, const nlohmann::json& args,
                           std::optional<std::vector<uint8_t>> body, const platform::CommandResponder& reply) override {
    operations.push_back(std::string(operation));
    last_args = args;
    last_body = std::move(body);
    // Returning false without replying stands for a shell that does not know the operation; the
    // call is then answered as an unknown command.
    if (operation == "fs:read_file") return false;
    reply(platform::CommandReply::json_text("\"done\""));
    return true;
  }

  std::map<std::string, std::vector<uint8_t>> uploads;
  std::vector<std::string> operations;
  nlohmann::json last_args;
  std::optional<std::vector<uint8_t>> last_body;

 private:
  std::string label_;
};

struct PageCallsTest : ::testing::Test, DispatchFixture {
  // Base classes are built before members, so the DispatchFixture's app already exists when
  // PageCalls is built on it.
  app::PageCalls calls{app};

  std::vector<platform::CommandReply> send(FakeOrigin& origin, std::string_view text) {
    std::vector<platform::CommandReply> replies;
    calls.handle(origin, text, [&](platform::CommandReply r) { replies.push_back(std::move(r)); });
    return replies;
  }
};

std::string error_text(const platform::CommandReply& reply) {
  EXPECT_EQ(reply.kind, platform::CommandReply::Kind::error);
  return nlohmann::json::parse(reply.json).get<std::string>();
}

TEST_F(PageCallsTest, RefusesMalformedCallsWithOneMessage) {
  FakeOrigin origin("main");
  // Empty text, non-JSON text, an array, a bare string, an object without a command, a non-string
  // command and arguments with no command all earn the same single refusal. None of them reaches
  // the shell.
  for (std::string_view text : {"", "not json", "[1]", "\"text\"", "{}", R"({"command":5})", R"({"args":{}})"}) {
    auto replies = send(origin, text);
    ASSERT_EQ(replies.size(), 1u) << text;
    EXPECT_EQ(error_text(replies[0]), "The desktop app received a malformed call.") << text;
  }
  EXPECT_TRUE(origin.operations.empty());
}

TEST_F(PageCallsTest, DispatchesOwnCommandsAndNamesUnknownOnes) {
  FakeOrigin origin("main");
  auto replies = send(origin, R"({"command":"desktop_lifecycle_state","args":{}})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, platform::CommandReply::Kind::json);
  EXPECT_TRUE(nlohmann::json::parse(replies[0].json).contains("settings"));

  replies = send(origin, R"({"command":"no_such_command"})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(error_text(replies[0]), "Command no_such_command not found");
}

TEST_F(PageCallsTest, HandsGrantedShellOperationsToTheShellAndRefusesTheRest) {
  FakeOrigin main("main");
  // A granted operation goes to the origin with its arguments unchanged, and the origin's own
  // reply is passed back.
  auto replies = send(main, R"({"command":"dialog:open","args":{"multiple":true}})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].json, "\"done\"");
  EXPECT_EQ(main.last_args, nlohmann::json({{"multiple", true}}));

  // The shell knows no such operation: the call is answered as an unknown command.
  replies = send(main, R"({"command":"fs:read_file"})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(error_text(replies[0]), "Command fs:read_file not found");

  FakeOrigin overlay("capture-overlay-0");
  // The overlay is refused before the shell is asked, so the origin records no operation.
  replies = send(overlay, R"({"command":"dialog:open"})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(error_text(replies[0]), "The window capture-overlay-0 may not use dialog:open.");
  EXPECT_TRUE(overlay.operations.empty());
}

TEST_F(PageCallsTest, TakesAnUploadOnceAndRefusesAMissingOne) {
  FakeOrigin origin("main");
  origin.uploads["t1"] = {7, 8, 9};
  // The upload token is exchanged for its bytes, which reach the shell as the operation's body.
  auto replies = send(origin, R"({"command":"clipboard:write_image","upload":"t1"})");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(origin.last_body, (std::vector<uint8_t>{7, 8, 9}));

  // A token already taken and a token that is not a string get the same refusal, and neither
  // reaches the shell.
  for (std::string_view text :
       {R"({"command":"clipboard:write_image","upload":"t1"})", R"({"command":"clipboard:write_image","upload":3})"}) {
    replies = send(origin, text);
    ASSERT_EQ(replies.size(), 1u) << text;
    EXPECT_EQ(error_text(replies[0]), "The data sent with the call is no longer available.") << text;
  }
  EXPECT_EQ(origin.operations.size(), 1u);
}

}  // namespace
}  // namespace snapveil::testing
