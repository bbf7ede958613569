// Process entry: the Linux desktop shell on the main thread, then start-up. The test build
// of the program adds its hooks here.

#include <string>
#include <vector>

#include "app/run.h"
#include "platform/gtk/gtk_desktop_shell.h"
#ifdef SNAPVEIL_TEST_HOOKS
#include "test_hooks/test_hooks.h"
#endif

int main(int argc, char** argv) {
  snapveil::platform::gtk::GtkDesktopShell shell;
  snapveil::app::HandleAdjustment adjust;
#ifdef SNAPVEIL_TEST_HOOKS
  adjust = snapveil::test_hooks::install_test_hooks(shell);
#endif
  snapveil::app::run(shell, std::vector<std::string>(argv, argv + argc), std::move(adjust));
}
