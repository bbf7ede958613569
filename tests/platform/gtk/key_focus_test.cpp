// Keys for a focus widget that has no window yet, on a real X display (run under xvfb-run): as
// GTK's file chooser does on Ctrl+L, an entry in a bar that only begins to slide in takes the
// focus, and the keys already queued for the window (a busy program reads them in one go, before
// the bar's next frame) reach the entry without a GTK critical, also from a window under a modal
// one; the entry keeps them once the bar has slid in.
#include "platform/gtk/key_focus.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/test_main_loop.h"

namespace snapveil::platform::gtk {
namespace {

void count_critical(const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }

gboolean count_key(GtkWidget*, GdkEventKey*, gpointer count) {
  ++*static_cast<int*>(count);
  return FALSE;
}

/** A key as the X server would deliver it to `window`, put at the end of GDK's queue. */
void queue_key(GtkWidget* window, GdkEventType type, guint keyval) {
  GdkDisplay* display = gdk_display_get_default();
  GdkEvent* event = gdk_event_new(type);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->key.keyval = keyval;
  event->key.time = GDK_CURRENT_TIME;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count)) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  gdk_display_put_event(display, event);
  gdk_event_free(event);
}

struct KeyCase {
  const char* name;
  bool under_modal_window;  // the keys come to a window under the modal window that holds the entry
};

class KeyFocusTest : public ::testing::TestWithParam<KeyCase> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
    realize_key_focus_before_keys();
  }
  void TearDown() override {
    g_log_remove_handler("Gtk", critical_handler_);
    if (other_) gtk_widget_destroy(other_);
    gtk_widget_destroy(window_);
  }

  int criticals_ = 0;
  guint critical_handler_ = g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, count_critical, &criticals_);
  GtkWidget* window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* other_ = nullptr;
};

TEST_P(KeyFocusTest, KeysForAnEntryAboutToSlideInReachIt) {
  GtkWidget* bar = gtk_revealer_new();
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(bar), entry);
  gtk_container_add(GTK_CONTAINER(window_), bar);
  GtkWidget* keys_to = window_;
  if (GetParam().under_modal_window) {
    other_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(other_);
    gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(other_));
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    keys_to = other_;
  }
  gtk_widget_show_all(window_);
  ASSERT_TRUE(turn_until([&] { return gtk_widget_get_mapped(bar) && (!other_ || gtk_widget_get_mapped(other_)); }));

  gtk_revealer_set_reveal_child(GTK_REVEALER(bar), TRUE);
  gtk_widget_grab_focus(entry);
  ASSERT_FALSE(gtk_widget_get_realized(entry)) << "the entry gets its window only at the bar's next frame";
  int keys_seen = 0;
  // GTK hands every key to the window that holds the entry (the modal one, for the other window).
  g_signal_connect(window_, "key-press-event", G_CALLBACK(count_key), &keys_seen);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(count_key), &keys_seen);
  for (guint key : {GDK_KEY_slash, GDK_KEY_a}) {
    queue_key(keys_to, GDK_KEY_PRESS, key);
    queue_key(keys_to, GDK_KEY_RELEASE, key);
  }
  // GDK's events come before the frames of the main loop: all four are read before the bar moves.
  ASSERT_TRUE(turn_until([&] { return keys_seen == 4; }));
  EXPECT_EQ(criticals_, 0);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "/a");

  ASSERT_TRUE(turn_until([&] { return gtk_widget_get_mapped(entry); }));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "/a");
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), entry);
}

INSTANTIATE_TEST_SUITE_P(Windows, KeyFocusTest,
                         ::testing::Values(KeyCase{"OwnWindow", false}, KeyCase{"UnderAModalWindow", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace snapveil::platform::gtk
