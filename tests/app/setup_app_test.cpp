/*
 * Tests has_tray_argument, the routing of handle_second_instance to present_main_window, and
 * setup_app run with the real lifecycle steps. The setup tests use LifecycleFixture's fakes
 * (startup entry, tray, windows, threads, shortcuts, events, sleeper) and write the settings file
 * into its temporary config folder first. They check what is stored, what the fakes recorded, and
 * what stays undone when a step fails.
 */
#include "app/setup_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/lifecycle_steps.h"
#include "desktop_lifecycle/lifecycle_fixture.h"

namespace snapveil::app {
namespace {

// Only the exact word --tray counts, in any position including the first; other case, a prefix, a
// suffix or a leading space do not.
TEST(SetupApp, TrayArgumentIsOnlyTheWholeExactWord) {
  struct Case {
    std::vector<std::string> arguments;
    bool tray;
  };
  for (const Case& c : std::vector<Case>{{{"/usr/bin/snapveil", "--tray"}, true},
                                         {{"/usr/bin/snapveil", "--verbose", "--tray"}, true},
                                         {{"--tray"}, true},
                                         {{"/usr/bin/snapveil"}, false},
                                         {{"/usr/bin/snapveil", "--TRAY"}, false},
                                         {{"/usr/bin/snapveil", "--tray=1"}, false},
                                         {{"/usr/bin/snapveil", "-tray"}, false},
                                         {{"/usr/bin/snapveil", " --tray"}, false},
                                         {{}, false}}) {
    std::string joined;
    // Brackets around each argument make a leading space visible in the failure message.
    for (const auto& argument : c.arguments) joined += "[" + argument + "]";
    EXPECT_EQ(has_tray_argument(c.arguments), c.tray) << joined;
  }
}

TEST(SetupApp, SecondStartPresentsTheMainWindowWithItsStartupIdUnlessItAsksForTheTray) {
  std::vector<std::string> presented;
  SetupSteps steps;
  steps.present_main_window = [&](const AppHandle&, const std::string& id) { presented.push_back(id); };
  AppHandle app;
  // A --tray second start presents nothing; --Tray does not match, so that start presents with its
  // startup id, and an empty message presents with an empty id.
  handle_second_instance(app, {"/home/user", {"/usr/bin/snapveil", "--tray"}, "_TIME5"}, steps);
  EXPECT_TRUE(presented.empty());
  handle_second_instance(app, {"/home/user", {"/usr/bin/snapveil", "--Tray"}, "launcher_TIME7"}, steps);
  handle_second_instance(app, {"", {}, ""}, steps);
  EXPECT_EQ(presented, (std::vector<std::string>{"launcher_TIME7", ""}));
}

/** Setup with the real lifecycle steps against a settings file in a temporary config folder. */
class SetupWithSettingsFile : public ::testing::Test, public testing::LifecycleFixture {
 protected:
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(settings_path().parent_path());
    // The temporary ofstream is destroyed at the end of the statement, so the file is complete
    // before setup reads it.
    std::ofstream(settings_path()) << text;
  }
  std::expected<void, std::string> setup(const std::vector<std::string>& arguments = {"/usr/bin/snapveil"}) {
    return setup_app(app, arguments, desktop_lifecycle_setup_steps());
  }
  // Returns a copy of the settings taken under their lock.
  desktop_lifecycle::DesktopSettings stored() { return *state().desktop_settings.lock(); }
};

TEST_F(SetupWithSettingsFile, StartupRegistrationDecidesLaunchAtStartup) {
  struct Case {
    bool in_file;
    bool registered;
  };
  // All four cases share one fixture, so the file is rewritten and the startup entry reset on each
  // pass while startup's counters add up.
  for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
    write_settings(std::string(R"({"captureHotkey": "Alt+F9", "closeToTray": false, "minimizeToTray": true, )") +
                   R"("launchAtStartup": )" + (c.in_file ? "true" : "false") + "}");
    startup->enabled = c.registered;
    ASSERT_TRUE(setup());
    // launchAtStartup follows the registration, not the file.
    EXPECT_EQ(stored(), (desktop_lifecycle::DesktopSettings{"Alt+F9", false, true, c.registered}))
        << "file " << c.in_file << ", autostart entry " << c.registered;
    EXPECT_TRUE(startup->writes.empty()) << "reading the entry changes nothing";
  }
  // Two of the four cases have the entry registered, giving the count of 2.
  EXPECT_EQ(startup->brought_up_to_date, 2) << "each start with the entry on brings it up to date, no other";
}

TEST_F(SetupWithSettingsFile, LoadedSettingsAreStoredBeforeATrayFailure) {
  write_settings(
      R"({"captureHotkey": "Alt+F9", "closeToTray": false, "minimizeToTray": true, "launchAtStartup": true})");
  tray->icon_failure = "no notification area";
  EXPECT_EQ(setup({"/usr/bin/snapveil", "--tray"}),
            std::unexpected(std::string("Could not create desktop system tray icon: no notification area")));
  // The settings were stored before the tray failed, and launchAtStartup is false even though the
  // file says true.
  EXPECT_EQ(stored(), (desktop_lifecycle::DesktopSettings{"Alt+F9", false, true, false}));
  EXPECT_TRUE(windows->find("main")->visible) << "nothing after the tray runs";
  EXPECT_TRUE(threads->pending.empty());
}

TEST_F(SetupWithSettingsFile, SettingsFolderFailureStopsBeforeAnythingIsStored) {
  // Replacing the config folder with a plain file makes creating the settings directory fail.
  std::filesystem::remove_all(config_home);
  std::ofstream(config_home.string()) << "";
  EXPECT_EQ(setup(), std::unexpected(std::string("Could not create Snapveil settings directory.")));
  EXPECT_EQ(stored(), desktop_lifecycle::DesktopSettings{});
  EXPECT_EQ(tray->icons_alive, 0);
  EXPECT_TRUE(threads->pending.empty());
}

TEST_F(SetupWithSettingsFile, TrayStartHidesTheWindowAndRegistersTheLoadedShortcutLater) {
  // The lower-case "alt + f9" in the file is expected back as "Alt+F9" once registered.
  write_settings(
      R"({"captureHotkey": "alt + f9", "closeToTray": true, "minimizeToTray": false, "launchAtStartup": false})");
  ASSERT_TRUE(setup({"/usr/bin/snapveil", "--tray"}));
  EXPECT_EQ(tray->icons_alive, 1);
  EXPECT_FALSE(windows->find("main")->visible);
  // Shortcut registration waits for the one pending thread queued by setup.
  EXPECT_TRUE(shortcuts->calls.empty()) << "no shortcut while setup runs";

  ASSERT_EQ(threads->pending.size(), 1u);
  threads->run_all();
  // The queued work pauses 120 ms, unregisters every shortcut, registers the loaded one, and then
  // tells main its status.
  EXPECT_EQ(sleeper->sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(120)}));
  EXPECT_EQ(shortcuts->calls, (std::vector<std::string>{"unregister all", "register Alt+F9"}));
  ASSERT_EQ(events->sent.size(), 1u);
  EXPECT_EQ(events->sent[0].target, "main");
  EXPECT_EQ(events->sent[0].event, "snapveil:lifecycle-updated");
  auto status = nlohmann::json::parse(events->sent[0].payload_json)["shortcutStatus"];
  EXPECT_EQ(status, nlohmann::json::parse(R"({"shortcut": "Alt+F9", "registered": true, "error": null})"));
}

}  // namespace
}  // namespace snapveil::app
