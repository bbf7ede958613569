// Process entry: the Linux desktop shell on the main thread, then start-up.

#include <string>
#include <vector>

#include "app/run.h"
#include "platform/gtk/command_channel.h"
#include "platform/gtk/gtk_desktop_shell.h"

int main(int argc, char** argv) {
  snapveil::platform::gtk::GtkDesktopShell shell;
  shell.install_command_bridge = snapveil::platform::gtk::install_page_bridge;
  snapveil::app::run(shell, std::vector<std::string>(argv, argv + argc));
}
