#pragma once
// The shell's own page operations behind the page's desktop helpers: open and save
// dialogs, file read and write inside the file scope, clipboard images, image resources,
// open path, reveal in folder, and event subscriptions. Main thread only; each operation
// answers once, now or later.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/file_scope.h"
#include "platform/gtk/image_resource.h"
#include "platform/page_channel.h"

namespace snapveil::platform::gtk {

struct PageCaller {
  std::string label;
  WebKitWebView* web_view = nullptr;
};

using OperationReply = CommandResponder;

class PageOperations {
 public:
  explicit PageOperations(FileScope& scope) : scope_(scope) {}
  PageOperations(const PageOperations&) = delete;
  PageOperations& operator=(const PageOperations&) = delete;

  /** False when there is no such operation (nothing answered). */
  bool run(const PageCaller& caller, std::string_view operation, const nlohmann::json& args,
           std::optional<std::vector<uint8_t>> body, const OperationReply& reply);

  /** Drops the image resources and subscriptions of a web view that is gone. */
  void forget(WebKitWebView* web_view);

 private:
  using Operation = void (PageOperations::*)(const PageCaller&, const nlohmann::json&,
                                             std::optional<std::vector<uint8_t>>&, const OperationReply&);
  void open_dialog(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                   const OperationReply&);
  void save_dialog(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                   const OperationReply&);
  void read_file(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&, const OperationReply&);
  void write_file(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                  const OperationReply&);
  void read_clipboard_image(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                            const OperationReply&);
  void write_clipboard_image(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                             const OperationReply&);
  void image_from_bytes(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                        const OperationReply&);
  void image_size(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                  const OperationReply&);
  void image_bytes(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                   const OperationReply&);
  void close_resource(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                      const OperationReply&);
  void open_path(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&, const OperationReply&);
  void reveal_item(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&,
                   const OperationReply&);
  void listen(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&, const OperationReply&);
  void unlisten(const PageCaller&, const nlohmann::json&, std::optional<std::vector<uint8_t>>&, const OperationReply&);

  /**
   * What one web view holds. A request that ends later (a clipboard read) keeps only a weak
   * hold on it, so what it brings goes nowhere once the view is gone, even when a new view
   * takes the same address.
   */
  struct ViewHoldings {
    std::map<uint32_t, ImageResource> images;
    std::map<uint64_t, std::string> listeners;
  };
  /** The holdings of a web view, made at its first call. */
  const std::shared_ptr<ViewHoldings>& holdings_of(WebKitWebView* web_view);
  uint32_t keep_image(ViewHoldings& holdings, ImageResource image);
  ImageResource* image_of(WebKitWebView* web_view, const nlohmann::json& args);
  void file_dialog(const PageCaller& caller, const nlohmann::json& args, bool save, const OperationReply& reply);

  FileScope& scope_;
  std::filesystem::path last_save_folder_;  // of this run's last save; empty before the first
  std::map<WebKitWebView*, std::shared_ptr<ViewHoldings>> views_;
  uint32_t next_resource_ = 1;
  uint64_t next_listener_ = 1;
};

}  // namespace snapveil::platform::gtk
