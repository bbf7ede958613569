/*
 * Parses a page message as bounded JSON, checks that it is an object with a string "command", and
 * takes out its "args" and optional "upload" bytes. It then routes the call to a shell operation
 * or to the dispatcher. Every path, including malformed, refused and unknown calls, answers
 * through `reply` exactly once.
 */
#include "app/page_calls.h"

#include "app/invoke_handler.h"
#include "app/page_call_route.h"
#include "common/bounded_json.h"

namespace snapveil::app {
namespace {
constexpr const char* kMalformed = "The desktop app received a malformed call.";
}

void PageCalls::handle(platform::PageCallOrigin& origin, std::string_view text, platform::CommandResponder reply) {
  std::optional<nlohmann::json> parsed = parse_bounded_json(text);
  // A failed or oversized parse and a non-object message get the same malformed answer.
  if (!parsed || !parsed->is_object()) return reply(CommandReply::error(kMalformed));
  nlohmann::json& message = *parsed;
  auto command_member = message.find("command");
  if (command_member == message.end() || !command_member->is_string()) return reply(CommandReply::error(kMalformed));
  std::string command = command_member->get<std::string>();
  // Taken out of the message, never copied: the arguments can be a large tree.
  auto args_member = message.find("args");
  // A missing "args" member becomes an empty object, so handlers always see an object.
  nlohmann::json args = args_member != message.end() ? std::move(*args_member) : nlohmann::json::object();
  std::optional<std::vector<uint8_t>> body;
  if (auto token = message.find("upload"); token != message.end()) {
    // A non-string token and a token with no upload left behind it both get the same answer.
    if (token->is_string()) body = origin.take_upload(token->get<std::string>());
    if (!body) return reply(CommandReply::error("The data sent with the call is no longer available."));
  }

  const std::string& label = origin.label();
  auto route = route_page_call(tables_, label, command);
  // A refusal is answered before the upload or arguments are used.
  if (route.refusal) return reply(CommandReply::error(*route.refusal));
  if (route.shell_operation) {
    if (!origin.run_shell_operation(command, args, std::move(body), reply)) {
      reply(CommandReply::error(command_not_found_message(command)));
    }
    return;
  }
  // When an upload is present the payload is the bytes and the JSON arguments are dropped.
  // Otherwise the payload is the arguments.
  CommandPayload payload = body ? CommandPayload(std::move(*body)) : CommandPayload(std::move(args));
  if (!invoke_handler({command, std::move(payload), label, label, app_, reply})) {
    reply(CommandReply::error(command_not_found_message(command)));
  }
}

}  // namespace snapveil::app
