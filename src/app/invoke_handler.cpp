/*
 * Maps each command name to a handler that reads its arguments in a fixed order, calls one feature
 * function and answers through the matching reply sender. `READ_ARG` stops at the first argument
 * that cannot be read and answers with the reader's error. Every path therefore answers once,
 * except `recognize_text`, which passes its responder on. The table is built on first use as a
 * function-local static, and C++ makes that initialization thread-safe. `invoke_handler` looks
 * names up exactly, and `command_names` lists them in the map's sorted order.
 */
#include "app/invoke_handler.h"

#include <functional>
#include <map>
#include "common/fill_message.h"

#include "app/command_args.h"
#include "app/command_replies.h"
#include "capture_overlay/capture_handover.h"
#include "capture_overlay/desktop_capture_command.h"
#include "capture_overlay/drag_selection.h"
#include "capture_overlay/fullscreen_capture.h"
#include "capture_overlay/overlay_queries.h"
#include "capture_overlay/prepared_overlays.h"
#include "capture_overlay/region_capture_start.h"
#include "desktop_lifecycle/exit_application.h"
#include "desktop_lifecycle/lifecycle_state_command.h"
#include "desktop_lifecycle/page_rest.h"
#include "desktop_lifecycle/update_desktop_settings.h"
#include "session_store/session_store.h"

namespace snapveil::app {
namespace {

using Command = std::function<void(const CommandInvocation&)>;

// Reads one argument; on failure answers the call with the reader's error and leaves the command.
#define READ_ARG(name, reader) \
  auto name = (reader);        \
  if (!name) return deliver_command_response(call.responder, std::move(name.error()))

// Argument keys shared by several commands. The page must send them under exactly these names.
constexpr const char* kMonitorIndex = "monitorIndex";
constexpr const char* kFallbackX = "fallbackX";
constexpr const char* kFallbackY = "fallbackY";
// The capture an overlay page's call belongs to; a call without it goes to the open capture.
constexpr const char* kCapture = "capture";

// `std::less<>` is a transparent comparator, so `find` can compare keys against other string types
// without first building a `std::string`.
const std::map<std::string, Command, std::less<>>& command_table() {
  static const std::map<std::string, Command, std::less<>> table{
      {"desktop_lifecycle_state",
       [](const CommandInvocation& call) {
         // The app handle is read like any other argument, so a call without a readable handle is
         // answered with that error before any feature runs.
         READ_ARG(app, command_arg_app_handle(call));
         reply_command_lifecycle_snapshot(call.responder, desktop_lifecycle::desktop_lifecycle_state(*app));
       }},
      {"update_desktop_settings",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         // The settings are moved into the update, and the reply is the lifecycle snapshot it
         // returns.
         READ_ARG(settings, command_arg_desktop_settings("update_desktop_settings", "settings", call));
         reply_command_lifecycle_snapshot(call.responder,
                                          desktop_lifecycle::update_desktop_settings(*app, std::move(*settings)));
       }},
      {"exit_application",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         // The exit is started before the reply is sent. The page gets null only if the responder
         // still delivers after `exit_application` returns.
         desktop_lifecycle::exit_application(*app);
         // `{}` value-initializes a `BodyResult<void>` holding success, which answers null.
         reply_command_unit(call.responder, {});
       }},
      {"trigger_region_capture",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         // Answers null as soon as the trigger returns. Nothing about the capture's outcome goes
         // back in this reply.
         capture_overlay::trigger_region_capture(*app);
         reply_command_unit(call.responder, {});
       }},
      {"take_pending_capture",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         // The pending capture goes out as raw bytes, not JSON. A failure answers with the body's
         // error.
         reply_command_raw_bytes(call.responder, capture_overlay::take_pending_capture(*app));
       }},
      {"get_overlay_monitor_info",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(index, command_arg_index("get_overlay_monitor_info", kMonitorIndex, call));
         READ_ARG(capture, command_arg_optional_index("get_overlay_monitor_info", kCapture, call));
         // The monitor index is required, while the capture index may be absent. Both are passed
         // on as read.
         reply_command_monitor_info(call.responder, capture_overlay::get_overlay_monitor_info(*app, *index, *capture));
       }},
      {"get_overlay_image",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(index, command_arg_index("get_overlay_image", kMonitorIndex, call));
         READ_ARG(capture, command_arg_optional_index("get_overlay_image", kCapture, call));
         // The image goes out raw, whereas `capture_desktop` below sends its bytes as a JSON
         // number array.
         reply_command_raw_bytes(call.responder, capture_overlay::get_overlay_image(*app, *index, *capture));
       }},
      {"begin_overlay_drag",
       [](const CommandInvocation& call) {
         constexpr const char* kName = "begin_overlay_drag";
         READ_ARG(app, command_arg_app_handle(call));
         // The calling window's label tells the drag functions which overlay page the drag belongs
         // to.
         READ_ARG(window, command_arg_webview_window(call));
         READ_ARG(index, command_arg_index(kName, kMonitorIndex, call));
         // Arguments are read in order, so a call missing both fallbacks is answered with the
         // error for `fallbackX` only.
         READ_ARG(x, command_arg_i32(kName, kFallbackX, call));
         READ_ARG(y, command_arg_i32(kName, kFallbackY, call));
         READ_ARG(capture, command_arg_optional_index(kName, kCapture, call));
         // The three drag steps differ in reply type: begin answers a selection rectangle, update
         // an optional rectangle (null when empty), and finish a bool.
         reply_command_selection(call.responder,
                                 capture_overlay::begin_overlay_drag(*app, window->label, *index, *x, *y, *capture));
       }},
      {"update_overlay_drag",
       [](const CommandInvocation& call) {
         constexpr const char* kName = "update_overlay_drag";
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(window, command_arg_webview_window(call));
         READ_ARG(x, command_arg_i32(kName, kFallbackX, call));
         READ_ARG(y, command_arg_i32(kName, kFallbackY, call));
         READ_ARG(capture, command_arg_optional_index(kName, kCapture, call));
         reply_command_optional_selection(call.responder,
                                          capture_overlay::update_overlay_drag(*app, window->label, *x, *y, *capture));
       }},
      {"finish_overlay_drag",
       [](const CommandInvocation& call) {
         constexpr const char* kName = "finish_overlay_drag";
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(window, command_arg_webview_window(call));
         READ_ARG(x, command_arg_i32(kName, kFallbackX, call));
         READ_ARG(y, command_arg_i32(kName, kFallbackY, call));
         READ_ARG(capture, command_arg_optional_index(kName, kCapture, call));
         reply_command_bool(call.responder,
                            capture_overlay::finish_overlay_drag(*app, window->label, *x, *y, *capture));
       }},
      {"confirm_fullscreen_capture",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         // Unlike the other overlay commands, the monitor index is optional here, and an empty one
         // is passed on as is.
         READ_ARG(index, command_arg_optional_index("confirm_fullscreen_capture", kMonitorIndex, call));
         READ_ARG(capture, command_arg_optional_index("confirm_fullscreen_capture", kCapture, call));
         reply_command_unit(call.responder, capture_overlay::confirm_fullscreen_capture(*app, *index, *capture));
       }},
      {"cancel_region_capture",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(capture, command_arg_optional_index("cancel_region_capture", kCapture, call));
         // The cancel runs first and always answers null. Any failure inside it does not reach the
         // page.
         capture_overlay::cancel_region_capture(*app, *capture);
         reply_command_unit(call.responder, {});
       }},
      {"reveal_capture_overlay",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(window, command_arg_webview_window(call));
         READ_ARG(capture, command_arg_optional_index("reveal_capture_overlay", kCapture, call));
         capture_overlay::reveal_capture_overlay(*app, window->label, *capture);
         reply_command_unit(call.responder, {});
       }},
      {"capture_desktop",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(window, command_arg_webview_window(call));
         // Sends the image as a text array such as [137,80,...], one decimal number per byte.
         reply_command_byte_array(call.responder, capture_overlay::capture_desktop(*app, window->label));
       }},
      {"central_session_read",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         // Reads through the handle's `credentials` service. An absent session answers null, not
         // an error.
         reply_command_optional_text(call.responder, session_store::central_session_read(*app->credentials));
       }},
      {"central_session_save",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(session, command_arg_string("central_session_save", "session", call));
         // The session text is moved into the save, and success answers null.
         reply_command_unit(call.responder,
                            session_store::central_session_save(*app->credentials, std::move(*session)));
       }},
      {"recognize_text",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         // Reads the uploaded body bytes instead of JSON arguments. A call that came without an
         // upload fails here with the reader's error.
         READ_ARG(body, command_arg_bytes(call));
         // No reply is sent here. The responder is handed to the recognition state, which answers
         // later on a spawned thread. Progress events go only to the calling window.
         app->text_recognition->recognize(app->text_recognizer, *app->threads, std::move(*body), call.responder,
                                          text_recognition::progress_events(app->events, call.window_label));
       }},
      {"prepare_text_recognition",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         // Answers null at once, without waiting for the preparation that is handed to the thread
         // spawner.
         app->text_recognition->prepare(app->text_recognizer, *app->threads);
         reply_command_unit(call.responder, {});
       }},
      {"release_text_recognition",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         app->text_recognition->release(app->text_recognizer, *app->threads);
         reply_command_unit(call.responder, {});
       }},
      {"cancel_text_recognition",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(reader, command_arg_optional_string("cancel_text_recognition", "reader", call));
         // The reader name is optional, and an empty one is passed to `cancel` unchanged.
         app->text_recognition->cancel(*reader);
         reply_command_unit(call.responder, {});
       }},
      {"report_page_holding",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         READ_ARG(window, command_arg_webview_window(call));
         READ_ARG(holding, command_arg_bool("report_page_holding", "holding", call));
         READ_ARG(image, command_arg_bool("report_page_holding", "image", call));
         // Only the window labelled "main" changes lifecycle state. Other windows are still
         // answered null, so their call resolves.
         if (window->label == "main") desktop_lifecycle::report_page_holding(*app, *holding, *image);
         reply_command_unit(call.responder, {});
       }},
      {"central_session_clear",
       [](const CommandInvocation& call) {
         READ_ARG(app, command_arg_app_handle(call));
         // Clearing answers null on success, or the store's error text.
         reply_command_unit(call.responder, session_store::central_session_clear(*app->credentials));
       }},
  };
  return table;
}

#undef READ_ARG

}  // namespace

// The call is taken by value and the handler gets it by const reference, so handlers copy or move
// out of its fields.
bool invoke_handler(CommandInvocation call) {
  const auto& table = command_table();
  auto it = table.find(call.command);
  // An unknown name sends no answer. The caller must answer it itself, as `PageCalls` does.
  if (it == table.end()) return false;
  it->second(call);
  return true;
}

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  // Names come out in the map's ascending order.
  for (const auto& [name, command] : command_table()) names.push_back(name);
  return names;
}

std::string command_not_found_message(std::string_view command) {
  return fill_message("Command {} not found", command);
}

}  // namespace snapveil::app
