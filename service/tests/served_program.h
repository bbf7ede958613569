#pragma once
// The program serving a fresh data folder over loopback, on SQLite or on a fresh database of
// the PostgreSQL test cluster, and what tests send it: API requests from any loopback source
// address (127.0.x.y), several at the same moment.

#include <algorithm>
#include <chrono>
#include <latch>
#include <optional>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "accounts/account_admin.h"
#include "child_process.h"
#include "http_client.h"
#include "store/postgres/postgres_database.h"
#include "store/sqlite/sqlite_database.h"
#include "test_backends.h"

namespace snapveil::service::testing {

/** A POST of the client library: the anonymous key, and the bearer token when given. */
inline HttpRequest client_request(const std::string& key, const std::string& target, const nlohmann::json& body,
                                  const std::string& bearer = "") {
  HttpRequest request(http::verb::post, target, 11);
  request.set("apikey", key);
  request.set(http::field::authorization, "Bearer " + (bearer.empty() ? key : bearer));
  request.set(http::field::content_type, "application/json");
  request.body() = body.dump();
  return request;
}

/** The port of a `serve` process once it says that it listens; 0 when it ended without saying
 *  so. What it says before (where its secret comes from, what it adds to the database, when
 *  its standard error is read too) is passed over. */
inline std::uint16_t listening_port(ChildProcess& node) {
  const std::regex listening(R"(Listening on http://\S+:(\d+))");
  std::string said;
  for (std::string line = node.line(); !line.empty(); line = node.line()) {
    std::smatch match;
    if (std::regex_match(line, match, listening)) return static_cast<std::uint16_t>(std::stoi(match[1].str()));
    said += line + "\n";
  }
  ADD_FAILURE() << "the node did not say that it listens: " << said;
  return 0;
}

/** A node started with `serve` on a free port and the options, by this build's program or
 *  another (a node of an earlier release); its port once it listens, 0 when it did not start. */
struct Node {
  explicit Node(std::vector<std::string> options, const std::string& program = SERVICE_EXECUTABLE)
      : process(with_serve(std::move(options)), false, program), port(listening_port(process)) {}

  static std::vector<std::string> with_serve(std::vector<std::string> options) {
    options.insert(options.begin(), {"serve", "--port", "0"});
    return options;
  }

  ChildProcess process;
  std::uint16_t port;
};

class ServedProgram {
 public:
  /** `init` on the back end, then `serve` with the options. */
  ServedProgram(Backend backend, const std::vector<std::string>& options) {
    std::vector<std::string> init = {"init", "--data-dir", dir().string()};
    if (backend == Backend::postgresql) {
      database_ = fresh_postgres_database();
      init.insert(init.end(), {"--database", database_});
    }
    const auto [code, out] = run_service(init);
    EXPECT_EQ(code, 0) << out;
    std::smatch match;
    if (std::regex_search(out, match, std::regex("One-time temporary password: (\\S+)"))) admin_password = match[1];
    anon_key = run_service({"anon-key", "--data-dir", dir().string()}).second;
    while (!anon_key.empty() && anon_key.back() == '\n') anon_key.pop_back();
    // The test's own session, as an operator's would be: a transaction it holds open on purpose
    // stays open as long as the test needs it.
    const DatabaseLimits patient{std::chrono::seconds(60)};
    auto opened = database_.empty() ? open_sqlite_database(dir() / "accounts.sqlite3", false, patient)
                                    : open_postgres_database(database_, patient);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
    if (opened) store_ = std::move(*opened);
    serve(options);
  }

  /** Starts `serve` again on the same data; ends a running one first with SIGKILL. Unless the
   *  options give a limit of their own, the requests' waits have the longest limit there is, which
   *  a loaded machine does not reach: only a test of a limit gives one. */
  void serve(const std::vector<std::string>& options) {
    process_.reset();
    std::vector<std::string> args = {"serve", "--data-dir", dir().string(), "--port", "0", "--threads", "4"};
    if (std::ranges::find(options, "--database-timeout-seconds") == options.end()) {
      args.insert(args.end(), {"--database-timeout-seconds", "60"});
    }
    args.insert(args.end(), options.begin(), options.end());
    process_.emplace(args);
    port = listening_port(*process_);
  }

  void kill() { process_.reset(); }
  void signal(int number) { process_->signal(number); }
  void freeze() { process_->freeze(); }
  /** Waits for the end of `serve`; its exit code, or 128 + signal. */
  int wait() { return process_->wait(); }

  std::filesystem::path dir() const { return folder_.path() / "service"; }
  /** The PostgreSQL database's address; empty on SQLite. */
  const std::string& database_address() const { return database_; }

  /** The database the program serves, opened beside it. */
  Database& database() const { return *store_; }

  /** A new account, made in the database beside the program; gives its temporary password. By
   *  default with the cheapest password hash, whose checks cost the program next to nothing. */
  std::string add_account(const std::string& name, const std::string& role = "user",
                          PasswordCost cost = PasswordCost::minimum()) {
    // Hashed before the transaction, so that accounts made side by side hash side by side.
    const auto temporary = new_temporary_password(cost);
    auto created = store_->transact_value<CreatedAccount>(
        [&](SqlSession& s) { return create_account(s, name, role, *temporary, system_clock()()); });
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().message);
    return created ? created->temporary_password : "";
  }

  HttpRequest api_request(const std::string& target, const nlohmann::json& body, const std::string& bearer = "") const {
    return client_request(anon_key, target, body, bearer);
  }

  /** The request sent on a new connection from the address; status 0 when the server closed it unanswered. */
  HttpResponse send_from(const std::string& from, const HttpRequest& request) const {
    try {
      return Client(port, from).send(request);
    } catch (const std::exception&) {
      return HttpResponse();
    }
  }

  HttpResponse sign_in(const std::string& from, const std::string& name, const std::string& password) const {
    return send_from(from,
                     api_request("/auth/v1/token?grant_type=password", {{"email", name}, {"password", password}}));
  }

  /** The first administrator's sign-in reply. */
  nlohmann::json admin_session() const {
    auto reply = sign_in("127.0.0.1", "admin", admin_password);
    EXPECT_EQ(reply.result_int(), 200u) << reply.body();
    return nlohmann::json::parse(reply.body(), nullptr, false);
  }

  std::string admin_password;
  std::string anon_key;
  std::uint16_t port = 0;

 private:
  TempFolder folder_;
  std::string database_;
  std::unique_ptr<Database> store_;
  std::optional<ChildProcess> process_;
};

/** Whether the condition came true within a generous guard (60 s); asked again every 20 ms. */
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

/** Whether the count reaches zero, looked at each second: false once a minute passes without
 *  it falling. */
template <typename Count>
bool while_shrinking(Count count) {
  auto fell = std::chrono::steady_clock::now();
  for (std::int64_t left = count(); left > 0;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (const std::int64_t now_left = count(); now_left < left) {
      left = now_left;
      fell = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - fell > std::chrono::minutes(1)) {
      return false;
    }
  }
  return true;
}

/** Runs `count` calls of the work on threads of their own, released at the same moment; their results in order. */
template <typename Work>
auto all_at_once(std::size_t count, Work work) {
  std::vector<decltype(work(std::size_t{0}))> results(count);
  std::latch start(static_cast<std::ptrdiff_t>(count));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      results[i] = work(i);
    });
  }
  for (auto& thread : threads) thread.join();
  return results;
}

}  // namespace snapveil::service::testing
