/*
 * Follows a file drag over one web view through the GTK drag signals, with one heap-allocated
 * FileDrop per view shared by all the handlers and deleted when the view is destroyed. The first
 * motion of an outside URI-list drag claims its context and asks for the data. When the URIs
 * arrive the page hears "enter", and later motions give "over". A drop either finishes at once or
 * waits for the URIs. A leave is put off to an idle callback, and only a drag whose enter the page
 * heard is told "leave".
 */
#include "platform/gtk/file_drop.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/drag_drop_event.h"

namespace snapveil::platform::gtk {
namespace {

// GDK gives back the same atom on each call, so drag targets can be compared to it with ==.
GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

/** The file drag of one web view, from its first motion to its drop or leave. */
struct FileDrop {
  FileDrop(std::string label, FileScope& scope, std::shared_ptr<EventEmitter> events, bool admit_paths)
      : label(std::move(label)), scope(scope), events(std::move(events)), admit_paths(admit_paths) {}
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;

  std::string label;
  FileScope& scope;
  std::shared_ptr<EventEmitter> events;
  bool admit_paths;

  GdkDragContext* context = nullptr;  // the drag taken from the web view; a reference is held
  std::vector<std::string> paths;
  bool paths_known = false;  // the dragged URIs have arrived and the page heard "enter"
  bool dropped = false;      // dropped, waiting for the URIs
  // Physical pixels of the last motion or drop, kept for the over and drop events.
  DropPosition position;
  // Idle source id of a deferred leave; zero means none is pending, which is how
  // cancel_pending_leave and on_drag_leave tell.
  guint pending_leave = 0;

  ~FileDrop() { end(); }

  // A failed emit is discarded; the drag goes on whether or not the page got the event.
  void emit(DragDropType type, const std::vector<std::string>& list, std::optional<DropPosition> at) const {
    (void)events->emit_to(label, kDragDropEvent, drag_drop_payload(type, list, at));
  }

  void cancel_pending_leave() {
    // Removing the source keeps tell_leave from ending a drag that a later motion or drop has
    // taken up again.
    if (pending_leave) g_source_remove(pending_leave);
    pending_leave = 0;
  }

  /** Forgets the drag; a drop still waiting for its URIs is answered as failed. */
  void end() {
    cancel_pending_leave();
    if (context) {
      if (dropped) gtk_drag_finish(context, FALSE, FALSE, GDK_CURRENT_TIME);
      // Releases the reference taken in on_drag_motion.
      g_object_unref(context);
    }
    context = nullptr;
    paths.clear();
    paths_known = false;
    dropped = false;
  }

  void finish_drop(guint time) {
    // With admit_paths set, the drop carries only what admit_dropped_paths returns for the scope;
    // otherwise it carries the raw paths.
    std::vector<std::string> delivered = admit_paths ? admit_dropped_paths(scope, paths) : paths;
    emit(DragDropType::drop, delivered, position);
    // The drop counts as a success only if some path is delivered: two URIs that both fail
    // admission give an empty list, a failed finish and a drop event with no paths.
    gtk_drag_finish(context, !delivered.empty(), FALSE, time);
    // Cleared before end() so that end() does not finish the same drag a second time as failed.
    dropped = false;
    end();
  }
};

/** A drag from another program that offers a list of URIs. */
bool is_file_drag(GdkDragContext* context) {
  // A source widget means the drag began inside this process, so it is left to the web view.
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  }
  return false;
}

DropPosition physical_position(GtkWidget* widget, gint x, gint y) {
  // GTK gives logical coordinates, and multiplying by the scale (at least 1) gives physical ones:
  // (100, 40) at scale 2 becomes (200, 80).
  const int64_t scale = std::max(1, gtk_widget_get_scale_factor(widget));
  return {x * scale, y * scale};
}

/** The local paths of the file URIs in the list; other URIs are left out. */
std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  // When the data holds no URI list the loop does not run and the result is empty.
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    gchar* scheme = g_uri_parse_scheme(*uri);
    // The scheme is compared case-insensitively, so "FILE:" also counts.
    const bool is_file = scheme && g_ascii_strcasecmp(scheme, "file") == 0;
    g_free(scheme);
    if (!is_file) continue;
    GFile* file = g_file_new_for_uri(*uri);
    // URIs with no local path give null here and are skipped.
    if (gchar* path = g_file_get_path(file)) {
      paths.emplace_back(path);
      g_free(path);
    }
    g_object_unref(file);
  }
  g_strfreev(uris);
  return paths;
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* drop = static_cast<FileDrop*>(data);
  // A context other than the current one is a new drag: the old state is dropped, the new context
  // is claimed and the URI list is requested, and the page hears nothing until the list arrives.
  if (context != drop->context) {
    if (!is_file_drag(context)) return FALSE;
    drop->end();
    drop->context = GDK_DRAG_CONTEXT(g_object_ref(context));
    drop->position = physical_position(widget, x, y);
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  } else {
    drop->cancel_pending_leave();
    drop->position = physical_position(widget, x, y);
    // "over" waits until the page has had "enter" and stops once a drop is pending.
    if (drop->paths_known && !drop->dropped) drop->emit(DragDropType::over, drop->paths, drop->position);
  }
  // Only copy is offered. A drag that cannot copy is told no action, yet TRUE is still returned so
  // the web view never sees it.
  const bool copies = (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) != 0;
  gdk_drag_status(context, copies ? GDK_ACTION_COPY : GdkDragAction(0), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer user_data) {
  auto* drop = static_cast<FileDrop*>(user_data);
  // Data for other drags goes on to the web view; for ours, emission stops so the web view's own
  // handler never sees it.
  if (context != drop->context) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  // Repeated data for the same drag is ignored, so "enter" is sent once.
  if (drop->paths_known) return;
  drop->paths = local_paths(data);
  drop->paths_known = true;
  // A drop that came before its data is finished here, with the data's timestamp.
  if (drop->dropped) {
    drop->finish_drop(time);
  } else {
    drop->emit(DragDropType::enter, drop->paths, drop->position);
  }
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* drop = static_cast<FileDrop*>(data);
  // Drops of drags we did not claim return FALSE and stay the web view's.
  if (context != drop->context) return FALSE;
  drop->cancel_pending_leave();
  drop->position = physical_position(widget, x, y);
  // Set before the check so that on_drag_data_received finishes the drop if the URIs are still on
  // their way.
  drop->dropped = true;
  if (drop->paths_known) drop->finish_drop(time);
  return TRUE;
}

gboolean tell_leave(gpointer data) {
  auto* drop = static_cast<FileDrop*>(data);
  // Cleared first: returning G_SOURCE_REMOVE removes the source, and end() would otherwise try to
  // remove it again.
  drop->pending_leave = 0;
  // Read before end() clears it.
  const bool page_heard_enter = drop->paths_known;
  drop->end();
  if (page_heard_enter) drop->emit(DragDropType::leave, {}, std::nullopt);
  return G_SOURCE_REMOVE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* drop = static_cast<FileDrop*>(data);
  if (context != drop->context) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK also sends a leave right before the drop; tell the page only once no drop followed.
  if (drop->dropped || drop->pending_leave) return;
  drop->pending_leave = g_idle_add(tell_leave, drop);
}

void on_destroy(GtkWidget* widget, gpointer data) {
  // Handlers are disconnected before the delete so no later signal reaches the freed FileDrop; its
  // destructor runs end(), dropping the held context and any pending idle source.
  g_signal_handlers_disconnect_by_data(widget, data);
  delete static_cast<FileDrop*>(data);
}

}  // namespace

void accept_file_drops(WebKitWebView* web_view, std::string label, FileScope& scope,
                       std::shared_ptr<EventEmitter> events, bool admit_paths) {
  // Owned through the signal handlers and freed only in on_destroy.
  auto* drop = new FileDrop(std::move(label), scope, std::move(events), admit_paths);
  g_signal_connect(web_view, "drag-motion", G_CALLBACK(on_drag_motion), drop);
  g_signal_connect(web_view, "drag-data-received", G_CALLBACK(on_drag_data_received), drop);
  g_signal_connect(web_view, "drag-drop", G_CALLBACK(on_drag_drop), drop);
  g_signal_connect(web_view, "drag-leave", G_CALLBACK(on_drag_leave), drop);
  g_signal_connect(web_view, "destroy", G_CALLBACK(on_destroy), drop);
}

}  // namespace snapveil::platform::gtk
