/*
 * Checks desktop_settings_from_value against a table of JSON texts. Each text is paired with
 * either the settings it must yield or the exact error message it must return, so every message is
 * fixed word for word. Objects are read by key and arrays by position, and any other top-level
 * value is refused as not being the struct.
 */
#include "desktop_lifecycle/desktop_settings_reader.h"

#include <gtest/gtest.h>

namespace snapveil::desktop_lifecycle {
namespace {

TEST(DesktopSettingsReader, ReadsObjectsAndArraysWithTheReadersMessages) {
  // The table fixes these rules. Unknown keys such as "x" are ignored, and a repeated key keeps
  // its last value, so closeToTray true then false gives false. A field with the wrong type is
  // reported before any missing field, and the first missing field is named in declaration order.
  // Arrays need exactly four elements: three gives "invalid length 3", five gives "expected fewer
  // elements", and a wrong-typed element is reported before a short length.
  const std::pair<const char*, std::expected<DesktopSettings, std::string>> cases[] = {
      {R"({"captureHotkey":"Alt+Q","closeToTray":true,"minimizeToTray":true,"launchAtStartup":false,"x":1})",
       DesktopSettings{"Alt+Q", true, true, false}},
      {R"({"captureHotkey":"Alt+Q","closeToTray":true,"closeToTray":false,"minimizeToTray":true,"launchAtStartup":false})",
       DesktopSettings{"Alt+Q", false, true, false}},
      {R"(["Alt+Q",false,true,true])", DesktopSettings{"Alt+Q", false, true, true}},
      {R"({})", std::unexpected("missing field `captureHotkey`")},
      {R"({"captureHotkey":"Alt+Q","closeToTray":true})", std::unexpected("missing field `minimizeToTray`")},
      {R"({"captureHotkey":"Alt+Q","closeToTray":true,"minimizeToTray":"no","launchAtStartup":"yes"})",
       std::unexpected("invalid type: string \"yes\", expected a boolean")},
      {R"({"captureHotkey":7,"closeToTray":null})", std::unexpected("invalid type: integer `7`, expected a string")},
      {R"({"captureHotkey":"A","closeToTray":null})", std::unexpected("invalid type: null, expected a boolean")},
      {R"({"captureHotkey":"A","closeToTray":1.5})",
       std::unexpected("invalid type: floating point `1.5`, expected a boolean")},
      {R"({"captureHotkey":"A","closeToTray":[]})", std::unexpected("invalid type: sequence, expected a boolean")},
      {R"({"captureHotkey":{},"closeToTray":true})", std::unexpected("invalid type: map, expected a string")},
      {R"({"captureHotkey":true})", std::unexpected("invalid type: boolean `true`, expected a string")},
      {R"([])", std::unexpected("invalid length 0, expected struct DesktopSettings with 4 elements")},
      {R"(["Alt+Q",false,true])", std::unexpected("invalid length 3, expected struct DesktopSettings with 4 elements")},
      {R"(["Alt+Q",false,true,true,5])", std::unexpected("invalid length 5, expected fewer elements in array")},
      {R"([false,true])", std::unexpected("invalid type: boolean `false`, expected a string")},
      {R"(["A","no"])", std::unexpected("invalid type: string \"no\", expected a boolean")},
      {R"("Alt+Q")", std::unexpected("invalid type: string \"Alt+Q\", expected struct DesktopSettings")},
      {R"(null)", std::unexpected("invalid type: null, expected struct DesktopSettings")},
      {R"(-3)", std::unexpected("invalid type: integer `-3`, expected struct DesktopSettings")},
  };
  // The input text is streamed with each failure so the failing row can be found, since the table
  // has no index.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(desktop_settings_from_value(nlohmann::json::parse(text)), expected) << text;
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
