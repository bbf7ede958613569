/*
 * Carries out the named operations a page asks the desktop shell for and answers each through an
 * OperationReply, either at once or from a GTK, clipboard or D-Bus callback later. run looks the
 * name up in a fixed table and calls the matching member. Per-page state, meaning kept images and
 * event listeners, lives in a shared ViewHoldings per web view, created on first use and dropped
 * by forget. Image and listener ids come from counters shared by all views, file access goes
 * through scope_, and each asynchronous step carries heap-allocated request state that its final
 * callback frees.
 */
#include "platform/gtk/page_operations.h"

#include <gtk/gtk.h>

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/json_member.h"
#include "common/replace_file.h"
#include "platform/event_emitter.h"

namespace snapveil::platform::gtk {
namespace {

// A missing key and a non-string value both give none, so callers treat a wrongly typed argument
// like an absent one.
std::optional<std::string> text_arg(const nlohmann::json& args, const char* key) {
  const auto* value = json_member(args, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Only a JSON true counts; a missing key, the string "true" or the number 1 all give false.
bool flag_arg(const nlohmann::json& args, const char* key) {
  const auto* value = json_member(args, key);
  return value && value->is_boolean() && value->get<bool>();
}

CommandReply bad_argument(const char* key) {
  return CommandReply::error(std::string("The desktop app received no valid `") + key + "` for this operation.");
}

CommandReply json_reply(const nlohmann::json& value) { return CommandReply::json_text(value.dump()); }

/** Everything left to read from a descriptor; none on a read error. */
std::optional<std::vector<uint8_t>> read_all(int fd) {
  std::vector<uint8_t> bytes;
  // Reads in 64 KiB chunks held on the stack and appends each to the result until read returns 0
  // at end of file.
  uint8_t chunk[65536];
  while (true) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return bytes;
    if (got < 0) {
      // A read interrupted by a signal is retried instead of being reported as a read error.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

// State the dialog's response handler needs; file_dialog allocates it and on_dialog_response
// deletes it after replying.
struct DialogRequest {
  PageOperations* self;
  FileScope* scope;
  OperationReply reply;
  bool multiple;
  std::filesystem::path* save_folder;  // set to the chosen file's folder after a save; null for an open
};

/** Where a save dialog starts: the folder of this run's last save, else Pictures, else home. */
std::filesystem::path save_start_folder(const std::filesystem::path& last_save_folder) {
  std::error_code error;
  // A remembered folder that is gone or no longer a directory falls through to Pictures; the
  // error_code overload keeps filesystem errors from throwing.
  if (!last_save_folder.empty() && std::filesystem::is_directory(last_save_folder, error)) return last_save_folder;
  const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  if (pictures && std::filesystem::is_directory(pictures, error)) return pictures;
  return g_get_home_dir();
}

// Adds one GTK filter for each entry of args.filters that has a string name and an extensions
// array; entries lacking either are skipped, and non-string extensions are left out of their
// filter.
void add_filters(GtkFileChooser* chooser, const nlohmann::json& args) {
  const auto* filters = json_member(args, "filters");
  if (!filters || !filters->is_array()) return;
  for (const auto& entry : *filters) {
    const auto name = text_arg(entry, "name");
    const auto* extensions = json_member(entry, "extensions");
    if (!name || !extensions || !extensions->is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name->c_str());
    for (const auto& extension : *extensions) {
      if (!extension.is_string()) continue;
      // For "png" the pattern becomes "*.[pP][nN][gG]"; characters that are not letters are copied
      // as they are, so "jp2" gives "*.[jJ][pP]2".
      std::string pattern = "*.";
      for (char c : extension.get<std::string>()) {
        // Each letter matches in either case, so "PNG" files show under "png".
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Answers null on cancel, a path string for a single pick, or an array for a multiple pick,
// listing only names the scope admits.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<DialogRequest*>(data);
  nlohmann::json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    nlohmann::json paths = nlohmann::json::array();
    for (GSList* item = files; item; item = item->next) {
      auto* name = static_cast<char*>(item->data);
      // A chosen file the scope does not admit is left out of the answer instead of failing the
      // whole reply; an admitted one is given in canonical form when check resolves it.
      if (request->scope->admit(name)) {
        auto canonical = request->scope->check(name);
        paths.push_back(canonical ? canonical->string() : std::string(name));
      }
      // This runs for every chosen name, admitted or not, so the next save dialog starts in the
      // folder just used.
      if (request->save_folder) *request->save_folder = std::filesystem::path(name).parent_path();
      g_free(name);
    }
    g_slist_free(files);
    // A multiple pick with nothing admitted answers null rather than an empty array; a single pick
    // answers the first admitted path, or stays null when none was admitted.
    if (request->multiple) {
      answer = paths.empty() ? nlohmann::json(nullptr) : paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  // The page is answered before cleanup; the unref releases the reference
  // gtk_file_chooser_native_new returned, then the request is freed.
  request->reply(json_reply(answer));
  g_object_unref(dialog);
  delete request;
}

// The dialog is parented to the web view's toplevel only when that toplevel is a GtkWindow;
// otherwise it has no parent.
GtkWindow* parent_window(WebKitWebView* web_view) {
  GtkWidget* top = web_view ? gtk_widget_get_toplevel(GTK_WIDGET(web_view)) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

constexpr const char* kNoClipboardImage = "The clipboard does not contain an image.";

/** A clipboard read under way: the targets are asked for first, then one image target's bytes. */
struct ClipboardRequest {
  OperationReply reply;
  /** Keeps the image for the page that asked and answers its handle; none when that page is gone. */
  std::function<std::optional<uint32_t>(ImageResource)> keep;
};

/** The first image target on offer that can be measured before decoding, or none. */
GdkAtom measured_image_target(GdkAtom* targets, gint count) {
  for (std::string_view wanted : kMeasuredImageTargets) {
    for (gint i = 0; i < count; ++i) {
      // gdk_atom_name returns an allocated copy, which is freed before the result is used to
      // return.
      gchar* name = gdk_atom_name(targets[i]);
      const bool found = name && wanted == name;
      g_free(name);
      if (found) return targets[i];
    }
  }
  return GDK_NONE;
}

// Second step of a clipboard read: it owns the request from here, so the unique_ptr frees it on
// every return path.
void on_clipboard_image_bytes(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
  std::unique_ptr<ClipboardRequest> request(static_cast<ClipboardRequest*>(data));
  const gint length = selection ? gtk_selection_data_get_length(selection) : -1;
  const guchar* bytes = selection ? gtk_selection_data_get_data(selection) : nullptr;
  // No data or a zero length for the chosen target is answered the same as a clipboard with no
  // image.
  if (!bytes || length <= 0) return request->reply(CommandReply::error(kNoClipboardImage));
  std::vector<uint8_t> encoded(bytes, bytes + length);
  // The bytes are kept only when their header yields a type and size; they are not decoded here.
  auto header = encoded_image_size(encoded);
  if (!header) return request->reply(CommandReply::error(kNoClipboardImage));
  // keep gives none when the asking page's holdings are gone, for example after its web view was
  // forgotten while the clipboard was still answering.
  auto id = request->keep(ImageResource{std::move(encoded), *header});
  if (!id) return request->reply(CommandReply::error("The page that asked for the clipboard image has closed."));
  request->reply(json_reply(*id));
}

// First step: when no target fits, the request is freed and answered here; otherwise ownership
// passes through data to on_clipboard_image_bytes.
void on_clipboard_targets(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data) {
  GdkAtom target = targets ? measured_image_target(targets, count) : GDK_NONE;
  if (target == GDK_NONE) {
    std::unique_ptr<ClipboardRequest> request(static_cast<ClipboardRequest*>(data));
    return request->reply(CommandReply::error(kNoClipboardImage));
  }
  gtk_clipboard_request_contents(clipboard, target, on_clipboard_image_bytes, data);
}

/** The PNG the clipboard offers; a clipboard manager may ask for it after a store. */
void offer_png(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  // Format 8 marks the data as bytes; GTK may call this each time a requestor asks, so the vector
  // must live until drop_offered_png.
  const auto* png = static_cast<const std::vector<uint8_t>*>(data);
  gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/png"), 8, png->data(),
                         static_cast<gint>(png->size()));
}

// GTK calls this when our clipboard content is replaced or cleared, freeing the copy made in
// write_clipboard_image.
void drop_offered_png(GtkClipboard*, gpointer data) { delete static_cast<std::vector<uint8_t>*>(data); }

// Opens the folder with the default handler for its URI; any error is discarded, since the page's
// reply does not depend on it.
void reveal_fallback(const std::string& folder_uri) {
  GError* error = nullptr;
  g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, &error);
  g_clear_error(&error);
}

}  // namespace

// Returns false only for an unknown name and then leaves the reply unsent for the caller to
// handle; for a known name the handler takes over the reply.
bool PageOperations::run(const PageCaller& caller, std::string_view operation, const nlohmann::json& args,
                         std::optional<std::vector<uint8_t>> body, const OperationReply& reply) {
  // The table is built once, on the first call; std::less<> lets find take the string_view without
  // building a std::string.
  static const std::map<std::string, Operation, std::less<>> operations{
      {"dialog:open", &PageOperations::open_dialog},
      {"dialog:save", &PageOperations::save_dialog},
      {"fs:read_file", &PageOperations::read_file},
      {"fs:write_file", &PageOperations::write_file},
      {"clipboard:read_image", &PageOperations::read_clipboard_image},
      {"clipboard:write_image", &PageOperations::write_clipboard_image},
      {"image:from_bytes", &PageOperations::image_from_bytes},
      {"image:size", &PageOperations::image_size},
      {"image:bytes", &PageOperations::image_bytes},
      {"resources:close", &PageOperations::close_resource},
      {"opener:open_path", &PageOperations::open_path},
      {"opener:reveal_item_in_dir", &PageOperations::reveal_item},
      {"event:listen", &PageOperations::listen},
      {"event:unlisten", &PageOperations::unlisten},
  };
  auto it = operations.find(operation);
  if (it == operations.end()) return false;
  (this->*(it->second))(caller, args, body, reply);
  return true;
}

// Drops the view's holdings; a clipboard read still under way then finds its weak hold expired and
// answers that the page has closed.
void PageOperations::forget(WebKitWebView* web_view) { views_.erase(web_view); }

// Creates holdings on first use, which is why image_of and unlisten use find instead and add no
// entry for a view that has none.
const std::shared_ptr<PageOperations::ViewHoldings>& PageOperations::holdings_of(WebKitWebView* web_view) {
  auto& holdings = views_[web_view];
  if (!holdings) holdings = std::make_shared<ViewHoldings>();
  return holdings;
}

// Builds a native chooser from args: directory and multiple apply only to opening, while a save
// confirms overwriting and starts in save_start_folder unless defaultPath moves it.
void PageOperations::file_dialog(const PageCaller& caller, const nlohmann::json& args, bool save,
                                 const OperationReply& reply) {
  std::string title = text_arg(args, "title").value_or(save ? "Save" : "Open");
  bool directory = !save && flag_arg(args, "directory");
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent_window(caller.web_view), action,
                                                             save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  bool multiple = !save && flag_arg(args, "multiple");
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Without a folder of its own the dialog would open in the process's working folder.
    gtk_file_chooser_set_current_folder(chooser, save_start_folder(last_save_folder_).c_str());
    // An absolute defaultPath such as /tmp/a/out.png sets the folder to /tmp/a and the name to
    // out.png; a relative one such as out.png sets only the name and keeps the start folder.
    if (auto proposed = text_arg(args, "defaultPath")) {
      std::filesystem::path path(*proposed);
      if (path.is_absolute() && path.has_parent_path()) {
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      }
      gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    }
  }
  add_filters(chooser, args);
  // From here the response handler owns the request; save_folder points at this object's
  // last_save_folder_, which the handler writes when the dialog answers.
  auto* request = new DialogRequest{this, &scope_, reply, multiple, save ? &last_save_folder_ : nullptr};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void PageOperations::open_dialog(const PageCaller& caller, const nlohmann::json& args,
                                 std::optional<std::vector<uint8_t>>&, const OperationReply& reply) {
  file_dialog(caller, args, false, reply);
}

void PageOperations::save_dialog(const PageCaller& caller, const nlohmann::json& args,
                                 std::optional<std::vector<uint8_t>>&, const OperationReply& reply) {
  file_dialog(caller, args, true, reply);
}

void PageOperations::read_file(const PageCaller&, const nlohmann::json& args, std::optional<std::vector<uint8_t>>&,
                               const OperationReply& reply) {
  auto path = text_arg(args, "path");
  if (!path) return reply(bad_argument("path"));
  // Opening through scope_ makes paths outside the scope fail with the scope's own message; the
  // whole file is then returned as raw bytes.
  auto file = scope_.open(*path, FileScope::Use::read);
  if (!file) return reply(CommandReply::error(file.error()));
  auto bytes = read_all(file->fd.get());
  if (!bytes) return reply(CommandReply::error("Could not read " + *path + "."));
  reply(CommandReply::raw(std::move(*bytes)));
}

// The bytes to write come in the request body; scope_ opens the folder that will hold the file,
// and replace_file_at writes the file by name inside that folder descriptor.
void PageOperations::write_file(const PageCaller&, const nlohmann::json& args,
                                std::optional<std::vector<uint8_t>>& body, const OperationReply& reply) {
  auto path = text_arg(args, "path");
  if (!path) return reply(bad_argument("path"));
  if (!body) return reply(CommandReply::error("The desktop app received no file contents to write."));
  auto folder = scope_.open(*path, FileScope::Use::replace);
  if (!folder) return reply(CommandReply::error(folder.error()));
  std::string_view bytes(reinterpret_cast<const char*>(body->data()), body->size());
  // folder->path names the target file, so its filename is the name written within the opened
  // folder.
  if (!replace_file_at(folder->fd.get(), folder->path.filename().string(), bytes)) {
    return reply(CommandReply::error("Could not write " + *path + "."));
  }
  reply(CommandReply::json_text("null"));
}

// One counter serves every view, so ids differ across pages; image_of still looks an id up only in
// the calling page's own holdings.
uint32_t PageOperations::keep_image(ViewHoldings& holdings, ImageResource image) {
  uint32_t id = next_resource_++;
  holdings.images.emplace(id, std::move(image));
  return id;
}

// Needs rid as an unsigned JSON integer and searches only the calling view's images, so a page
// cannot reach another page's image by its id.
ImageResource* PageOperations::image_of(WebKitWebView* web_view, const nlohmann::json& args) {
  const auto* rid = json_member(args, "rid");
  if (!rid || !rid->is_number_unsigned()) return nullptr;
  auto view = views_.find(web_view);
  if (view == views_.end()) return nullptr;
  auto& images = view->second->images;
  auto it = images.find(static_cast<uint32_t>(rid->get<uint64_t>()));
  return it == images.end() ? nullptr : &it->second;
}

void PageOperations::read_clipboard_image(const PageCaller& caller, const nlohmann::json&,
                                          std::optional<std::vector<uint8_t>>&, const OperationReply& reply) {
  // The image is kept as its encoded bytes with the size its header states; the page checks
  // and decodes it. The read ends later, maybe after its page has gone: only a weak hold on
  // that page's holdings goes along.
  std::weak_ptr<ViewHoldings> owner = holdings_of(caller.web_view);
  // The lambda captures only the weak pointer and locks it just while storing, so a pending read
  // does not keep a closed page's images alive.
  auto keep = [this, owner](ImageResource image) -> std::optional<uint32_t> {
    auto holdings = owner.lock();
    if (!holdings) return std::nullopt;
    return keep_image(*holdings, std::move(image));
  };
  // Freed by whichever clipboard callback ends the read.
  auto* request = new ClipboardRequest{reply, std::move(keep)};
  gtk_clipboard_request_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_clipboard_targets, request);
}

void PageOperations::write_clipboard_image(const PageCaller& caller, const nlohmann::json& args,
                                           std::optional<std::vector<uint8_t>>&, const OperationReply& reply) {
  ImageResource* image = image_of(caller.web_view, args);
  if (!image) return reply(bad_argument("rid"));
  // Only images whose header type is PNG can be copied; any other kept image is refused before the
  // clipboard is touched.
  if (image->header.type != "image/png") return reply(CommandReply::error("Only a flattened PNG can be copied."));
  // The PNG is offered as it is and in no other form: the conversions GTK adds for an image
  // include JPEG, whose artefacts would grey the black of the masks.
  static const GtkTargetEntry png_target{const_cast<gchar*>("image/png"), 0, 0};
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // A heap copy, because GTK asks for the data after this call returns and possibly more than
  // once.
  auto* png = new std::vector<uint8_t>(image->encoded);
  // When setting fails, GTK ignores the callbacks, so the copy is freed here.
  if (!gtk_clipboard_set_with_data(clipboard, &png_target, 1, offer_png, drop_offered_png, png)) {
    delete png;
    return reply(CommandReply::error("Could not put the image on the clipboard."));
  }
  // Hand the image to a clipboard manager, where one runs, so it outlives our ownership.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  gtk_clipboard_store(clipboard);
  reply(CommandReply::json_text("null"));
}

void PageOperations::image_from_bytes(const PageCaller& caller, const nlohmann::json&,
                                      std::optional<std::vector<uint8_t>>& body, const OperationReply& reply) {
  if (!body) return reply(CommandReply::error("The desktop app received no image bytes."));
  // Only the header is read to get the type and size; the bytes are not decoded.
  auto header = encoded_image_size(*body);
  if (!header) return reply(CommandReply::error("Could not read the image: unknown image format"));
  // The body is moved into the kept image, leaving the caller's optional holding a moved-from
  // vector; the new handle is the reply.
  reply(json_reply(keep_image(*holdings_of(caller.web_view), ImageResource{std::move(*body), *header})));
}

void PageOperations::image_size(const PageCaller& caller, const nlohmann::json& args,
                                std::optional<std::vector<uint8_t>>&, const OperationReply& reply) {
  ImageResource* image = image_of(caller.web_view, args);
  if (!image) return reply(bad_argument("rid"));
  // Answers the size the header states, not a decoded one; ordered_json keeps width before height
  // in the JSON text.
  nlohmann::ordered_json size;
  size["width"] = image->header.width;
  size["height"] = image->header.height;
  reply(CommandReply::json_text(size.dump()));
}

void PageOperations::image_bytes(const PageCaller& caller, const nlohmann::json& args,
                                 std::optional<std::vector<uint8_t>>&, const OperationReply& reply) {
  ImageResource* image = image_of(caller.web_view, args);
  if (!image) return reply(bad_argument("rid"));
  // The image stays held after this, until resources:close or forget removes it.
  reply(CommandReply::raw(image->encoded));
}

void PageOperations::close_resource(const PageCaller& caller, const nlohmann::json& args,
                                    std::optional<std::vector<uint8_t>>&, const OperationReply& reply) {
  // Closing an unknown or malformed id is not an error: both paths answer null, so closing the
  // same handle twice is harmless.
  if (image_of(caller.web_view, args)) {
    // image_of has already shown that the view entry exists and that rid is unsigned, so this
    // indexing and dereference only remove what it found.
    views_[caller.web_view]->images.erase(static_cast<uint32_t>(json_member(args, "rid")->get<uint64_t>()));
  }
  reply(CommandReply::json_text("null"));
}

void PageOperations::open_path(const PageCaller&, const nlohmann::json& args, std::optional<std::vector<uint8_t>>&,
                               const OperationReply& reply) {
  auto path = text_arg(args, "path");
  if (!path) return reply(bad_argument("path"));
  // The path must pass scope_ for locating; the located path is turned into a file URI and opened
  // with the user's default handler.
  auto located = scope_.open(*path, FileScope::Use::locate);
  if (!located) return reply(CommandReply::error(located.error()));
  GFile* file = g_file_new_for_path(located->path.c_str());
  char* uri = g_file_get_uri(file);
  GError* error = nullptr;
  bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  // The message is copied before the GError is cleared, and it is appended to the reply only when
  // opening failed.
  std::string message = error && error->message ? error->message : "";
  g_clear_error(&error);
  g_free(uri);
  g_object_unref(file);
  if (!opened) return reply(CommandReply::error("Could not open " + *path + ": " + message));
  reply(CommandReply::json_text("null"));
}

void PageOperations::reveal_item(const PageCaller&, const nlohmann::json& args, std::optional<std::vector<uint8_t>>&,
                                 const OperationReply& reply) {
  const auto* paths = json_member(args, "paths");
  // Exactly one string path is accepted; an empty array or one with two entries both fail as a bad
  // paths argument.
  if (!paths || !paths->is_array() || paths->size() != 1 || !(*paths)[0].is_string()) {
    return reply(bad_argument("paths"));
  }
  auto located = scope_.open((*paths)[0].get<std::string>(), FileScope::Use::locate);
  if (!located) return reply(CommandReply::error(located.error()));
  GFile* file = g_file_new_for_path(located->path.c_str());
  GFile* folder = g_file_get_parent(file);
  char* uri = g_file_get_uri(file);
  // A path with no parent, such as the root, uses its own URI as the folder for the fallback.
  char* folder_uri = folder ? g_file_get_uri(folder) : g_strdup(uri);
  const char* items[] = {uri, nullptr};
  // This waits synchronously for the session bus; its error is not kept, since only a null result
  // is checked.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus) {
    // ShowItems takes a list of item URIs and a startup id, sent empty here; 5000 is the call
    // timeout in milliseconds.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // The callback owns its own copy of the folder URI, because the caller frees its copy
          // before the call ends; any call error leads to opening the folder instead.
          std::unique_ptr<char, decltype(&g_free)> folder_uri(static_cast<char*>(data), g_free);
          GError* error = nullptr;
          GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (answer) g_variant_unref(answer);
          if (error) reveal_fallback(folder_uri.get());
          g_clear_error(&error);
        },
        g_strdup(folder_uri));
    g_object_unref(bus);
  } else {
    reveal_fallback(folder_uri);
  }
  g_free(folder_uri);
  g_free(uri);
  if (folder) g_object_unref(folder);
  g_object_unref(file);
  // The page is answered null at once, before the D-Bus call or its fallback has finished.
  reply(CommandReply::json_text("null"));
}

void PageOperations::listen(const PageCaller& caller, const nlohmann::json& args, std::optional<std::vector<uint8_t>>&,
                            const OperationReply& reply) {
  // Invalid or missing names are refused before an id is taken from the counter.
  auto event = text_arg(args, "event");
  if (!event || !is_valid_event_name(*event)) return reply(CommandReply::error("Invalid event name."));
  uint64_t id = next_listener_++;
  // Creates the page's holdings if it has none yet, unlike unlisten, which only looks them up.
  holdings_of(caller.web_view)->listeners[id] = *event;
  reply(json_reply(id));
}

void PageOperations::unlisten(const PageCaller& caller, const nlohmann::json& args,
                              std::optional<std::vector<uint8_t>>&, const OperationReply& reply) {
  // Unknown, malformed or already-removed ids are ignored, and the page is still answered null.
  const auto* id = json_member(args, "id");
  if (id && id->is_number_unsigned()) {
    if (auto it = views_.find(caller.web_view); it != views_.end()) it->second->listeners.erase(id->get<uint64_t>());
  }
  reply(CommandReply::json_text("null"));
}

}  // namespace snapveil::platform::gtk
