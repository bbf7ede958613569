/*
 * Stores, reads and removes one binary secret per user through libsecret's synchronous password
 * calls. Each entry is found by its service and target attributes under a single schema. Failures
 * become CredentialError values: no entry gives not_found, a D-Bus or I/O error gives unavailable,
 * and any other GError gives other.
 */
#include "platform/gtk/secret_credential_store.h"

#include <libsecret/secret.h>
#include <string.h>

namespace snapveil::platform::gtk {
namespace {

const SecretSchema* credential_schema() {
  // SECRET_SCHEMA_DONT_MATCH_NAME lets lookups match entries by their attributes alone, whatever
  // schema name they were stored under. The attribute list ends with the null entry.
  static const SecretSchema schema = {
      "com.snapveil.desktop.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"target", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

/** The service cannot be reached at all (no bus, no Secret Service) versus any other failure. */
CredentialError failure_of(GError* error) {
  // Takes ownership of error and frees it. With a null error the message is "unknown error" and
  // the kind stays other.
  CredentialError failure{CredentialError::Kind::other, error && error->message ? error->message : "unknown error"};
  if (error && (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR)) {
    failure.kind = CredentialError::Kind::unavailable;
  }
  g_clear_error(&error);
  return failure;
}

}  // namespace

std::expected<std::vector<uint8_t>, CredentialError> SecretCredentialStore::read(std::string_view user) {
  GError* error = nullptr;
  std::string target_name = target(user);
  SecretValue* value = secret_password_lookup_binary_sync(credential_schema(), nullptr, &error, "service",
                                                          service_.c_str(), "target", target_name.c_str(), nullptr);
  // An error is checked before a missing value, so a failed lookup is never reported as not_found.
  if (error) return std::unexpected(failure_of(error));
  if (!value) return std::unexpected(CredentialError{CredentialError::Kind::not_found, "No matching entry found"});
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // The bytes are copied out before the value is released; a zero-length secret gives an empty
  // vector.
  std::vector<uint8_t> secret(bytes, bytes + length);
  secret_value_unref(value);
  return secret;
}

std::expected<void, CredentialError> SecretCredentialStore::write(std::string_view user,
                                                                  std::span<const uint8_t> secret) {
  GError* error = nullptr;
  std::string target_name = target(user);
  // The secret is wrapped with its exact length, so zero bytes inside it are kept.
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                        static_cast<gssize>(secret.size()), "application/octet-stream");
  std::string label = "Snapveil " + std::string(user);
  gboolean stored =
      secret_password_store_binary_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                        &error, "service", service_.c_str(), "target", target_name.c_str(), nullptr);
  secret_value_unref(value);
  // When the store answers false without setting an error, failure_of gets null and the kind is
  // other.
  if (!stored || error) return std::unexpected(failure_of(error));
  return {};
}

std::expected<void, CredentialError> SecretCredentialStore::remove(std::string_view user) {
  GError* error = nullptr;
  std::string target_name = target(user);
  gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &error, "service", service_.c_str(),
                                                "target", target_name.c_str(), nullptr);
  if (error) return std::unexpected(failure_of(error));
  // A clear that matched nothing answers false, which becomes not_found rather than success.
  if (!removed) return std::unexpected(CredentialError{CredentialError::Kind::not_found, "No matching entry found"});
  return {};
}

}  // namespace snapveil::platform::gtk
