#include "app/setup_app.h"

#include <gtest/gtest.h>

namespace snapveil::app {
namespace {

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
    for (const auto& argument : c.arguments) joined += "[" + argument + "]";
    EXPECT_EQ(has_tray_argument(c.arguments), c.tray) << joined;
  }
}

TEST(SetupApp, SecondStartPresentsTheMainWindowWithItsStartupIdUnlessItAsksForTheTray) {
  std::vector<std::string> presented;
  SetupSteps steps;
  steps.present_main_window = [&](const AppHandle&, const std::string& id) { presented.push_back(id); };
  AppHandle app;
  handle_second_instance(app, {"/home/user", {"/usr/bin/snapveil", "--tray"}, "_TIME5"}, steps);
  EXPECT_TRUE(presented.empty());
  handle_second_instance(app, {"/home/user", {"/usr/bin/snapveil", "--Tray"}, "launcher_TIME7"}, steps);
  handle_second_instance(app, {"", {}, ""}, steps);
  EXPECT_EQ(presented, (std::vector<std::string>{"launcher_TIME7", ""}));
}

}  // namespace
}  // namespace snapveil::app
