#pragma once
// One libpq connection in pipeline mode: statements go out in flights (one round trip each),
// every wait for the server ends at a deadline, and the server itself bounds statements and
// lock waits by the time left before it.

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/database.h"

namespace snapveil::service {

/** A statement of a flight; a control statement (BEGIN, COMMIT) has no parameters and is not prepared. */
struct PostgresStatement {
  std::string_view sql;
  const SqlParams* params = nullptr;
};

/** The statement that bounds the server's statements and lock waits, in the current transaction
 *  (or round trip of reading work), by the time left before the deadline, and its parameters:
 *  the server ends them a little before it, so that its refusal arrives in time and the
 *  connection stays usable. */
inline constexpr std::string_view kServerLimitsSql =
    "SELECT set_config('statement_timeout', $1, true), set_config('lock_timeout', $1, true)";
SqlParams server_limits(Deadline deadline);
/** The time left before the deadline less the margin in which the server's refusal comes back
 *  (at least 1 ms: 0 would be no limit). */
std::chrono::milliseconds server_limit(Deadline deadline);

class PostgresConnection {
 public:
  /** Connects by the deadline; a failure is the 503 of an unreachable database. The server's
   *  own limits of the connection are the wait limit's; the connection reads the server's
   *  deadlock_timeout, which its waits for a lock outlast (lock_waits.h). */
  static Result<std::unique_ptr<PostgresConnection>> open(const std::string& address, const DatabaseLimits& limits,
                                                          Deadline deadline);
  ~PostgresConnection();
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  /** Sends the statements in one round trip and gives each one's rows. A server that has not
   *  answered by the deadline may be stopped mid-answer: the connection is then given up. */
  Result<std::vector<SqlRows>> exchange(std::span<const PostgresStatement> statements, Deadline deadline);
  /** Sends a statement whose answer is read with the next flight (a ROLLBACK): the server ends
   *  the transaction at once, and nobody waits. */
  void send_closing(std::string_view sql, Deadline deadline);

  /** The server closed the connection (it restarted, say), or the connection failed. */
  bool lost() const { return lost_ || (handle_ && PQstatus(handle_) != CONNECTION_OK); }
  /** Lost, or given up after a wait past the limit: it never goes back to the pool. */
  bool broken() const { return !handle_ || lost(); }
  /** The longest its transactions wait for a lock at one go (lock_waits.h). */
  std::chrono::milliseconds lock_slice() const { return lock_slice_; }
  /** Whether the last exchange failed as its lock wait ended (lock_timeout). */
  bool lock_not_available() const { return lock_not_available_; }
  /** Whether the last exchange failed as the server ended its transaction for a deadlock or a
   *  serialization failure. */
  bool conflict() const { return conflict_; }

 private:
  /** What a flight's answers are, in order: a prepare (with the statement it names) or a statement's rows. */
  struct Answer {
    std::string prepared_text;
    std::string prepared_name;
  };

  explicit PostgresConnection(PGconn* handle) : handle_(handle) {}

  Done send(const PostgresStatement& statement, std::vector<Answer>& answers,
            std::unordered_map<std::string, std::string>& preparing);
  Done flush();
  /** The next result, or null at the end of a statement's results; waits until the deadline. */
  Result<PGresult*> next_result();
  Done skip_to_sync();
  Failure failure_of(const PGresult* result);
  /** Closes a connection whose answer is overdue: it may be stopped in the middle of one. */
  Failure given_up();
  /** Marks the connection lost. */
  Failure gone();

  PGconn* handle_;
  Deadline deadline_;
  /** The names of the statements prepared on the connection, by their text. */
  std::unordered_map<std::string, std::string> prepared_;
  std::size_t names_ = 0;
  /** Flights sent by send_closing whose answers are still to be read. */
  int unread_flights_ = 0;
  std::chrono::milliseconds lock_slice_{};
  bool lost_ = false;
  bool lock_not_available_ = false;
  bool conflict_ = false;
};

}  // namespace snapveil::service
