#pragma once
// The credential store on the freedesktop Secret Service (libsecret): each entry is a
// binary secret with the attributes `service` (the application identifier) and `target`
// ("<user>.<service>"). Synchronous calls, made on the main thread.

#include <string>

#include "platform/credential_store.h"

namespace snapveil::platform::gtk {

class SecretCredentialStore final : public CredentialStore {
 public:
  explicit SecretCredentialStore(std::string service) : service_(std::move(service)) {}

  std::expected<std::vector<uint8_t>, CredentialError> read(std::string_view user) override;
  std::expected<void, CredentialError> write(std::string_view user, std::span<const uint8_t> secret) override;
  std::expected<void, CredentialError> remove(std::string_view user) override;

 private:
  std::string target(std::string_view user) const { return std::string(user) + "." + service_; }
  std::string service_;
};

}  // namespace snapveil::platform::gtk
