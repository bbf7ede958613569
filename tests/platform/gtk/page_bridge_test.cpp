// The page bridge and its operations on a real X display (run under xvfb-run), around web
// views that go away: a clipboard read that ends after its page is gone keeps nothing, and a
// destroyed web view leaves nothing of the bridge connected.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "common/png_encoder.h"
#include "platform/gtk/command_channel.h"
#include "platform/gtk/page_bridge_script.h"
#include "platform/gtk/page_operations.h"
#include "platform/gtk/test_main_loop.h"

extern char** environ;

namespace snapveil::platform::gtk {
namespace {

/** An `xclip` that owns the clipboard with a PNG from another process, until the test ends. */
class ClipboardOwner {
 public:
  explicit ClipboardOwner(const std::vector<uint8_t>& png) {
    path_ = std::filesystem::temp_directory_path() / ("snapveil-clipboard-" + std::to_string(getpid()) + ".png");
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    const char* argv[] = {"xclip",     "-quiet", "-selection",  "clipboard", "-t",
                          "image/png", "-i",     path_.c_str(), nullptr};
    // Its reports of each request it serves go nowhere.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "xclip", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ClipboardOwner() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(path_);
  }
  /** True once the clipboard offers the PNG. */
  bool offers_png() const {
    GdkAtom* targets = nullptr;
    gint count = 0;
    bool found = false;
    if (gtk_clipboard_wait_for_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &targets, &count)) {
      for (gint i = 0; i < count; ++i) {
        gchar* name = gdk_atom_name(targets[i]);
        found = found || std::string_view(name) == "image/png";
        g_free(name);
      }
      g_free(targets);
    }
    return found;
  }

 private:
  std::filesystem::path path_;
  pid_t pid_ = 0;
};

class PageBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display"; }

  /** Runs one operation and turns the main loop until it has answered. */
  static CommandReply call(PageOperations& operations, WebKitWebView* view, std::string_view operation,
                           const nlohmann::json& args = nlohmann::json::object()) {
    std::optional<CommandReply> answer;
    EXPECT_TRUE(operations.run({"main", view}, operation, args, std::nullopt, [&](CommandReply r) { answer = r; }));
    EXPECT_TRUE(turn_until([&] { return answer.has_value(); }));
    return answer.value_or(CommandReply::error("no answer"));
  }
};

TEST_F(PageBridgeTest, AClipboardReadThatEndsAfterItsPageIsGoneKeepsNothing) {
  auto png = LibpngEncoder().encode_rgba({3, 2, std::vector<uint8_t>(3 * 2 * 4, 0xff)});
  ASSERT_TRUE(png);
  ClipboardOwner owner(*png);
  ASSERT_TRUE(turn_until([&] { return owner.offers_png(); })) << "xclip did not take the clipboard";
  FileScope scope;
  PageOperations operations(scope);
  // Never dereferenced: the operations know a web view by its address.
  int page = 0;
  auto* view = reinterpret_cast<WebKitWebView*>(&page);

  CommandReply kept = call(operations, view, "clipboard:read_image");
  ASSERT_EQ(kept.kind, CommandReply::Kind::json) << kept.json;
  EXPECT_EQ(call(operations, view, "image:size", {{"rid", std::stoul(kept.json)}}).json, R"({"width":3,"height":2})");

  // The page goes while its read waits for the clipboard's owner; a new page then takes its address.
  std::optional<CommandReply> late;
  operations.run({"main", view}, "clipboard:read_image", nlohmann::json::object(), std::nullopt,
                 [&](CommandReply r) { late = r; });
  operations.forget(view);
  ASSERT_TRUE(turn_until([&] { return late.has_value(); }));
  EXPECT_EQ(late->kind, CommandReply::Kind::error) << late->json;
  for (unsigned rid : {1u, 2u, 3u}) {
    EXPECT_EQ(call(operations, view, "image:size", {{"rid", rid}}).kind, CommandReply::Kind::error)
        << "the new page at the old address finds image " << rid;
  }
}

TEST_F(PageBridgeTest, ADestroyedWebViewLeavesNothingOfTheBridgeConnected) {
  PageExtensions extensions;
  MainThreadQueue main_thread{[] {}};
  install_page_bridge({extensions, main_thread, [] { return nullptr; }}, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_ref_sink(view);
  extensions.set_up_web_view({"main", WEBKIT_WEB_VIEW(view), content});
  const guint message = g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
  const GQuark handler = g_quark_from_static_string(kBridgeMessageHandler);
  ASSERT_TRUE(g_signal_has_handler_pending(content, message, handler, FALSE));

  gtk_widget_destroy(view);
  EXPECT_FALSE(g_signal_has_handler_pending(content, message, handler, FALSE))
      << "the calls of a destroyed view still reach what the bridge kept for it";
  g_object_unref(view);
  g_object_unref(content);
}

}  // namespace
}  // namespace snapveil::platform::gtk
