#pragma once
// Unpadded URL-safe base64, the encoding of token parts.

#include <optional>
#include <string>
#include <string_view>

namespace snapveil::service {

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace snapveil::service
