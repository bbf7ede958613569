#pragma once
// The program's side of the page channel: reads a call's message, takes its uploaded
// bytes, routes it to the shell's page operations or to the dispatcher, and answers a
// malformed or refused call with its message.

#include "app/app_handle.h"
#include "config/window_permissions.h"
#include "platform/page_channel.h"

namespace snapveil::app {

class PageCalls final : public platform::PageCallHandler {
 public:
  explicit PageCalls(AppHandle app) : app_(std::move(app)), tables_(config::build_permission_tables()) {}

  void handle(platform::PageCallOrigin& origin, std::string_view text, platform::CommandResponder reply) override;

 private:
  AppHandle app_;
  config::PermissionTables tables_;
};

}  // namespace snapveil::app
