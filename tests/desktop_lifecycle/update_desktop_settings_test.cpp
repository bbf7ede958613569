/*
 * Tests update_desktop_settings through a table of outcomes, plus desktop_lifecycle_state. Each
 * row gets a fresh fixture with the previous settings stored and their shortcut registered, then
 * an optional arrange step that injects a failure. The row then checks the reply, the in-memory
 * settings, the saved file, the registered shortcuts, the startup-registry writes and whether one
 * lifecycle-updated event reached the main window. Read together, the rows show the order the
 * update takes: the text is checked first, then the startup switch is written, then the shortcut
 * is registered, then the settings are saved.
 */
#include "desktop_lifecycle/update_desktop_settings.h"

#include <fstream>
#include <iterator>

#include "desktop_lifecycle/capture_shortcut.h"
#include "desktop_lifecycle/lifecycle_fixture.h"
#include "desktop_lifecycle/lifecycle_state_command.h"
#include "desktop_lifecycle/settings_file.h"

namespace snapveil::desktop_lifecycle {
namespace {

namespace fs = std::filesystem;

const std::string kHeldMessage =
    "Could not register Alt+Q (it may already be in use by the desktop or another app): HotKey already registered: "
    "Alt+KeyQ";

// One table row: a name, the request, an optional setup, and every expected effect.
struct Outcome {
  const char* name;
  DesktopSettings request;
  std::function<void(testing::LifecycleFixture&)> arrange;
  std::expected<LifecycleSnapshot, std::string> reply;
  DesktopSettings stored;
  std::optional<DesktopSettings> saved;  // none: no file
  bool event;
  // Names as the fake shortcut service describes them, so the text "alt+q" appears as "Alt+KeyQ".
  std::vector<std::string> registered;
  // Each value written to the startup registry; the list stays empty when the request's launch
  // flag matches the stored one.
  std::vector<bool> startup_writes;
};

struct UpdateDesktopSettings : testing::LifecycleFixture {
  // Reads and parses the settings file; gives nullopt when there is no regular file or the text
  // does not parse.
  std::optional<DesktopSettings> saved_settings() {
    if (!fs::is_regular_file(settings_path())) return std::nullopt;
    std::ifstream file(settings_path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto parsed = parse_desktop_settings(text);
    return parsed ? std::optional(*parsed) : std::nullopt;
  }
};

TEST(UpdateDesktopSettingsOutcomes, FollowTheRegistrationAndRollBack) {
  // Fields in order are hotkey, close to tray, minimize to tray and launch at startup.
  const DesktopSettings previous{"Ctrl+Shift+F10", true, false, false};
  // Puts a regular file where the settings folder must go, so creating the folder fails.
  auto block_settings_folder = [](testing::LifecycleFixture& t) {
    std::ofstream(t.config_home / "com.snapveil.desktop") << "";
  };
  // Puts a folder at the settings file's path, so writing the file fails.
  auto block_settings_file = [](testing::LifecycleFixture& t) {
    fs::create_directories(t.config_home / "com.snapveil.desktop" / "desktop-settings.json" / "x");
  };
  const Outcome outcomes[] = {
      {"refused text",
       {"Ctrl", false, true, true},
       nullptr,
       std::unexpected(std::string("Include at least one modifier key (Ctrl, Alt, Shift, or Super) and a key.")),
       previous,
       std::nullopt,
       false,
       {"Ctrl+Shift+F10"},
       {}},
      {"startup write failure",
       {"alt+q", false, true, true},
       [](testing::LifecycleFixture& t) {
         // The request turns launch at startup on (previous is off), so a write of true is tried.
         // Its failure leaves the old shortcut registered and nothing stored, which shows the
         // startup write comes before registration.
         t.startup->write_failure = "Could not enable launch at desktop session startup.";
       },
       std::unexpected(std::string("Could not enable launch at desktop session startup.")),
       previous,
       std::nullopt,
       false,
       {"Ctrl+Shift+F10"},
       {true}},
      {"registered and saved",
       {"alt+q", false, true, true},
       nullptr,
       LifecycleSnapshot{{"Alt+Q", false, true, true}, {"Alt+Q", true, std::nullopt}, true},
       {"Alt+Q", false, true, true},
       DesktopSettings{"Alt+Q", false, true, true},
       true,
       {"Alt+KeyQ"},
       {true}},
      {"registered, same switch for startup",
       {"Ctrl+Shift+F10", false, true, false},
       nullptr,
       LifecycleSnapshot{{"Ctrl+Shift+F10", false, true, false}, {"Ctrl+Shift+F10", true, std::nullopt}, true},
       {"Ctrl+Shift+F10", false, true, false},
       DesktopSettings{"Ctrl+Shift+F10", false, true, false},
       true,
       {"Ctrl+Shift+F10"},
       {}},
      {"registered, settings folder blocked",
       {"alt+q", false, true, false},
       block_settings_folder,
       std::unexpected(std::string("Could not create Snapveil settings directory.")),
       {"Alt+Q", false, true, false},
       std::nullopt,
       false,
       {"Alt+KeyQ"},
       {}},
      {"registered, not saved",
       {"alt+q", false, true, false},
       block_settings_file,
       std::unexpected(std::string("Could not save Snapveil settings.")),
       {"Alt+Q", false, true, false},
       std::nullopt,
       false,
       {"Alt+KeyQ"},
       {}},
      {"not registered, rolled back",
       {"alt+q", false, true, true},
       [](testing::LifecycleFixture& t) { t.shortcuts->held_elsewhere = {"Alt+KeyQ"}; },
       LifecycleSnapshot{{"Ctrl+Shift+F10", false, true, true}, {"Alt+Q", false, kHeldMessage}, true},
       {"Ctrl+Shift+F10", false, true, true},
       DesktopSettings{"Ctrl+Shift+F10", false, true, true},
       false,
       {"Ctrl+Shift+F10"},
       {true}},
      {"not registered, not saved",
       {"alt+q", false, true, false},
       [&](testing::LifecycleFixture& t) {
         // The file failure's message wins over the held shortcut, and the stored settings keep
         // the previous hotkey while taking the other fields from the request.
         t.shortcuts->held_elsewhere = {"Alt+KeyQ"};
         block_settings_file(t);
       },
       std::unexpected(std::string("Could not save Snapveil settings.")),
       {"Ctrl+Shift+F10", false, true, false},
       std::nullopt,
       false,
       {"Ctrl+Shift+F10"},
       {}},
  };
  for (const auto& outcome : outcomes) {
    SCOPED_TRACE(outcome.name);
    UpdateDesktopSettings t;
    // The previous settings are both stored and registered, so the rows can tell whether the
    // registration was replaced or rolled back.
    store_desktop_settings(*t.app.lifecycle, previous);
    apply_capture_shortcut(t.app, previous.capture_hotkey);
    if (outcome.arrange) outcome.arrange(t);

    auto reply = update_desktop_settings(t.app, outcome.request);
    EXPECT_EQ(reply, outcome.reply);
    EXPECT_EQ(snapshot_desktop_settings(*t.app.lifecycle), outcome.stored);
    EXPECT_EQ(t.saved_settings(), outcome.saved);
    std::vector<std::string> registered;
    // The fake keeps registrations in a map, so the names come out sorted.
    for (const auto& [name, handler] : t.shortcuts->registered) registered.push_back(name);
    EXPECT_EQ(registered, outcome.registered);
    EXPECT_EQ(t.startup->writes, outcome.startup_writes);
    ASSERT_EQ(t.events->sent.size(), outcome.event ? 1u : 0u);
    if (outcome.event) {
      EXPECT_EQ(t.events->sent[0].target, "main");
      EXPECT_EQ(t.events->sent[0].event, "snapveil:lifecycle-updated");
      // The event payload is exactly the serialized form of the successful reply.
      EXPECT_EQ(t.events->sent[0].payload_json, write_lifecycle_snapshot_json(*reply));
    }
  }
}

// With nothing stored, the snapshot shows the default settings. Launch at startup is read from the
// system and written into the in-memory settings only.
TEST(DesktopLifecycleStateCommand, TakesLaunchAtStartupFromTheSystem) {
  UpdateDesktopSettings t;
  t.startup->enabled = true;
  auto snapshot = desktop_lifecycle_state(t.app);
  EXPECT_EQ(snapshot,
            (LifecycleSnapshot{{"Ctrl+Shift+F10", true, false, true}, {"Ctrl+Shift+F10", false, std::nullopt}, true}));
  EXPECT_TRUE(snapshot_desktop_settings(*t.app.lifecycle).launch_at_startup);
  EXPECT_FALSE(fs::exists(t.settings_path())) << "the file is not written";

  // With the settings lock poisoned, the snapshot's settings fall back to a default-constructed
  // DesktopSettings.
  t.app.lifecycle->desktop_settings.poison_for_test();
  t.startup->enabled = false;
  EXPECT_EQ(desktop_lifecycle_state(t.app).settings, DesktopSettings{});
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
