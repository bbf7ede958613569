#pragma once
// UTF-8 checks on byte strings.

#include <string_view>

namespace snapveil {

/** Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. */
bool is_valid_utf8(std::string_view bytes);

/** Removes Unicode white space at both ends of valid UTF-8 text. */
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace snapveil
