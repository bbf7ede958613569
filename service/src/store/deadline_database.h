#pragma once
// The database as one request sees it: all the waits of its transactions together end by the
// request's deadline, so that each wait has what the ones before it left. Work of the request
// that is no wait (a password hashed) moves the deadline on by the time it took.

#include <algorithm>

#include "store/database.h"

namespace snapveil::service {

class DeadlineDatabase final : public Database {
 public:
  DeadlineDatabase(Database& database, Deadline deadline) : database_(database), deadline_(deadline) {}

  Done transact_by(Deadline deadline, const std::function<Done(SqlSession&)>& work, Access access) override {
    return database_.transact_by(std::min(deadline, deadline_), work, access);
  }
  Done transact(const std::function<Done(SqlSession&)>& work, Access access = Access::write) override {
    return database_.transact_by(deadline_, work, access);
  }
  // A request's waits, the answers' too, all end by its deadline.
  Done transact_briefly(std::chrono::milliseconds brief, const std::function<Done(SqlSession&)>& work) override {
    return database_.transact_by(std::min(std::chrono::steady_clock::now() + brief, deadline_), work, Access::write);
  }
  Done build_index(std::string_view name, std::string_view definition, const SchemaReport& report) override {
    return database_.build_index(name, definition, report);
  }
  Deadline deadline() const { return deadline_; }
  void postpone(std::chrono::steady_clock::duration by) { deadline_ += by; }

 private:
  Database& database_;
  Deadline deadline_;
};

}  // namespace snapveil::service
