#pragma once
// Account rows: the sign-in identity and the profile the page reads.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"

namespace snapveil::service {

struct Account {
  std::string id;
  std::string email;
  std::optional<std::string> username;
  std::string password_hash;
  std::string role;
  std::string account_status;
  bool must_change_password = true;
  std::int64_t terms_accepted_version = 0;
  std::optional<std::string> email_confirmed_at;
  std::string admin_notes;
  std::optional<std::string> last_sign_in_at;
  std::string created_at;
  std::int64_t created_epoch = 0;
  std::string updated_at;
  /** Whether the password is a temporary one that the service generated (and the owner has
   *  not replaced yet): set with its hash, and false once another hash replaces it, also one
   *  written by a node of the release before. */
  bool generated_password = false;
};

inline constexpr std::string_view kActive = "active";

bool is_admin_role(std::string_view role);
bool is_known_role(std::string_view role);

/** The address a sign-in name stands for: trimmed, lower case, a bare name under the fixed domain. */
std::string normalize_sign_in_name(std::string_view name);
inline constexpr std::string_view kSignInDomain = "snapveil.invalid";

Result<std::optional<Account>> find_account_by_email(SqlSession& session, const std::string& email);
Result<std::optional<Account>> find_account_by_id(SqlSession& session, const std::string& id);
/** The account as it is now, its row held until the transaction ends (writing transactions
 *  only): every change of an account writes its row, so one that has not committed yet is
 *  waited for and read, and one that comes later waits for this transaction. Only work on the
 *  same account waits. */
Result<std::optional<Account>> hold_account(SqlSession& session, const std::string& id);
/** The account, when the session exists, belongs to it and is not revoked: the statement to send
 *  with others, and the account of its rows (of any account statement's rows). */
SqlQuery live_session_account_query(const std::string& session_id, const std::string& account_id);
std::optional<Account> first_account_of(const SqlRows& rows);
Result<std::vector<Account>> list_accounts(SqlSession& session);
/** False when an account with the address exists already, committed meanwhile or before. */
Result<bool> insert_account(SqlSession& session, const Account& account);
/** Sets a temporary password that the service generated, which its owner must replace. */
Done set_generated_password(SqlSession& session, const std::string& id, const std::string& hash,
                            const std::string& now);
/** Replaces the temporary password with the hash it was read with; false when it changed meanwhile. */
Result<bool> replace_temporary_password(SqlSession& session, const std::string& id, const std::string& temporary_hash,
                                        const std::string& hash, const std::string& now);
Done update_account_status(SqlSession& session, const std::string& id, const std::string& status,
                           const std::string& now);
Done record_sign_in(SqlSession& session, const std::string& id, const std::string& now);
Done record_terms_accepted(SqlSession& session, const std::string& id, std::int64_t version, const std::string& now);
Result<std::int64_t> count_active_global_admins(SqlSession& session);

/** The user record of the authentication replies. */
nlohmann::ordered_json user_json(const Account& account);

}  // namespace snapveil::service
