/*
 * Checks that parse_bounded_json returns a value only for well-formed JSON whose arrays and
 * objects nest at most kMaxJsonDepth deep, and nothing for deeper, malformed or empty text. An
 * accepted parse must equal what nlohmann::json::parse gives for the same text.
 */
#include "common/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace snapveil {
namespace {

// Wraps inner in depth brackets on each side, so nested(2, "1") is "[[1]]".
std::string nested(size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(BoundedJson, RefusesNestingBeyondTheBoundWhateverTheContainer) {
  // Objects count as levels just as arrays do, so kMaxJsonDepth arrays around {} is one level too
  // many.
  const std::vector<std::pair<std::string, bool>> cases{
      {R"({"command":"x","args":{"a":[1,{"b":null}]}})", true},
      {nested(kMaxJsonDepth), true},
      {nested(kMaxJsonDepth - 1, "1,[],{}") + "", true},
      {"[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]", true},  // siblings do not add up
      {nested(kMaxJsonDepth + 1), false},
      {nested(kMaxJsonDepth, "{}"), false},
      {nested(kMaxJsonDepth - 1, R"({"k":{}})"), false},
      {R"({"command":"x","args":)" + nested(100000) + "}", false},
      {R"({"command":"x","args":)" + std::string(100000, '['), false},
      {"{not json", false},
      {"", false},
  };
  for (const auto& [text, accepted] : cases) {
    EXPECT_EQ(parse_bounded_json(text).has_value(), accepted) << text.substr(0, 120);
  }
  EXPECT_EQ(*parse_bounded_json(R"({"a":[1,"x"]})"), nlohmann::json::parse(R"({"a":[1,"x"]})"));
}

}  // namespace
}  // namespace snapveil
