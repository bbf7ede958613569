// The dispatcher's argument readers, through the command table: which calls reach their
// command and with which message the others are refused.

#include <gtest/gtest.h>

#include "app/command_dispatch_fixture.h"

namespace snapveil::app {
namespace {

// One row of the table, dispatched on a fresh fixture of its own so that no row can change the
// application state another row sees.
struct ArgCase {
  const char* command;
  const char* args;   // JSON text; nullptr for a raw-bytes payload
  const char* error;  // the refusal, or nullptr when the command runs
};

// Marks a row whose command should get past its argument readers; for such rows only the reply
// kind is checked, not its content.
constexpr const char* kRuns = nullptr;

// A row ending in "No active capture session." also counts as passing the readers, because the
// fresh fixture holds no session, so that refusal comes from the command body after the argument
// was read. Arguments are read by key, so an array such as [0] reads as a missing key and an
// unknown key such as fallbackX is passed over. For a repeated key only the last value counts: "x"
// then 0 runs, while 0 then -3 is refused.
const ArgCase kCases[] = {
    // unsigned index
    {"get_overlay_monitor_info", R"({"monitorIndex":-1})",
     "invalid args `monitorIndex` for command `get_overlay_monitor_info`: invalid value: integer `-1`, expected u64"},
    {"get_overlay_monitor_info", R"({"monitorIndex":1.5})",
     "invalid args `monitorIndex` for command `get_overlay_monitor_info`: invalid type: floating point `1.5`, "
     "expected u64"},
    {"get_overlay_monitor_info", R"({"monitorIndex":1.0})",
     "invalid args `monitorIndex` for command `get_overlay_monitor_info`: invalid type: floating point `1.0`, "
     "expected u64"},
    {"get_overlay_monitor_info", R"({"monitorIndex":"0"})",
     "invalid args `monitorIndex` for command `get_overlay_monitor_info`: invalid type: string \"0\", expected u64"},
    {"get_overlay_monitor_info", R"({"monitorIndex":null})",
     "invalid args `monitorIndex` for command `get_overlay_monitor_info`: invalid type: null, expected u64"},
    {"get_overlay_monitor_info", R"({"monitorIndex":0})", "No active capture session."},
    {"get_overlay_image", "{}",
     "invalid args `monitorIndex` for command `get_overlay_image`: command get_overlay_image missing required key "
     "monitorIndex"},
    {"get_overlay_image", "[0]",
     "invalid args `monitorIndex` for command `get_overlay_image`: command get_overlay_image missing required key "
     "monitorIndex"},
    {"get_overlay_image", nullptr,
     "invalid args `monitorIndex` for command `get_overlay_image`: command get_overlay_image expected a value for key "
     "monitorIndex but the IPC call used a bytes payload"},
    {"get_overlay_image", R"({"monitorIndex":0,"fallbackX":"ignored"})", "No active capture session."},
    // repeated key: the last value counts
    {"get_overlay_image", R"({"monitorIndex":"x","monitorIndex":0})", "No active capture session."},
    {"get_overlay_image", R"({"monitorIndex":0,"monitorIndex":-3})",
     "invalid args `monitorIndex` for command `get_overlay_image`: invalid value: integer `-3`, expected u64"},
    // signed 32-bit
    {"update_overlay_drag", R"({"fallbackX":2147483647,"fallbackY":-2147483648})", kRuns},
    {"update_overlay_drag", R"({"fallbackX":2147483648,"fallbackY":0})",
     "invalid args `fallbackX` for command `update_overlay_drag`: invalid value: integer `2147483648`, expected i32"},
    {"update_overlay_drag", R"({"fallbackX":0,"fallbackY":-2147483649})",
     "invalid args `fallbackY` for command `update_overlay_drag`: invalid value: integer `-2147483649`, expected i32"},
    {"update_overlay_drag", R"({"fallbackX":10.5,"fallbackY":0})",
     "invalid args `fallbackX` for command `update_overlay_drag`: invalid type: floating point `10.5`, expected i32"},
    {"update_overlay_drag", R"({"fallbackX":true,"fallbackY":0})",
     "invalid args `fallbackX` for command `update_overlay_drag`: invalid type: boolean `true`, expected i32"},
    // the first argument read names the failure
    {"begin_overlay_drag", R"({"fallbackX":1,"fallbackY":1})",
     "invalid args `monitorIndex` for command `begin_overlay_drag`: command begin_overlay_drag missing required key "
     "monitorIndex"},
    {"begin_overlay_drag", R"({"monitorIndex":-1,"fallbackY":1})",
     "invalid args `monitorIndex` for command `begin_overlay_drag`: invalid value: integer `-1`, expected u64"},
    {"begin_overlay_drag", R"({"monitorIndex":0,"fallbackY":1})",
     "invalid args `fallbackX` for command `begin_overlay_drag`: command begin_overlay_drag missing required key "
     "fallbackX"},
    // optional index
    {"confirm_fullscreen_capture", R"({"monitorIndex":{}})",
     "invalid args `monitorIndex` for command `confirm_fullscreen_capture`: invalid type: map, expected u64"},
    {"confirm_fullscreen_capture", nullptr,
     "invalid args `monitorIndex` for command `confirm_fullscreen_capture`: command confirm_fullscreen_capture "
     "expected a value for key monitorIndex but the IPC call used a bytes payload"},
    // text
    {"central_session_save", R"({"session":null})",
     "invalid args `session` for command `central_session_save`: invalid type: null, expected a string"},
    {"central_session_save", R"({"session":[]})",
     "invalid args `session` for command `central_session_save`: invalid type: sequence, expected a string"},
    {"central_session_save", R"({"session":""})", kRuns},
    // settings
    {"update_desktop_settings", "{}",
     "invalid args `settings` for command `update_desktop_settings`: command update_desktop_settings missing "
     "required key settings"},
    {"update_desktop_settings", R"({"settings":"Ctrl+A"})",
     "invalid args `settings` for command `update_desktop_settings`: invalid type: string \"Ctrl+A\", expected struct "
     "DesktopSettings"},
    {"update_desktop_settings", R"({"settings":{}})",
     "invalid args `settings` for command `update_desktop_settings`: missing field `captureHotkey`"},
    {"update_desktop_settings", R"({"settings":{"captureHotkey":"Ctrl+A","closeToTray":1}})",
     "invalid args `settings` for command `update_desktop_settings`: invalid type: integer `1`, expected a boolean"},
    {"update_desktop_settings", R"({"settings":{"minimizeToTray":false,"captureHotkey":"Ctrl+A","closeToTray":true}})",
     "invalid args `settings` for command `update_desktop_settings`: missing field `launchAtStartup`"},
    {"update_desktop_settings", R"({"settings":["Ctrl+A",true]})",
     "invalid args `settings` for command `update_desktop_settings`: invalid length 2, expected struct "
     "DesktopSettings with 4 elements"},
    {"update_desktop_settings", R"({"settings":["Ctrl+A",true,false,false,0]})",
     "invalid args `settings` for command `update_desktop_settings`: invalid length 5, expected fewer elements in "
     "array"},
    {"update_desktop_settings", R"({"settings":[1,true,false,false]})",
     "invalid args `settings` for command `update_desktop_settings`: invalid type: integer `1`, expected a string"},
    // commands without keys take any payload
    {"desktop_lifecycle_state", nullptr, kRuns},
    {"central_session_clear", "[1,2]", kRuns},
};

// Each kCases row becomes its own instance of the parameterised test below.
class CommandArgs : public ::testing::TestWithParam<ArgCase> {};

TEST_P(CommandArgs, RefusesBadArgumentsWithTheirMessageAndRunsTheRest) {
  const ArgCase& c = GetParam();
  testing::DispatchFixture fixture;
  // A row with no argument text sends the three bytes 1, 2, 3 as a raw payload. Commands that read
  // keys refuse it with the bytes-payload message, while keyless commands such as
  // desktop_lifecycle_state run.
  CommandPayload payload =
      c.args ? CommandPayload(nlohmann::json::parse(c.args)) : CommandPayload(std::vector<uint8_t>{1, 2, 3});
  auto outcome = fixture.call(c.command, std::move(payload));
  // Every command in the table is a known name, so the dispatcher must claim the call and answer
  // it exactly once, whether it runs or refuses.
  ASSERT_TRUE(outcome.handled);
  ASSERT_EQ(outcome.replies.size(), 1u);
  const auto& reply = outcome.replies.front();
  if (c.error) {
    EXPECT_EQ(reply.kind, CommandReply::Kind::error);
    // The refusal travels as a JSON string, so the expected text is encoded the same way before
    // comparing: it gains surrounding quotes, and inner quotes such as those around 0 come back
    // escaped.
    EXPECT_EQ(reply.json, nlohmann::json(c.error).dump());
  } else {
    // The reply text is streamed into the failure output, so an unexpected refusal shows its
    // message.
    EXPECT_NE(reply.kind, CommandReply::Kind::error) << reply.json;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandArgs, ::testing::ValuesIn(kCases));

TEST(CommandArgs, SettingsReachTheCommandWithTheLastValueOfARepeatedKey) {
  testing::DispatchFixture fixture;
  // Built by hand in the fixture's field order: command, payload, web-view label, window label,
  // application handle and responder. Replies are dropped because only the reader's return value
  // is examined here.
  CommandInvocation call{"update_desktop_settings",
                         nlohmann::json::parse(R"({"settings":{"captureHotkey":"Ctrl+A","closeToTray":true,
                           "minimizeToTray":true,"launchAtStartup":false,"closeToTray":false,"extra":1}})"),
                         "main",
                         "main",
                         fixture.app,
                         [](CommandReply) {}};
  // Calling the settings reader directly shows the value it builds. closeToTray appears first as
  // true and last as false, and the later false is kept, while the unknown extra key is passed
  // over.
  auto settings = command_arg_desktop_settings("update_desktop_settings", "settings", call);
  ASSERT_TRUE(settings.has_value());
  // The fields compare in the order hotkey, closeToTray, minimizeToTray, launchAtStartup, so
  // {"Ctrl+A", false, true, false} is the object above with its repeated key resolved.
  EXPECT_EQ(*settings, (desktop_lifecycle::DesktopSettings{"Ctrl+A", false, true, false}));
  // The array form fills the same four fields by position. The table rows show that two elements
  // are refused as too few and five as too many.
  call.payload = nlohmann::json::parse(R"({"settings":["Alt+B",false,false,true]})");
  EXPECT_EQ(*command_arg_desktop_settings("update_desktop_settings", "settings", call),
            (desktop_lifecycle::DesktopSettings{"Alt+B", false, false, true}));
}

}  // namespace
}  // namespace snapveil::app
