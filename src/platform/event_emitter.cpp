/*
 * Valid names use only letters, digits and "-", "/", ":", "_"; an empty name, a space or a dot
 * fails.
 */
#include "platform/event_emitter.h"

#include <algorithm>

namespace snapveil::platform {

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

}  // namespace snapveil::platform
