/*
 * Runs the service's SQL over one libpq connection in pipeline mode. open connects without
 * blocking past the deadline, sets the server's limits from the wait limit and reads
 * deadlock_timeout to size lock_slice_. exchange queues every statement through send, which
 * prepares each parameterized text once per connection, then syncs, flushes and reads one result
 * and its closing null per queued answer. The shared deadline_ bounds flush and next_result.
 * send_closing's flights go unread until the next exchange drains them through unread_flights_.
 * failure_of sorts server errors by SQLSTATE into unreachable, busy or internal failures.
 */
#include "store/postgres/postgres_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "store/postgres/lock_waits.h"

namespace snapveil::service {
namespace {

using SteadyClock = std::chrono::steady_clock;
using ResultHandle = std::unique_ptr<PGresult, decltype(&PQclear)>;

/** How much earlier than the deadline the server ends a statement or a lock wait itself (at most
 *  a quarter of the time left): a server that is only slow, or a lock held elsewhere, refuses in
 *  time and the connection stays. */
constexpr std::chrono::milliseconds kAnswerMargin{500};

/** Waits until the socket is ready for the events; false when the deadline passed first. */
bool wait_for(int socket, short events, SteadyClock::time_point deadline) {
  pollfd watched{socket, events, 0};
  for (;;) {
    // Rounded up so that, say, 0.3 ms left polls for 1 ms instead of spinning with a zero timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    const int ready = poll(&watched, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0) return false;
    // After EINTR the loop polls again with the time left recomputed. Any other poll error counts
    // as ready.
    if (errno != EINTR) return true;  // libpq reports the socket's error when it next reads
  }
}

// Drops the trailing newline and spaces that libpq's messages end with.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A null handle comes only from PQconnectStartParams failing to allocate.
std::string connection_error(PGconn* db) { return trimmed(db ? PQerrorMessage(db) : "out of memory"); }

/** The address's own server options, the service's limits, and REPEATABLE READ for the
 *  transactions that reading work's round trips are (writing work asks for its own). A
 *  transaction left idle by a node that stopped in its middle ends after idle_transaction_end. */
std::string options_with_limits(std::string options, const DatabaseLimits& limits) {
  const std::string wait = std::to_string(limits.wait.count());
  if (!options.empty()) options += ' ';
  return options + "-c statement_timeout=" + wait + " -c lock_timeout=" + wait +
         " -c idle_in_transaction_session_timeout=" + std::to_string(idle_transaction_end(limits.wait).count()) +
         " -c default_transaction_isolation=repeatable\\ read";
}

// Copies every value into an owned string so the result can be cleared afterwards. SQL NULL
// becomes nullopt, which is distinct from an empty string.
SqlRows rows_of(const PGresult* result) {
  SqlRows rows;
  const int count = PQntuples(result);
  const int columns = PQnfields(result);
  rows.reserve(count);
  for (int r = 0; r < count; ++r) {
    SqlRow row;
    row.columns.reserve(columns);
    for (int c = 0; c < columns; ++c) {
      if (PQgetisnull(result, r, c)) {
        row.columns.emplace_back(std::nullopt);
      } else {
        row.columns.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// With 10 s left the limit is 9500 ms; with 1 s left, 1000 - 250 = 750 ms. Past the deadline, left
// is -100 ms, so -100 + 25 is negative and the floor gives 1 ms.
std::chrono::milliseconds server_limit(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return std::max(left - std::min(kAnswerMargin, left / 4), std::chrono::milliseconds{1});
}

// One text parameter, used as $1 for both settings in kServerLimitsSql.
SqlParams server_limits(Deadline deadline) { return {std::to_string(server_limit(deadline).count())}; }

Result<std::unique_ptr<PostgresConnection>> PostgresConnection::open(const std::string& address,
                                                                     const DatabaseLimits& limits, Deadline deadline) {
  const auto unreachable = [](const std::string& why) {
    return std::unexpected(database_unreachable("Could not connect to the PostgreSQL database: " + why));
  };
  char* parse_error = nullptr;
  PQconninfoOption* parsed = PQconninfoParse(address.c_str(), &parse_error);
  if (!parsed) {
    const std::string why = parse_error ? trimmed(parse_error) : "out of memory";
    PQfreemem(parse_error);
    return unreachable(why);
  }
  // The address's own settings win over the application name given here.
  std::vector<const char*> keys = {"fallback_application_name"};
  std::vector<const char*> values = {"snapveil-account-service"};
  std::string options;
  for (const PQconninfoOption* option = parsed; option->keyword; ++option) {
    if (!option->val) continue;
    // The address's own options are kept aside and merged with the limits, so libpq receives a
    // single options key.
    if (std::string_view(option->keyword) == "options") {
      options = option->val;
      continue;
    }
    keys.push_back(option->keyword);
    values.push_back(option->val);
  }
  // options must outlive PQconnectStartParams, because values holds its c_str.
  options = options_with_limits(options, limits);
  keys.push_back("options");
  values.push_back(options.c_str());
  // The null entries end both keyword arrays for libpq.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // libpq copies the values before they are freed.
  PGconn* db = PQconnectStartParams(keys.data(), values.data(), 0);
  PQconninfoFree(parsed);
  // The connection owns db from here on, so every early return below closes it through the
  // destructor.
  std::unique_ptr<PostgresConnection> connection(new PostgresConnection(db));
  // Starting as WRITING follows libpq's asynchronous connect, which waits until the socket is
  // writable before the first PQconnectPoll.
  auto state = db && PQstatus(db) != CONNECTION_BAD ? PGRES_POLLING_WRITING : PGRES_POLLING_FAILED;
  while (state != PGRES_POLLING_OK) {
    if (state == PGRES_POLLING_FAILED) return unreachable(connection_error(db));
    if (!wait_for(PQsocket(db), state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
      return unreachable("no answer by the deadline");
    }
    state = PQconnectPoll(db);
  }
  // Drops server notices instead of letting libpq's default processor print them.
  PQsetNoticeProcessor(
      db, [](void*, const char*) {}, nullptr);
  // Non-blocking mode and pipeline mode are what flush, next_result and the flights rely on.
  if (PQsetnonblocking(db, 1) != 0 || PQenterPipelineMode(db) != 1) return unreachable(connection_error(db));
  // As the server has it for this session: an operator may set it for the database or the role.
  const PostgresStatement deadlock_timeout{"SELECT setting FROM pg_settings WHERE name = 'deadlock_timeout'"};
  auto setting = connection->exchange({&deadlock_timeout, 1}, deadline);
  if (!setting) return std::unexpected(setting.error());
  const auto& rows = setting->front();
  // For example, deadlock_timeout 1000 ms with a 5000 ms wait gives clamp(1250, 1250, 1875) = 1250
  // ms. With no row the setting counts as 0, and the lower bound of a quarter of the wait applies.
  connection->lock_slice_ =
      lock_wait_slice(limits.wait, std::chrono::milliseconds(rows.empty() ? 0 : rows.front().integer(0)));
  return connection;
}

PostgresConnection::~PostgresConnection() { PQfinish(handle_); }

// A half-read answer cannot be resynchronised, so the handle is closed. A null handle_ makes
// broken() true from then on.
Failure PostgresConnection::given_up() {
  PQfinish(handle_);
  handle_ = nullptr;
  return database_unreachable("PostgreSQL did not answer by the deadline");
}

// lost_ stays set, so lost() and broken() stay true even if the status would read otherwise.
Failure PostgresConnection::gone() {
  lost_ = true;
  return database_unreachable("PostgreSQL: " + connection_error(handle_));
}

Failure PostgresConnection::failure_of(const PGresult* result) {
  const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  const std::string detail = "PostgreSQL: " + (primary ? std::string(primary) : connection_error(handle_));
  const char* code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  const std::string_view state = code ? code : "";
  // Class 08 is a connection failure, 57P an operator intervention such as a shutdown, and 53300
  // too many connections.
  if (lost() || state.starts_with("08") || state.starts_with("57P") || state == "53300") {
    // lost_ is latched only when the connection's own status shows it lost, not merely because of
    // the code.
    lost_ = lost_ || lost();
    return database_unreachable(detail);
  }
  // lock_not_available (lock_timeout) and query_canceled (statement_timeout).
  lock_not_available_ = state == "55P03";
  if (state == "55P03" || state == "57014") return database_busy(detail);
  // deadlock_detected and serialization_failure: the server rolled the work back, which may run again.
  conflict_ = state == "40P01" || state == "40001";
  if (conflict_) return database_busy(detail);
  return internal_failure(detail);
}

// PQflush returns 1 while output is pending. Waiting also on readable input and consuming it keeps
// the server from stalling while it waits for its answers to be read.
Done PostgresConnection::flush() {
  for (;;) {
    const int pending = PQflush(handle_);
    if (pending == 0) return {};
    if (pending < 0) return std::unexpected(gone());
    if (!wait_for(PQsocket(handle_), POLLIN | POLLOUT, deadline_)) return std::unexpected(given_up());
    if (PQconsumeInput(handle_) != 1) return std::unexpected(gone());
  }
}

Result<PGresult*> PostgresConnection::next_result() {
  while (PQisBusy(handle_)) {
    if (!wait_for(PQsocket(handle_), POLLIN, deadline_)) return std::unexpected(given_up());
    if (PQconsumeInput(handle_) != 1) return std::unexpected(gone());
  }
  PGresult* result = PQgetResult(handle_);
  // A null with the connection lost is a failure, not the end of a statement's results.
  if (!result && lost()) return std::unexpected(gone());
  return result;
}

// Reads and clears results up to the PIPELINE_SYNC marker, passing over the nulls between
// statements.
Done PostgresConnection::skip_to_sync() {
  for (;;) {
    auto result = next_result();
    if (!result) return std::unexpected(result.error());
    const ResultHandle held(*result, &PQclear);
    if (held && PQresultStatus(held.get()) == PGRES_PIPELINE_SYNC) return {};
  }
}

Done PostgresConnection::send(const PostgresStatement& statement, std::vector<Answer>& answers,
                              std::unordered_map<std::string, std::string>& preparing) {
  const std::string text(statement.sql);
  // Statements with no parameters, such as BEGIN and COMMIT, go as one-off unnamed queries with no
  // prepare answer.
  if (!statement.params) {
    if (PQsendQueryParams(handle_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1) {
      return std::unexpected(gone());
    }
    answers.push_back({});
    return {};
  }
  std::string name;
  if (const auto found = prepared_.find(text); found != prepared_.end()) {
    name = found->second;
  } else if (const auto pending = preparing.find(text); pending != preparing.end()) {
    name = pending->second;
  } else {
    // names_ grows even when the prepare later fails, so no name is reused on the connection.
    name = "s" + std::to_string(names_++);
    if (PQsendPrepare(handle_, name.c_str(), text.c_str(), 0, nullptr) != 1) return std::unexpected(gone());
    preparing.emplace(text, name);
    answers.push_back({text, name});
  }
  std::vector<std::string> texts;
  // Reserving keeps texts from reallocating, which could move short strings and leave earlier
  // pointers in values dangling.
  texts.reserve(statement.params->size());
  std::vector<const char*> values;
  values.reserve(statement.params->size());
  for (const auto& param : *statement.params) {
    if (std::holds_alternative<std::nullptr_t>(param)) {
      texts.emplace_back();
      values.push_back(nullptr);
    } else if (const auto* n = std::get_if<std::int64_t>(&param)) {
      texts.push_back(std::to_string(*n));
      values.push_back(texts.back().c_str());
    } else {
      texts.push_back(std::get<std::string>(param));
      values.push_back(texts.back().c_str());
    }
  }
  // Parameters go as text with no types given, leaving the server to infer them.
  if (PQsendQueryPrepared(handle_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0) !=
      1) {
    return std::unexpected(gone());
  }
  answers.push_back({});
  return {};
}

Result<std::vector<SqlRows>> PostgresConnection::exchange(std::span<const PostgresStatement> statements,
                                                          Deadline deadline) {
  // A broken connection is refused before anything is sent, and the pool never gets it back.
  if (broken()) return std::unexpected(database_unreachable("PostgreSQL: the connection was given up"));
  deadline_ = deadline;
  lock_not_available_ = false;
  conflict_ = false;
  std::vector<Answer> answers;
  std::unordered_map<std::string, std::string> preparing;
  for (const auto& statement : statements) {
    if (auto sent = send(statement, answers, preparing); !sent) return std::unexpected(sent.error());
  }
  // The sync closes the flight. After a failure, the server aborts the flight's remaining
  // statements up to this point.
  if (PQpipelineSync(handle_) != 1) return std::unexpected(gone());
  if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
  // The answers of earlier closing flights come first; they are most likely already here.
  for (; unread_flights_ > 0; --unread_flights_) {
    if (auto skipped = skip_to_sync(); !skipped) return std::unexpected(skipped.error());
  }
  // Each statement's results end with a null; after a failure, the rest of the flight is aborted.
  std::vector<SqlRows> rows;
  std::optional<Failure> failed;
  // Each Answer matches one result followed by one null, prepares included, in the order send
  // queued them.
  for (const auto& answer : answers) {
    auto result = next_result();
    if (!result) return std::unexpected(result.error());
    const ResultHandle held(*result, &PQclear);
    if (!held) return std::unexpected(internal_failure("PostgreSQL: an answer of the flight is missing"));
    const auto status = PQresultStatus(held.get());
    if (status == PGRES_FATAL_ERROR) {
      if (!failed) failed = failure_of(held.get());
      // Once the connection is lost nothing more can be read, so the flight is abandoned at once.
      if (lost_) return std::unexpected(*failed);
    } else if (status != PGRES_PIPELINE_ABORTED) {
      if (!answer.prepared_name.empty()) {
        // A prepare that succeeded lets later flights reuse its name. A failed one is not
        // recorded.
        prepared_.emplace(answer.prepared_text, answer.prepared_name);
      } else {
        rows.push_back(rows_of(held.get()));
      }
    }
    auto end = next_result();
    if (!end) return std::unexpected(end.error());
    if (*end) {
      PQclear(*end);
      return std::unexpected(internal_failure("PostgreSQL: a statement gave more than one answer"));
    }
  }
  // The failure is returned only after reading up to the sync, so the connection stays in step for
  // its next flight.
  if (auto synced = skip_to_sync(); !synced) return std::unexpected(synced.error());
  if (failed) return std::unexpected(*failed);
  return rows;
}

void PostgresConnection::send_closing(std::string_view sql, Deadline deadline) {
  if (broken()) return;
  deadline_ = deadline;
  const std::string text(sql);
  if (PQsendQueryParams(handle_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1 ||
      PQpipelineSync(handle_) != 1) {
    gone();
    return;
  }
  // A failed flush has already given the connection up or marked it lost, so no flight is counted.
  if (flush()) ++unread_flights_;
}

}  // namespace snapveil::service
