/*
 * Every call is written into requests as "verb label", also calls that then fail, so tests can
 * check both the order and the arguments. Windows live in a vector in creation order and are
 * looked up by label; most window calls go through act, which records the request, finds the
 * window and applies a change, or answers "window not found". The kept list stands for windows
 * prepared but not created, or destroyed with kept_when_destroyed set; create takes the label out
 * of it again. Backdrops are recorded with their image, and primary_presses is filled by the test
 * itself.
 */
#pragma once
// An in-memory window host for unit tests: records every request in order.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_host.h"

namespace snapveil::testing {

// The state one window has in the fake, changed only by the host's calls or directly by a test.
struct FakeWindow {
  platform::WindowOptions options;
  bool visible = true;
  bool minimized = false;
  bool focused = false;
  std::string startup_id{};                             // of the last present request
  std::optional<std::pair<int32_t, int32_t>> covers{};  // the display point of a cover request
};

class FakeWindowHost : public platform::WindowHost {
 public:
  std::vector<std::pair<std::string, FakeWindow>> windows;  // creation order
  std::vector<std::string> requests;                        // "show main", "destroy capture-overlay-0", ...
  std::vector<std::string> kept;                            // kept windows not taken again
  bool fail_create = false;

  // Answers the first window with this label; the pointer becomes invalid once windows grows or
  // loses an entry, as the vector may move its elements.
  FakeWindow* find(std::string_view label) {
    auto it = std::ranges::find_if(windows, [&](auto& w) { return w.first == label; });
    return it == windows.end() ? nullptr : &it->second;
  }

  // The request is recorded before fail_create is checked, so a failed creation still shows in
  // requests. Duplicate labels are not checked: a second window with the same label is added, but
  // find never reaches it while the first exists.
  std::expected<void, std::string> create_window(const platform::WindowOptions& options) override {
    requests.push_back("create " + options.label);
    if (fail_create) return std::unexpected(std::string("window creation failed"));
    std::erase(kept, options.label);
    // Visibility and focus come from the options; minimized always starts false.
    windows.emplace_back(options.label, FakeWindow{options, options.visible, false, options.focused});
    return {};
  }
  std::expected<void, std::string> prepare_window(const platform::WindowOptions& options) override {
    requests.push_back("prepare " + options.label);
    // A label already live or already kept is not added again, so prepare alone never puts a
    // duplicate into kept.
    if (!find(options.label) && std::ranges::find(kept, options.label) == kept.end()) kept.push_back(options.label);
    return {};
  }
  std::vector<std::string> kept_window_labels() override { return kept; }
  void discard_kept_window(std::string_view label) override {
    requests.push_back("discard " + std::string(label));
    // std::erase removes every occurrence of the label, not just the first.
    std::erase(kept, label);
  }
  void page_ready(std::string_view label) override { requests.push_back("ready " + std::string(label)); }
  // The tint is ignored; only the label and a copy of the image are kept.
  void set_backdrop(std::string_view label, const RgbaImage& image, const platform::BackdropTint&) override {
    requests.push_back("backdrop " + std::string(label));
    backdrops.emplace_back(label, image);
  }
  std::vector<std::pair<std::string, RgbaImage>> backdrops;
  bool has_window(std::string_view label) override { return find(label) != nullptr; }
  std::vector<std::string> window_labels() override {
    std::vector<std::string> labels;
    for (auto& w : windows) labels.push_back(w.first);
    return labels;
  }
  std::expected<void, std::string> show(std::string_view label) override {
    return act("show", label, [](FakeWindow& w) { w.visible = true; });
  }
  std::expected<void, std::string> hide(std::string_view label) override {
    return act("hide", label, [](FakeWindow& w) { w.visible = false; });
  }
  std::expected<void, std::string> unminimize(std::string_view label) override {
    return act("unminimize", label, [](FakeWindow& w) { w.minimized = false; });
  }
  std::expected<void, std::string> focus(std::string_view label) override {
    return act("focus", label, [](FakeWindow& w) { w.focused = true; });
  }
  std::expected<void, std::string> minimize(std::string_view label) override {
    return act("minimize", label, [](FakeWindow& w) { w.minimized = true; });
  }
  // Focuses and stores the startup id, but leaves visible and minimized as they were.
  std::expected<void, std::string> present(std::string_view label, const std::string& startup_id) override {
    return act("present", label, [&](FakeWindow& w) {
      w.focused = true;
      w.startup_id = startup_id;
    });
  }
  std::expected<void, std::string> cover_display(std::string_view label, int32_t x, int32_t y) override {
    return act("cover", label, [&](FakeWindow& w) { w.covers = std::pair{x, y}; });
  }
  std::expected<void, std::string> set_position(std::string_view label, int32_t x, int32_t y) override {
    return act("move", label, [&](FakeWindow& w) {
      w.options.x = x;
      w.options.y = y;
    });
  }
  std::expected<void, std::string> set_size(std::string_view label, uint32_t width, uint32_t height) override {
    return act("resize", label, [&](FakeWindow& w) {
      w.options.width = width;
      w.options.height = height;
    });
  }
  // Always succeeds, also for an unknown label, which only leaves the request recorded.
  std::expected<void, std::string> destroy(std::string_view label) override {
    requests.push_back("destroy " + std::string(label));
    // Looked up before the erase below, since the window's options are gone afterwards; the label
    // is appended without checking whether kept already holds it.
    if (auto* w = find(label); w && w->options.kept_when_destroyed) kept.emplace_back(label);
    std::erase_if(windows, [&](auto& w) { return w.first == label; });
    return {};
  }
  // An unknown label is an error rather than false, so tests can tell a missing window from a
  // hidden one.
  std::expected<bool, std::string> is_visible(std::string_view label) override {
    if (auto* w = find(label)) return w->visible;
    return std::unexpected(std::string("window not found"));
  }
  std::expected<bool, std::string> is_minimized(std::string_view label) override {
    if (auto* w = find(label)) return w->minimized;
    return std::unexpected(std::string("window not found"));
  }
  void renew_pages() override { requests.push_back("renew pages"); }
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, platform::CursorPosition, std::less<>> primary_presses;
  std::optional<platform::CursorPosition> last_primary_press(std::string_view label) override {
    auto press = primary_presses.find(label);
    if (press == primary_presses.end()) return std::nullopt;
    return press->second;
  }

 private:
  // The request goes in before the lookup, so a failing call is still recorded; for example
  // hide("x") with no window x appends "hide x" and answers "window not found" without changing
  // anything.
  template <typename F>
  std::expected<void, std::string> act(const char* verb, std::string_view label, F&& change) {
    requests.push_back(std::string(verb) + " " + std::string(label));
    auto* w = find(label);
    if (!w) return std::unexpected(std::string("window not found"));
    change(*w);
    return {};
  }
};

}  // namespace snapveil::testing
