/*
 * Stands in for the screen side of the platform layer with values a test sets directly.
 * FakeDisplayCapturer lists the sources of its displays and captures by matching the requested
 * source's name, answering that display's bitmap or its set error. FakeMonitorSource answers the
 * monitor list and the primary monitor from fields, and one fail flag makes both queries fail.
 * FakeCursor answers its position, or an error while none is set.
 */
#pragma once
// Fakes of the screen: displays described as RGBA pictures, the shell's monitors, the pointer.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/rgba_image.h"
#include "platform/cursor.h"
#include "platform/display_capture.h"
#include "platform/monitors.h"

namespace snapveil::testing {

// A display the capturer knows, matched by source.name; when capture_error is set, capturing it
// fails with that message instead of answering bitmap.
struct FakeDisplay {
  platform::CaptureSource source;
  RgbaImage bitmap;
  std::optional<std::string> capture_error;
};

class FakeDisplayCapturer : public platform::DisplayCapturer {
 public:
  std::vector<FakeDisplay> displays;
  std::optional<std::string> list_error;
  // Counts every call to capture, also those that fail or match no display.
  int captures = 0;

  std::expected<std::vector<platform::CaptureSource>, std::string> list_displays() override {
    if (list_error) return std::unexpected(*list_error);
    std::vector<platform::CaptureSource> sources;
    for (const auto& d : displays) sources.push_back(d.source);
    return sources;
  }
  // The first display with a matching name decides the answer, so a later display with the same
  // name is never captured; a name matching none gives "no such display".
  std::expected<RgbaImage, std::string> capture(const platform::CaptureSource& source) override {
    ++captures;
    for (const auto& d : displays) {
      if (d.source.name != source.name) continue;
      if (d.capture_error) return std::unexpected(*d.capture_error);
      return d.bitmap;
    }
    return std::unexpected(std::string("no such display"));
  }
};

class FakeMonitorSource : public platform::MonitorSource {
 public:
  std::vector<platform::Monitor> monitors;
  // Set apart from monitors: the primary may be empty, or absent from the list, whatever the list
  // holds.
  std::optional<platform::Monitor> primary;
  bool fail = false;
  std::expected<std::vector<platform::Monitor>, std::string> available_monitors() override {
    if (fail) return std::unexpected(std::string("monitor query failed"));
    return monitors;
  }
  std::expected<std::optional<platform::Monitor>, std::string> primary_monitor() override {
    if (fail) return std::unexpected(std::string("monitor query failed"));
    return primary;
  }
};

class FakeCursor : public platform::CursorSource {
 public:
  std::optional<platform::CursorPosition> position;  // none: the shell cannot answer
  std::expected<platform::CursorPosition, std::string> cursor_position(std::string_view) override {
    if (!position) return std::unexpected(std::string("no pointer"));
    return *position;
  }
};

}  // namespace snapveil::testing
