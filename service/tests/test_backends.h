#pragma once
// Test databases on both back ends: a SQLite file in a temporary folder, or a fresh
// database in one PostgreSQL cluster that the test process starts on first use.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/work_steps.h"
#include "service_context.h"
#include "store/database.h"

namespace snapveil::service::testing {

enum class Backend { sqlite, postgresql };

std::string backend_name(const ::testing::TestParamInfo<Backend>& info);

/** A temporary folder removed with the object. */
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/** The address of a new, empty PostgreSQL database in the shared test cluster. */
std::string fresh_postgres_database();
/** Runs a script of the test cluster's (control-postgres.sh, restart-postgres.sh) on the address
 *  of a database in it, with its step when given; whether it succeeded. */
bool run_cluster_script(const std::string& script, const std::string& address, const std::string& step = "");

/** A migrated database on the back end. */
std::unique_ptr<Database> fresh_database(Backend backend, const TempFolder& folder);

/** A clock the test moves by hand. */
struct ManualClock {
  std::shared_ptr<std::atomic<std::int64_t>> micros =
      std::make_shared<std::atomic<std::int64_t>>(1'800'000'000'000'000);
  Clock clock() const {
    return [m = micros] { return m->load(); };
  }
  void advance_seconds(std::int64_t seconds) const { *micros += seconds * 1'000'000; }
};

inline constexpr const char* kTestSecret = "test-signing-secret-0123456789abcdef0123456789";

/** The outcome of the steps, taken one after another on this thread; `pause` is given the
 *  pauses between them. */
template <typename T>
T complete(Steps<T> steps, const std::function<void(std::chrono::milliseconds)>& pause) {
  while (!steps.done()) {
    auto next = std::move(steps.following());
    pause(next.pause);
    steps = next.run();
  }
  return std::move(steps.outcome());
}

/** Runs a query in its own transaction and gives its rows; fails the test on error. */
SqlRows query_rows(Database& database, const std::string& sql, const SqlParams& params = {});

/** How many sessions of the PostgreSQL database wait for a lock. */
std::int64_t sessions_waiting_for_locks(Database& database);

}  // namespace snapveil::service::testing
