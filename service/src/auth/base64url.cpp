/*
 * Wraps libsodium's URL-safe, unpadded base64 in strings, sizing the buffers its C interface
 * needs.
 */
#include "auth/base64url.h"

#include <sodium.h>

namespace snapveil::service {

std::string base64url_encode(std::string_view bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    kVariant);
  // ENCODED_LEN counts the NUL that sodium_bin2base64 writes, so dropping one character leaves
  // just the text.
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // Three bytes per four characters plus slack for a partial last group: 6 characters give room
  // for 7 bytes, of which 4 are used.
  std::string out(text.size() * 3 / 4 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Text past the last character libsodium accepted leaves end short of the input's end, and then
  // the whole input is refused.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace snapveil::service
