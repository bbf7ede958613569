#pragma once
// The page channel as the shell sees it: a web view's call arrives as JSON text and gets
// exactly one reply. What the call means is decided by the program's handler; the shell
// only moves the text, the uploaded bytes and the reply.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace snapveil::platform {

/** The one answer of a call. */
struct CommandReply {
  enum class Kind { json, raw, error };
  Kind kind = Kind::json;
  std::string json;            // compact JSON text (json) or the JSON string of the message (error)
  std::vector<uint8_t> bytes;  // raw

  static CommandReply json_text(std::string text) { return {Kind::json, std::move(text), {}}; }
  static CommandReply raw(std::vector<uint8_t> body) { return {Kind::raw, {}, std::move(body)}; }
  static CommandReply error(const std::string& message) { return {Kind::error, nlohmann::json(message).dump(), {}}; }
};

/** Hands the one reply of a call back to the calling page; callable from any thread. */
using CommandResponder = std::function<void(CommandReply)>;

/** The web view a call came from, as the shell knows it; valid while the call is handled. */
class PageCallOrigin {
 public:
  virtual ~PageCallOrigin() = default;
  /** The label of the calling web view (and of its window). */
  virtual const std::string& label() const = 0;
  /** The bytes this web view uploaded under `token`, taken once; nothing when unknown. */
  virtual std::optional<std::vector<uint8_t>> take_upload(std::string_view token) = 0;
  /** Runs one of the shell's own page operations; false (nothing answered) when there is no such operation. */
  virtual bool run_shell_operation(std::string_view operation, const nlohmann::json& args,
                                   std::optional<std::vector<uint8_t>> body, const CommandResponder& reply) = 0;
};

class PageCallHandler {
 public:
  virtual ~PageCallHandler() = default;
  /** Answers `text`, the call as the page sent it, exactly once through `reply`. */
  virtual void handle(PageCallOrigin& origin, std::string_view text, CommandResponder reply) = 0;
};

}  // namespace snapveil::platform
