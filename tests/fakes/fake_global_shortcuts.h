#pragma once
// A shortcut service that records registrations; shortcuts listed in `held_elsewhere`
// are refused as if another client had grabbed them.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/global_shortcuts.h"

namespace snapveil::testing {

class FakeGlobalShortcuts : public platform::GlobalShortcuts {
 public:
  std::map<std::string, platform::ShortcutHandler> registered;  // by describe_shortcut
  std::vector<std::string> held_elsewhere;                      // by describe_shortcut
  std::vector<std::string> calls;                               // "register Ctrl+Shift+F10", "unregister all"

  bool is_registered(const platform::Shortcut& shortcut) override {
    return registered.contains(platform::describe_shortcut(shortcut));
  }
  std::expected<void, std::string> register_shortcut(const platform::Shortcut& shortcut,
                                                     platform::ShortcutHandler handler) override {
    std::string name = platform::describe_shortcut(shortcut);
    calls.push_back("register " + name);
    if (std::ranges::find(held_elsewhere, name) != held_elsewhere.end())
      return std::unexpected(std::string(platform::kShortcutAlreadyRegistered) + name);
    registered[name] = std::move(handler);
    return {};
  }
  std::expected<void, std::string> unregister_all() override {
    calls.push_back("unregister all");
    registered.clear();
    return {};
  }
};

}  // namespace snapveil::testing
