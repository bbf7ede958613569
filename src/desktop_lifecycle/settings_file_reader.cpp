// The strict reader of desktop-settings.json. nlohmann's DOM parser keeps the last of a
// repeated key and skips a byte-order mark, both of which the file format refuses, so the
// file is read here byte by byte. Values of unknown keys are skipped without recursion,
// and nesting deeper than any JSON we accept from outside is refused.

#include <optional>
#include <vector>

#include "common/bounded_json.h"
#include "common/utf8.h"
#include "desktop_lifecycle/settings_file.h"

namespace snapveil::desktop_lifecycle {
namespace {

// Encodes one code point, which the callers keep at or below 0x10FFFF and outside the surrogates,
// in one to four bytes; U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A forward cursor over text it does not own, so the text must outlive it; pos_ only moves back
// when a lone high surrogate is read leniently.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skip_white_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool consume(char c) {
    // At the end peek yields a NUL, so the at_end test keeps consume('\0') from matching past the
    // text.
    if (peek() != c || at_end()) return false;
    ++pos_;
    return true;
  }

  /** A JSON string; with `strict`, a Unicode escape that leaves a surrogate unpaired refuses it. */
  std::optional<std::string> string(bool strict) {
    // Bytes other than escapes are copied as they stand; parse_desktop_settings has already
    // checked that the whole text is UTF-8.
    if (!consume('"')) return std::nullopt;
    std::string out;
    while (!at_end()) {
      auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return out;
      // Raw control characters below 0x20 are not allowed inside a JSON string.
      if (c < 0x20) return std::nullopt;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_end()) return std::nullopt;
      switch (text_[pos_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return std::nullopt;
          char32_t code = *unit;
          if (code >= 0xD800 && code <= 0xDBFF) {
            size_t mark = pos_;
            std::optional<char32_t> low;
            if (consume('\\') && consume('u')) low = hex4();
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
              code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              if (strict) return std::nullopt;
              // Lenient mode rewinds to just after the high surrogate, so whatever followed is
              // read again on its own, and writes U+FFFD in its place.
              pos_ = mark;
              code = 0xFFFD;
            }
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            if (strict) return std::nullopt;
            code = 0xFFFD;
          }
          append_utf8(out, code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  std::optional<bool> boolean() {
    if (literal("true")) return true;
    if (literal("false")) return false;
    return std::nullopt;
  }

  /** Any well-formed JSON value at nesting `depth` (a member of the top level is at 2), read and dropped. */
  bool skip_value(size_t depth) {
    std::vector<char> open;  // '{' or '[' of each enclosing container
    while (true) {
      skip_white_space();
      bool value_done = false;
      if (peek() == '{' || peek() == '[') {
        // depth + open.size() is the nesting of the container about to open: a top-level member
        // value at 2 with one array already open puts a new one at 3.
        if (depth + open.size() > kMaxJsonDepth) return false;
      }
      if (consume('{')) {
        skip_white_space();
        if (consume('}')) {
          value_done = true;
        } else {
          open.push_back('{');
          // A non-empty object reads its first key and colon here, so the loop's next pass reads
          // that member's value.
          if (!member_key()) return false;
        }
      } else if (consume('[')) {
        skip_white_space();
        if (consume(']'))
          value_done = true;
        else
          open.push_back('[');
      } else {
        if (!scalar()) return false;
        value_done = true;
      }
      // A container was opened; its first element is read on the next pass.
      if (!value_done) continue;
      // After a complete value: close containers or move on to the next element.
      while (true) {
        if (open.empty()) return true;
        skip_white_space();
        if (consume(',')) {
          // After a comma inside an object the next key and colon come first; a trailing comma
          // leaves a closing bracket to be read as a value, which scalar refuses.
          if (open.back() == '{' && !member_key()) return false;
          break;
        }
        if (consume(open.back() == '{' ? '}' : ']')) {
          open.pop_back();
          continue;
        }
        // Neither a comma nor the matching closing bracket follows the value.
        return false;
      }
    }
  }

 private:
  std::optional<char32_t> hex4() {
    // pos_ moves even when a digit is bad; the surrogate path rewinds to its mark, and the other
    // callers refuse the string.
    if (pos_ + 4 > text_.size()) return std::nullopt;
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<char32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<char32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<char32_t>(c - 'A' + 10);
      else
        return std::nullopt;
    }
    return value;
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a word cut short simply does not match.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool member_key() {
    skip_white_space();
    // Keys inside skipped values are read leniently, while keys of the top-level object are read
    // strictly.
    if (!string(false)) return false;
    skip_white_space();
    return consume(':');
  }

  bool digits() {
    size_t start = pos_;
    while (!at_end() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  // Checks JSON number grammar without converting: optional minus, a lone 0 or digits led by 1 to
  // 9, an optional fraction and an optional signed exponent, as in -0.5e+3.
  bool number() {
    consume('-');
    if (consume('0')) {
    } else if (peek() >= '1' && peek() <= '9') {
      digits();
    } else {
      return false;
    }
    if (consume('.') && !digits()) return false;
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (!consume('+')) consume('-');
      if (!digits()) return false;
    }
    return true;
  }

  bool scalar() {
    char c = peek();
    if (c == '"') return string(false).has_value();
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    return literal("true") || literal("false") || literal("null");
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Called after the opening brace; all four known keys must appear exactly once, in any order.
std::optional<DesktopSettings> read_object(Reader& reader) {
  std::optional<std::string> hotkey;
  std::optional<bool> close_to_tray, minimize_to_tray, launch_at_startup;
  reader.skip_white_space();
  // An empty object lacks the four keys, so it is refused at once.
  if (reader.consume('}')) return std::nullopt;
  while (true) {
    reader.skip_white_space();
    auto key = reader.string(true);
    if (!key) return std::nullopt;
    reader.skip_white_space();
    if (!reader.consume(':')) return std::nullopt;
    reader.skip_white_space();
    auto read_switch = [&](std::optional<bool>& slot) {
      // A second occurrence of a known key refuses the whole object.
      if (slot) return false;
      slot = reader.boolean();
      return slot.has_value();
    };
    bool ok;
    if (*key == "captureHotkey") {
      ok = !hotkey && (hotkey = reader.string(true)).has_value();
    } else if (*key == "closeToTray") {
      ok = read_switch(close_to_tray);
    } else if (*key == "minimizeToTray") {
      ok = read_switch(minimize_to_tray);
    } else if (*key == "launchAtStartup") {
      ok = read_switch(launch_at_startup);
    } else {
      // Unknown keys may repeat and hold any value, which is read and dropped.
      ok = reader.skip_value(2);
    }
    if (!ok) return std::nullopt;
    reader.skip_white_space();
    if (reader.consume(',')) continue;
    if (!reader.consume('}')) return std::nullopt;
    break;
  }
  if (!hotkey || !close_to_tray || !minimize_to_tray || !launch_at_startup) return std::nullopt;
  return DesktopSettings{std::move(*hotkey), *close_to_tray, *minimize_to_tray, *launch_at_startup};
}

// Called after the opening bracket; the order is fixed, as in ["Ctrl+Shift+F10", true, false,
// true] for close to tray, minimize to tray and launch at startup.
std::optional<DesktopSettings> read_array(Reader& reader) {
  DesktopSettings settings;
  reader.skip_white_space();
  auto hotkey = reader.string(true);
  if (!hotkey) return std::nullopt;
  settings.capture_hotkey = std::move(*hotkey);
  for (bool* slot : {&settings.close_to_tray, &settings.minimize_to_tray, &settings.launch_at_startup}) {
    reader.skip_white_space();
    if (!reader.consume(',')) return std::nullopt;
    reader.skip_white_space();
    auto value = reader.boolean();
    if (!value) return std::nullopt;
    *slot = *value;
  }
  reader.skip_white_space();
  if (!reader.consume(']')) return std::nullopt;
  return settings;
}

}  // namespace

std::expected<DesktopSettings, std::string> parse_desktop_settings(std::string_view text) {
  // The UTF-8 check comes first so the raw bytes that string() copies are known to be valid; a
  // byte-order mark then fails the object-or-array test.
  if (!is_valid_utf8(text)) return std::unexpected(std::string("settings text is not valid UTF-8"));
  Reader reader(text);
  reader.skip_white_space();
  std::optional<DesktopSettings> settings;
  if (reader.consume('{'))
    settings = read_object(reader);
  else if (reader.consume('['))
    settings = read_array(reader);
  else
    return std::unexpected(std::string("settings text is not an object or an array"));
  if (!settings) return std::unexpected(std::string("settings text does not hold desktop settings"));
  reader.skip_white_space();
  // Only white space may follow the closing brace or bracket.
  if (!reader.at_end()) return std::unexpected(std::string("trailing characters after the settings"));
  return *settings;
}

}  // namespace snapveil::desktop_lifecycle
