#pragma once
// Fills each "{}" of a message pattern with the next argument, in order
// (g++ 12 has no std::format). Arguments: text or integers.

#include <concepts>
#include <string>
#include <string_view>

namespace snapveil {

namespace detail {
inline std::string as_text(std::string_view text) { return std::string(text); }
inline std::string as_text(const char* text) { return std::string(text); }
inline std::string as_text(const std::string& text) { return text; }
template <std::integral T>
std::string as_text(T value) {
  return std::to_string(value);
}
}  // namespace detail

template <typename... Args>
std::string fill_message(std::string_view pattern, const Args&... args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  std::string values[] = {detail::as_text(args)..., std::string()};
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next < sizeof...(Args)) {
      out += values[next++];
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

}  // namespace snapveil
