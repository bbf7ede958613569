#pragma once
// What a node checks of its database before it serves it: that init set it up, and that the
// node has the secret it was set up with. Every node of one database must sign and check
// tokens with the same secret: the database keeps the fingerprint of that secret, and a node
// with another one does not start.

#include <string>

#include "store/database.h"

namespace snapveil::service {

enum class SecretCheck {
  matches,
  /** The database had no fingerprint yet (it was set up before they were kept): this secret's is kept now. */
  recorded,
};

/** Compares the secret with the database's fingerprint, keeping it when there is none; another
 *  secret is refused with a message that says what to do. At init (`setting_up`), a database
 *  without accounts keeps this secret's fingerprint in place of any it holds: a node that served
 *  it before it was set up, or an init that failed halfway, bound it to nothing. */
Result<SecretCheck> check_signing_secret(Database& database, const std::string& secret, const std::string& now,
                                         bool setting_up = false);

/** Refuses a database that init never set up, one without accounts (init makes the first
 *  administrator, as it did in every release), with a message that says to run init. Writes
 *  nothing: it comes before the schema is brought forward. */
Done check_set_up(Database& database);

}  // namespace snapveil::service
