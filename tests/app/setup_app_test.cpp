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

TEST(SetupApp, SecondStartShowsTheMainWindowUnlessItAsksForTheTray) {
  int shown = 0;
  SetupSteps steps;
  steps.show_main_window = [&](const AppHandle&) { ++shown; };
  AppHandle app;
  handle_second_instance(app, {"/usr/bin/snapveil", "--tray"}, "/home/user", steps);
  EXPECT_EQ(shown, 0);
  handle_second_instance(app, {"/usr/bin/snapveil", "--Tray"}, "/home/user", steps);
  EXPECT_EQ(shown, 1);
  handle_second_instance(app, {}, "", steps);
  EXPECT_EQ(shown, 2);
}

}  // namespace
}  // namespace snapveil::app
