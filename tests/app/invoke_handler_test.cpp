// The command table: exact names, one reply per call, and the reply encodings.

#include "app/invoke_handler.h"

#include <gtest/gtest.h>

#include "app/command_dispatch_fixture.h"
#include "app/command_replies.h"

namespace snapveil::app {
namespace {

using testing::DispatchFixture;

// Checks the usual shape of a call, handled with one reply. It returns an empty string when no
// reply came, so a failed check does not go on to read from an empty vector.
std::string only_reply_json(const DispatchFixture::Outcome& outcome) {
  EXPECT_TRUE(outcome.handled);
  EXPECT_EQ(outcome.replies.size(), 1u);
  return outcome.replies.empty() ? "" : outcome.replies.front().json;
}

// Builds a display at x -1920, y 0, 1920 by 1080, with the given index, scale 1.25, not primary,
// inside a 3840-wide virtual area. The JSON expected by the overlay test spells out this record.
capture_overlay::CapturedDisplay display(uint64_t index, RgbaImage picture) {
  capture_overlay::CapturedDisplay d;
  d.rgba_image = std::move(picture);
  d.monitor_info = {{-1920, 0, 1920, 1080}, index, 1.25, false, {-1920, 0, 3840, 1080}};
  return d;
}

// Matching is exact: a change of case, a leading or trailing space, a shortened name or a
// plugin-style name is not handled and gets no reply. The empty exit list shows that none of them
// ran exit_application.
TEST(InvokeHandler, KnowsExactlyTheTwentyTwoCommands) {
  EXPECT_EQ(command_names().size(), 22u);
  DispatchFixture fixture;
  for (const char* name : {"exit_Application", " exit_application", "exit_application ", "exit", "plugin:fs|read"}) {
    auto outcome = fixture.call_json(name, "{}");
    EXPECT_FALSE(outcome.handled) << name;
    EXPECT_TRUE(outcome.replies.empty()) << name;
  }
  EXPECT_TRUE(fixture.loop->exit_requests.empty());
  EXPECT_EQ(command_not_found_message("exit_Application"), "Command exit_Application not found");
}

TEST(InvokeHandler, TakePendingCaptureMovesTheBytesOutAsARawBody) {
  DispatchFixture fixture;
  // With nothing pending the command still replies, with an empty raw body rather than an error.
  auto empty = fixture.call_json("take_pending_capture", "{}");
  ASSERT_EQ(empty.replies.size(), 1u);
  EXPECT_EQ(empty.replies[0].kind, CommandReply::Kind::raw);
  EXPECT_TRUE(empty.replies[0].bytes.empty());

  *fixture.app.capture->pending_capture.lock() = std::vector<uint8_t>{137, 80, 78, 71};
  // The payload is ignored: a raw byte in place of JSON arguments still takes the pending bytes.
  // Taking them moves them out, so the next call gets an empty body again.
  auto first = fixture.call("take_pending_capture", std::vector<uint8_t>{9});
  EXPECT_EQ(first.replies.at(0).bytes, (std::vector<uint8_t>{137, 80, 78, 71}));
  EXPECT_TRUE(fixture.call_json("take_pending_capture", "{}").replies.at(0).bytes.empty());
}

TEST(InvokeHandler, OverlayQueriesReplyTheSessionsRecords) {
  DispatchFixture fixture;
  capture_overlay::CaptureSession session;
  session.displays.push_back(display(0, RgbaImage{1, 1, {1, 2, 3, 255}}));
  *fixture.app.capture->capture_session.lock() = session;

  EXPECT_EQ(only_reply_json(fixture.call_json("get_overlay_monitor_info", R"({"monitorIndex":0})")),
            R"({"index":0,"x":-1920,"y":0,"width":1920,"height":1080,"scaleFactor":1.25,"isPrimary":false,)"
            R"("virtualBounds":{"x":-1920,"y":0,"width":3840,"height":1080}})");
  auto image = fixture.call_json("get_overlay_image", R"({"monitorIndex":0})");
  EXPECT_EQ(image.replies.at(0).kind, CommandReply::Kind::raw);
  // The raw image reply holds width and height as four bytes each, here 1 and 1 with the low byte
  // first, then the pixel's four RGBA bytes.
  EXPECT_EQ(image.replies.at(0).bytes, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 255}));
  EXPECT_EQ(only_reply_json(fixture.call_json("get_overlay_image", R"({"monitorIndex":1})")),
            R"("Requested monitor is not in the capture session.")");

  // With the session lock poisoned, the request that succeeded above is refused as unavailable.
  fixture.app.capture->capture_session.poison_for_test();
  EXPECT_EQ(only_reply_json(fixture.call_json("get_overlay_image", R"({"monitorIndex":0})")),
            R"("Capture session is unavailable.")");
}

TEST(InvokeHandler, ConfirmFullscreenWithAnIndexHandsThatDisplayToMain) {
  DispatchFixture fixture;
  capture_overlay::CaptureSession session;
  session.displays.push_back(display(0, RgbaImage{1, 1, {7, 7, 7, 255}}));
  *fixture.app.capture->capture_session.lock() = session;
  fixture.app.capture->capture_active = true;

  // Confirming with an index answers null, leaves bytes pending whose first four are checked, and
  // clears both the session and the active flag. It also sends the captured-region event to the
  // main window.
  EXPECT_EQ(only_reply_json(fixture.call_json("confirm_fullscreen_capture", R"({"monitorIndex":0})")), "null");
  // The double dereference reaches the bytes in the optional under the lock and copies them, so
  // they stay readable after the temporary lock guard ends with this statement.
  const auto pending = **fixture.app.capture->pending_capture.lock();
  EXPECT_EQ(std::vector<uint8_t>(pending.begin(), pending.begin() + 4), (std::vector<uint8_t>{137, 80, 78, 71}));
  EXPECT_FALSE(fixture.app.capture->capture_session.lock()->has_value());
  EXPECT_FALSE(fixture.app.capture->capture_active.load());
  ASSERT_FALSE(fixture.events->sent.empty());
  EXPECT_EQ(fixture.events->sent.back().target, "main");
  EXPECT_EQ(fixture.events->sent.back().event, "snapveil:captured-region");
}

TEST(InvokeHandler, WindowCommandsRefuseAWebViewOfAnotherLabel) {
  DispatchFixture fixture;
  // The web-view label "inner" differs from the window label "main", and window commands such as
  // update_overlay_drag refuse that.
  auto outcome = fixture.call_json("update_overlay_drag", R"({"fallbackX":1,"fallbackY":2})", "inner", "main");
  EXPECT_EQ(only_reply_json(outcome), R"("The calling web view is not a web-view window.")");
}

TEST(InvokeHandler, ByteArrayRepliesListEveryByteWithoutBlanks) {
  CommandReply got;
  // Every byte is written as a plain number with commas and no spaces, zero and 255 included; an
  // error string is JSON-encoded, so its inner quotes come back escaped.
  reply_command_byte_array([&](CommandReply r) { got = std::move(r); }, std::vector<uint8_t>{137, 80, 0, 255});
  EXPECT_EQ(got.json, "[137,80,0,255]");
  reply_command_byte_array([&](CommandReply r) { got = std::move(r); }, std::unexpected(std::string("a \"b\"")));
  EXPECT_EQ(got.kind, CommandReply::Kind::error);
  EXPECT_EQ(got.json, R"("a \"b\"")");
}

TEST(InvokeHandler, LifecycleStateAnswersTheHeldSettingsInTheirKeyOrder) {
  DispatchFixture fixture;
  // A fresh program holds the default settings, and this exact string comparison depends on the
  // reply keeping its fields in this order.
  EXPECT_EQ(only_reply_json(fixture.call_json("desktop_lifecycle_state", "{}")),
            R"({"settings":{"captureHotkey":"Ctrl+Shift+F10","closeToTray":true,"minimizeToTray":false,)"
            R"("launchAtStartup":false},"shortcutStatus":{"shortcut":"Ctrl+Shift+F10","registered":false,)"
            R"("error":null},"startupSupported":true,"trayIconShown":false})");
}

TEST(InvokeHandler, SessionCommandsRoundTripThroughTheStore) {
  DispatchFixture fixture;
  // The store starts empty, so reading answers null. Saved text, a non-ASCII letter included,
  // reads back unchanged; clearing removes the credential entry, and an unavailable keyring turns
  // the read into an error.
  EXPECT_EQ(only_reply_json(fixture.call_json("central_session_read", "{}")), "null");
  EXPECT_EQ(only_reply_json(fixture.call_json("central_session_save", R"({"session":"{\"token\":\"é\"}"})")), "null");
  EXPECT_EQ(only_reply_json(fixture.call_json("central_session_read", "{}")), R"("{\"token\":\"é\"}")");
  EXPECT_EQ(only_reply_json(fixture.call_json("central_session_clear", "{}")), "null");
  EXPECT_TRUE(fixture.credentials->entries.empty());
  fixture.credentials->unavailable = true;
  EXPECT_EQ(only_reply_json(fixture.call_json("central_session_read", "{}")),
            R"("The desktop keyring is unavailable.")");
}

TEST(InvokeHandler, ExitApplicationEndsTheLoopWithCodeZero) {
  DispatchFixture fixture;
  // Replies null, asks the loop to exit once with code 0 and sets the lifecycle's exiting flag.
  EXPECT_EQ(only_reply_json(fixture.call_json("exit_application", "{}")), "null");
  EXPECT_EQ(fixture.loop->exit_requests, std::vector<int>{0});
  EXPECT_TRUE(fixture.app.lifecycle->exiting.load());
}

/** Reads every image as one word; records how many reads it was asked for. */
class OneWordRecognizer : public platform::TextRecognizer {
 public:
  int reads = 0;
  std::expected<platform::RecognizedText, std::string> recognize(const platform::GreyImage&,
                                                                 const platform::ScaleChoice&,
                                                                 const platform::CancelCheck&,
                                                                 const platform::ProgressReport& progress) override {
    ++reads;
    // Reports 30, which reaches the page's progress event as 0.3.
    progress(30);
    return platform::RecognizedText{"key", {{"key", 90, {2, 2, 8, 4}, {{"key", 90, {2, 2, 8, 4}}}}}};
  }
  std::expected<platform::GreyImage, std::string> decode_grey(std::span<const uint8_t>,
                                                              const platform::ImageLimits&) override {
    return std::unexpected(std::string("not used"));
  }
};

TEST(InvokeHandler, TextRecognitionReadsAndPreparesOffTheCallingThread) {
  DispatchFixture fixture;
  auto recognizer = std::make_shared<OneWordRecognizer>();
  fixture.app.text_recognizer = recognizer;
  // The header's first line names the reader page-1, the name the later cancel uses; eight bytes
  // of 255 follow it.
  std::string header = "reader page-1\nP5\n4 2\n255\n";
  std::vector<uint8_t> file(header.begin(), header.end());
  file.resize(file.size() + 8, 255);

  // Replies go into a shared vector captured by value, because the recognition reply is sent from
  // a queued job after invoke_handler has returned.
  auto replies = std::make_shared<std::vector<CommandReply>>();
  EXPECT_TRUE(invoke_handler({"recognize_text", file, "main", "main", fixture.app,
                              [replies](CommandReply reply) { replies->push_back(std::move(reply)); }}));
  // The call is claimed but not yet answered: the read waits as one job on the fake thread pool
  // until run_all executes it.
  EXPECT_TRUE(replies->empty());
  ASSERT_EQ(fixture.threads->pending.size(), 1u);
  fixture.threads->run_all();
  EXPECT_EQ(recognizer->reads, 1);
  ASSERT_EQ(replies->size(), 1u);
  EXPECT_EQ(replies->front().kind, CommandReply::Kind::json);
  EXPECT_EQ(nlohmann::json::parse(replies->front().json)["words"][0]["text"], "key");
  ASSERT_FALSE(fixture.events->sent.empty());
  EXPECT_EQ(fixture.events->sent.back().target, "main");
  EXPECT_EQ(fixture.events->sent.back().event, "snapveil:text-recognition-progress");
  EXPECT_EQ(nlohmann::json::parse(fixture.events->sent.back().payload_json)["progress"], 0.3);

  // A reader's cancel ends its read that arrives after it.
  EXPECT_EQ(only_reply_json(fixture.call_json("cancel_text_recognition", R"({"reader":"page-1"})")), "null");
  // After the cancel for page-1, a new read of the same file is answered on the calling thread
  // with the cancellation message, and no queued job runs.
  replies->clear();
  EXPECT_TRUE(invoke_handler({"recognize_text", file, "main", "main", fixture.app,
                              [replies](CommandReply reply) { replies->push_back(std::move(reply)); }}));
  ASSERT_EQ(replies->size(), 1u);
  EXPECT_EQ(replies->front().json, R"("OCR cancelled.")");
  // The reader must be a string, so the number 7 is refused.
  EXPECT_EQ(fixture.call_json("cancel_text_recognition", R"({"reader":7})").replies.at(0).kind,
            CommandReply::Kind::error);

  EXPECT_EQ(only_reply_json(fixture.call_json("cancel_text_recognition", "{}")), "null");
  // recognize_text needs a raw-bytes payload, so JSON arguments are refused with that message.
  auto refused = fixture.call_json("recognize_text", "{}");
  ASSERT_EQ(refused.replies.size(), 1u);
  EXPECT_EQ(refused.replies[0].kind, CommandReply::Kind::error);
  EXPECT_EQ(refused.replies[0].json, R"("command recognize_text expected a bytes payload")");

  EXPECT_EQ(only_reply_json(fixture.call_json("prepare_text_recognition", "{}")), "null");
  // prepare and release each queue one job. The counts 1 and 2 assume run_all emptied the queue
  // and the cancelled read queued nothing.
  EXPECT_EQ(fixture.threads->pending.size(), 1u) << "the engine is made ready off the calling thread";
  EXPECT_EQ(only_reply_json(fixture.call_json("release_text_recognition", "{}")), "null");
  EXPECT_EQ(fixture.threads->pending.size(), 2u) << "the engine is let go off the calling thread";
}

TEST(InvokeHandler, OnlyTheMainPageReportsWhatItHolds) {
  DispatchFixture fixture;
  // A non-boolean holding value is refused. An overlay window's report answers null but leaves
  // held_since_load unset; only the main window's report sets it.
  auto refused = fixture.call_json("report_page_holding", R"({"holding":"yes"})");
  ASSERT_EQ(refused.replies.size(), 1u);
  EXPECT_EQ(refused.replies[0].kind, CommandReply::Kind::error);
  EXPECT_EQ(only_reply_json(fixture.call_json("report_page_holding", R"({"holding":true,"image":true})",
                                              "capture-overlay-0", "capture-overlay-0")),
            "null");
  EXPECT_FALSE(fixture.app.lifecycle->page_rest.lock()->held_since_load);
  EXPECT_EQ(only_reply_json(fixture.call_json("report_page_holding", R"({"holding":true,"image":true})")), "null");
  EXPECT_TRUE(fixture.app.lifecycle->page_rest.lock()->held_since_load);
}

}  // namespace
}  // namespace snapveil::app
