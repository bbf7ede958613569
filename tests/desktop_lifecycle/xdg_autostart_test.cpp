/*
 * Tests the XDG autostart support. It covers the Exec quoting, the choice of program path from
 * SNAPVEIL_LAUNCHER, and writing, reading and removing the entry under the config folder's
 * autostart directory. It also covers reading an entry the desktop switched off, bringing an
 * enabled entry up to date with the launcher, and the error messages. XdgAutostart is built from
 * callables that give the config folder, the executable and, optionally, the launcher, so each
 * test points it at a temporary folder.
 */
#include "platform/xdg_autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/xdg_paths.h"

namespace snapveil::platform {
namespace {

namespace fs = std::filesystem;

// A unique temporary folder made by mkdtemp and removed with its contents when the test ends.
struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "snapveil-autostart-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(AutostartExec, QuotesByTheDesktopEntryRules) {
  EXPECT_EQ(autostart_exec_value("/opt/snapveil/snapveil"), "\"/opt/snapveil/snapveil\" --tray");
  EXPECT_EQ(autostart_exec_value("/home/a b/it's \"$HOME\"`x`\\100%"),
            R"("/home/a b/it's \\"\\$HOME\\"\\`x\\`\\\\100%%" --tray)");
}

// The launcher that `make run` starts the program through is what the session must start too.
TEST(StartupProgramPath, IsTheLauncherThatStartedTheProgramOrElseTheProgram) {
  Folder folder;
  fs::path launcher = folder.path / "snapveil launcher";
  std::ofstream(launcher) << "#!/bin/sh\n";
  fs::permissions(launcher, fs::perms::owner_all);
  fs::path plain = folder.path / "plain";
  std::ofstream(plain) << "";
  const fs::path program = *current_executable_path();
  // The launcher is used only when the variable names an existing executable file. A bare name, a
  // file that is not executable, a folder or a missing path all fall back to the running program.
  const std::vector<std::pair<std::string, fs::path>> cases{
      {launcher.string(), launcher},
      {"snapveil-launcher", program},
      {plain.string(), program},
      {folder.path.string(), program},
      {(folder.path / "missing").string(), program},
  };
  for (const auto& [value, expected] : cases) {
    setenv("SNAPVEIL_LAUNCHER", value.c_str(), 1);
    EXPECT_EQ(startup_program_path(), expected) << value;
  }
  unsetenv("SNAPVEIL_LAUNCHER");
  EXPECT_EQ(startup_program_path(), program);
}

TEST(XdgAutostart, WritesReadsAndRemovesTheEntry) {
  Folder folder;
  fs::path config = folder.path / "config";
  // The config folder does not exist yet, so enabling must create the folder chain.
  XdgAutostart autostart([&] { return std::expected<fs::path, std::string>(config); },
                         [] { return std::expected<fs::path, std::string>("/usr/bin/snap veil"); });
  fs::path entry = config / "autostart" / "com.snapveil.desktop.desktop";

  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_TRUE(autostart.set_enabled(false)) << "removing an absent entry succeeds";
  ASSERT_TRUE(autostart.set_enabled(true)) << "the autostart folder is created";
  EXPECT_TRUE(autostart.is_enabled());
  EXPECT_NE(read_file(entry).find("\nExec=\"/usr/bin/snap veil\" --tray\n"), std::string::npos);
  // The entry starts with the [Desktop Entry] group header.
  EXPECT_EQ(read_file(entry).rfind("[Desktop Entry]\n", 0), 0u);
  ASSERT_TRUE(autostart.set_enabled(false));
  EXPECT_FALSE(fs::exists(entry));

  std::ofstream(entry) << "anything";
  EXPECT_TRUE(autostart.is_enabled()) << "any readable entry counts as on";
  fs::remove(entry);
  // With a folder at the entry's path, the entry reads as off and removing it fails with the
  // message below.
  fs::create_directories(entry / "child");
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_EQ(autostart.set_enabled(false),
            std::unexpected(std::string("Could not remove Snapveil from desktop session startup.")));
}

TEST(XdgAutostart, AnEntryTheDesktopSwitchedOffReadsAsOff) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"[Desktop Entry]\nExec=x\nHidden=true\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", true},
      {"[Desktop Entry]\n  Hidden = true \r\n", true},
      {"[Desktop Entry]\nHidden=true\nHidden=false\n", false},
      {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", false},
      {"[Desktop Entry]\n# Hidden=true\n", false},
      {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nExec=x\n", false},
      {"Hidden=true\n", false},
      {"[Desktop Entry]\nHidden=True\n", false},
  };
  // A desktop counts as switching the entry off by Hidden=true or X-GNOME-Autostart-enabled=false
  // inside [Desktop Entry]. Spaces and a trailing CR are trimmed, and the last value of a key
  // wins. Comments, other groups, lines before any group and values other than exactly "true" or
  // "false" do not count.
  for (const auto& [text, off] : cases) EXPECT_EQ(autostart_entry_switched_off(text), off) << text;

  Folder folder;
  XdgAutostart autostart([&] { return std::expected<fs::path, std::string>(folder.path); },
                         [] { return std::expected<fs::path, std::string>("/usr/bin/snapveil"); });
  ASSERT_TRUE(autostart.set_enabled(true));
  fs::path entry = folder.path / "autostart" / "com.snapveil.desktop.desktop";
  // Appending Hidden=true to an enabled entry makes it read as off.
  std::ofstream(entry, std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(autostart.is_enabled());
  ASSERT_TRUE(autostart.set_enabled(true)) << "switching it on again writes a fresh entry";
  EXPECT_TRUE(autostart.is_enabled());
  EXPECT_EQ(read_file(entry).find("Hidden"), std::string::npos);
}

// An entry written by an earlier build, or by a start without the launcher, names the bare
// program, which starts without its account service.
TEST(XdgAutostart, AStartThroughTheLauncherBringsAnEntryThatIsOnUpToDate) {
  Folder folder;
  fs::path entry = folder.path / "autostart" / "com.snapveil.desktop.desktop";
  auto fixed = [&] { return std::expected<fs::path, std::string>(folder.path); };
  auto bare = [] { return std::expected<fs::path, std::string>("/opt/snapveil/snapveil"); };
  auto launcher = [] { return std::optional<fs::path>("/opt/snapveil/snapveil-launcher"); };
  auto no_launcher = [] { return std::optional<fs::path>(); };
  const std::string bare_entry = autostart_entry_text("/opt/snapveil/snapveil");
  const std::string launcher_entry = autostart_entry_text("/opt/snapveil/snapveil-launcher");
  struct Case {
    std::optional<std::string> before;
    XdgAutostart::LauncherSource launcher;
    std::optional<std::string> after;
  };
  const std::vector<Case> cases{
      {bare_entry, launcher, launcher_entry},
      {"[Desktop Entry]\nExec=snapveil --tray\nExec=\"/opt/snapveil/snapveil-launcher\" --tray\n", launcher,
       "[Desktop Entry]\nExec=snapveil --tray\nExec=\"/opt/snapveil/snapveil-launcher\" --tray\n"},
      {"[Desktop Entry]\nType=Application\n", launcher, launcher_entry},
      {launcher_entry, no_launcher, launcher_entry},
      {bare_entry, no_launcher, bare_entry},
      {bare_entry, {}, bare_entry},
      {bare_entry + "Hidden=true\n", launcher, bare_entry + "Hidden=true\n"},
      {std::nullopt, launcher, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty autostart folder.
    fs::remove_all(entry.parent_path());
    if (c.before) {
      fs::create_directories(entry.parent_path());
      std::ofstream(entry) << *c.before;
    }
    // Only an entry that is on and has no Exec line naming the quoted launcher is rewritten to the
    // launcher entry. An entry with no Exec line at all is replaced too. A missing launcher, an
    // empty launcher source, a switched-off entry or an absent file leave everything as it was.
    XdgAutostart(fixed, bare, c.launcher).bring_up_to_date();
    EXPECT_EQ(fs::exists(entry) ? std::optional(read_file(entry)) : std::nullopt, c.after) << c.before.value_or("none");
  }
}

TEST(XdgAutostart, ReportsTheStartupMessages) {
  Folder folder;
  std::ofstream(folder.path / "file") << "";
  auto fixed = [](fs::path p) { return [p] { return std::expected<fs::path, std::string>(p); }; };
  auto failing = [] { return std::expected<fs::path, std::string>(std::unexpected(std::string("no"))); };

  // A regular file given as the config folder blocks the autostart folder, so both switching on
  // and switching off fail, and the entry reads as off.
  XdgAutostart blocked(fixed(folder.path / "file"), fixed("/bin/x"));
  EXPECT_EQ(blocked.set_enabled(true),
            std::unexpected(std::string("Could not open desktop session startup settings.")));
  EXPECT_EQ(blocked.set_enabled(false),
            std::unexpected(std::string("Could not open desktop session startup settings.")));
  EXPECT_FALSE(blocked.is_enabled());

  // A failing executable source is reported before anything is written.
  XdgAutostart no_executable(fixed(folder.path / "c"), failing);
  EXPECT_EQ(no_executable.set_enabled(true),
            std::unexpected(std::string("Could not locate the Snapveil executable path.")));

  // A folder at the entry's path makes writing the entry fail.
  fs::create_directories(folder.path / "d" / "autostart" / "com.snapveil.desktop.desktop" / "child");
  XdgAutostart unwritable(fixed(folder.path / "d"), fixed("/bin/x"));
  EXPECT_EQ(unwritable.set_enabled(true),
            std::unexpected(std::string("Could not enable launch at desktop session startup.")));
}

}  // namespace
}  // namespace snapveil::platform
