/*
 * Tests the settings file: strict parsing of its JSON, saving in one exact indented layout,
 * lenient loading, and finding its path under the configuration home. Parsing accepts a keyed
 * object or a four-element array. Loading gives defaults for any record parsing refuses, and
 * replaces a refused shortcut alone. Each test works in a fresh folder from mkdtemp, which
 * TempFolder deletes afterwards.
 */
#include "desktop_lifecycle/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/app_handle.h"

namespace snapveil::desktop_lifecycle {
namespace {

namespace fs = std::filesystem;

// Owns a uniquely named folder for one test and deletes it with everything inside when destroyed.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the trailing XXXXXX in place, so it needs this writable copy.
    std::string pattern = (fs::temp_directory_path() / "snapveil-settings-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // Owner permissions are restored first so remove_all can enter the folder even if its
    // permissions were narrowed. Errors are ignored because a destructor has no way to report
    // them.
    fs::permissions(path, fs::perms::owner_all, ignored);
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Binary mode writes bytes such as "\r\n" and invalid UTF-8 exactly as given.
void write_file(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  // Reads the whole file byte for byte; a file that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const DesktopSettings kDefaults{};

TEST(ParseDesktopSettings, AcceptsTheTwoShapesAndRefusesEverythingElse) {
  const DesktopSettings stored{"Alt+Q", false, true, true};
  const std::pair<std::string, bool> cases[] = {
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true})", true},
      {"\r\n\t {\"launchAtStartup\" : true , "
       "\"minimizeToTray\":true,\"closeToTray\":false,\n\"captureHotkey\":\"Alt+Q\"} \n",
       true},
      {R"({"extra":{"a":[1,-2.5e+3,null,"\ud800",{"b":[]}]},"captureHotkey":"Alt\u002bQ","extra":0,"closeToTray":false,"minimizeToTray":true,"launchAtStartup":true})",
       true},
      {R"(["Alt+Q",false,true,true])", true},
      {" [ \"Alt+Q\" , false , true , true ] ", true},
      {"", false},
      {"  \n", false},
      {"null", false},
      {"\"Alt+Q\"", false},
      {"\xEF\xBB\xBF{\"captureHotkey\":\"Alt+Q\",\"closeToTray\":false,\"minimizeToTray\":true,\"launchAtStartup\":"
       "true}",
       false},
      {"\xC2\xA0{\"captureHotkey\":\"Alt+Q\",\"closeToTray\":false,\"minimizeToTray\":true,\"launchAtStartup\":true}",
       false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true})", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"closeToTray":false,"minimizeToTray":true,"launchAtStartup":true})",
       false},
      {R"({"captureHotkey":"Alt+Q","captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true})",
       false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":"true","minimizeToTray":true,"launchAtStartup":true})", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":1,"minimizeToTray":true,"launchAtStartup":true})", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":null,"minimizeToTray":true,"launchAtStartup":true})", false},
      {R"({"captureHotkey":5,"closeToTray":false,"minimizeToTray":true,"launchAtStartup":true})", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true,})", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true} // note)", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true}{})", false},
      {R"({"captureHotkey":"\ud800","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true})", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true,"n":01})", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true,"n":+1})", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true,"n":[1,]})", false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true,"n":"\x"})", false},
      {"{\"captureHotkey\":\"Alt\tQ\",\"closeToTray\":false,\"minimizeToTray\":true,\"launchAtStartup\":true}", false},
      {"{\"captureHotkey\":\"Alt+Q\xFF\",\"closeToTray\":false,\"minimizeToTray\":true,\"launchAtStartup\":true}",
       false},
      {R"(["Alt+Q",false,true])", false},
      {R"(["Alt+Q",false,true,true,true])", false},
      {R"(["Alt+Q",false,true,true,])", false},
      // Nesting is bounded like every JSON text from outside: 64 levels in all, the top object included.
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true,"deep":)" +
           std::string(63, '[') + std::string(63, ']') + "}",
       true},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true,"deep":)" +
           std::string(63, '[') + "{}" + std::string(63, ']') + "}",
       false},
      {R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true,"deep":)" +
           std::string(100000, '[') + std::string(100000, ']') + "}",
       false},
      {R"({"captureHotkey":"Alt+Q","deep":)" + std::string(100000, '['), false},
  };
  for (const auto& [text, accepted] : cases) {
    auto parsed = parse_desktop_settings(text);
    EXPECT_EQ(parsed.has_value(), accepted) << text.substr(0, 200);
    // Values are compared only when the case should parse and did; a wrong acceptance is already
    // reported above.
    if (parsed && accepted) {
      EXPECT_EQ(*parsed, stored) << text.substr(0, 200);
    }
  }
}

TEST(SaveDesktopSettings, WritesTheExactIndentedFormOverAnyOlderFile) {
  TempFolder folder;
  fs::path path = folder.path / "desktop-settings.json";
  // The old content is longer than the new, so a leftover tail would show if the file were not
  // fully replaced.
  write_file(path, std::string(500, 'x'));
  ASSERT_TRUE(save_desktop_settings(path, kDefaults));
  std::string bytes = read_file(path);
  // Two-space indent, ": " after each key and no final newline.
  EXPECT_EQ(bytes,
            "{\n  \"captureHotkey\": \"Ctrl+Shift+F10\",\n  \"closeToTray\": true,\n  \"minimizeToTray\": false,\n"
            "  \"launchAtStartup\": false\n}");
  EXPECT_EQ(bytes.size(), 117u);
  EXPECT_EQ(fs::directory_iterator(folder.path)->path(), path) << "no temporary file is left behind";

  DesktopSettings odd{"Ctrl+\"\x1f\u00e9", false, true, true};
  ASSERT_TRUE(save_desktop_settings(path, odd));
  EXPECT_EQ(read_file(path),
            "{\n  \"captureHotkey\": \"Ctrl+\\\"\\u001f\u00e9\",\n  \"closeToTray\": false,\n"
            "  \"minimizeToTray\": true,\n  \"launchAtStartup\": true\n}");
  EXPECT_EQ(parse_desktop_settings(read_file(path)), odd);
}

TEST(SaveDesktopSettings, FailureIsReportedAndLeavesNoTemporaryFile) {
  TempFolder folder;
  fs::path path = folder.path / "desktop-settings.json";
  fs::create_directory(path);  // a non-empty folder cannot be replaced by a file
  write_file(path / "keep", "old");
  // The failure comes back as this fixed message, not as an exception.
  EXPECT_EQ(save_desktop_settings(path, kDefaults), std::unexpected(std::string("Could not save Snapveil settings.")));
  EXPECT_EQ(read_file(path / "keep"), "old");
  // A single entry means only the blocked folder remains, so no temporary file survives the failed
  // save.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

// Loading never fails. Each unusable file gives defaults, and a record that parses keeps all its
// stored values except a shortcut that validation refuses.
TEST(LoadDesktopSettings, FallsBackLeniently) {
  TempFolder folder;
  fs::path path = folder.path / "desktop-settings.json";
  EXPECT_EQ(load_desktop_settings(path), kDefaults) << "no file";

  write_file(path, R"({"captureHotkey":"","closeToTray":false,"minimizeToTray":true,"launchAtStartup":true})");
  // The empty shortcut is refused, so only it takes the default while the three flags stay as
  // stored.
  EXPECT_EQ(load_desktop_settings(path), (DesktopSettings{"Ctrl+Shift+F10", false, true, true}))
      << "a refused shortcut alone falls back";

  write_file(path,
             R"({"captureHotkey":"shift+ctrl+f9","closeToTray":false,"minimizeToTray":true,"launchAtStartup":false})");
  // The stored spelling is kept; normalisation does not rewrite it.
  EXPECT_EQ(load_desktop_settings(path), (DesktopSettings{"shift+ctrl+f9", false, true, false}))
      << "an accepted shortcut stays as stored";

  write_file(path, R"({"captureHotkey":"Alt+Q","closeToTray":false,"minimizeToTray":true})");
  EXPECT_EQ(load_desktop_settings(path), kDefaults) << "never a mix of stored and default values";

  write_file(
      path, "{\"captureHotkey\":\"Alt+Q\xC3\",\"closeToTray\":false,\"minimizeToTray\":true,\"launchAtStartup\":true}");
  EXPECT_EQ(load_desktop_settings(path), kDefaults) << "invalid UTF-8";

  fs::remove(path);
  fs::create_directory(path);
  EXPECT_EQ(load_desktop_settings(path), kDefaults) << "a folder in the file's place";
}

TEST(SettingsFilePath, CreatesTheFolderUnderTheConfigHome) {
  TempFolder folder;
  // setenv changes the whole process. Two missing levels show that the lookup creates every
  // missing folder.
  setenv("XDG_CONFIG_HOME", (folder.path / "nested" / "config").c_str(), 1);
  auto path = settings_file_path(app::AppHandle{});
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, folder.path / "nested" / "config" / "com.snapveil.desktop" / "desktop-settings.json");
  EXPECT_TRUE(fs::is_directory(path->parent_path()));
  EXPECT_FALSE(fs::exists(*path)) << "no file until the first change";

  // The relative XDG_CONFIG_HOME is ignored, and the path falls back to HOME/.config.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  setenv("HOME", folder.path.c_str(), 1);
  EXPECT_EQ(settings_file_path(app::AppHandle{}),
            folder.path / ".config" / "com.snapveil.desktop" / "desktop-settings.json");

  // A plain file where the configuration home should be makes folder creation fail, which comes
  // back as the fixed message.
  write_file(folder.path / "blocked", "");
  setenv("XDG_CONFIG_HOME", (folder.path / "blocked").c_str(), 1);
  EXPECT_EQ(settings_file_path(app::AppHandle{}),
            std::unexpected(std::string("Could not create Snapveil settings directory.")));
}

}  // namespace
}  // namespace snapveil::desktop_lifecycle
