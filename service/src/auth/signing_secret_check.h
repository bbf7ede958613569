#pragma once
// Every node of one database must sign and check tokens with the same secret: the database
// keeps the fingerprint of the secret it was set up with, and a node with another one does
// not start.

#include <string>

#include "store/database.h"

namespace snapveil::service {

enum class SecretCheck {
  matches,
  /** The database had no fingerprint yet (it was set up before they were kept): this secret's is kept now. */
  recorded,
};

/** Compares the secret with the database's fingerprint, keeping it when there is none; another
 *  secret is refused with a message that says what to do. */
Result<SecretCheck> check_signing_secret(Database& database, const std::string& secret, const std::string& now);

}  // namespace snapveil::service
