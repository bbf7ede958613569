#pragma once
// Admission of connections: a cap on all of them, and for each client (one peer address, or
// for IPv6 its /64 network, which a single client commonly holds whole) a share that shrinks
// as the server fills. A client may open another connection only while more slots are free
// than its connections times the number of full shares the server holds (all slots divided
// by one client's cap), so that on an empty server the cap holds, and a client at a new
// address finds a slot while dozens of others each hold all they may.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace snapveil::service {

class ConnectionAdmission {
 public:
  ConnectionAdmission(std::size_t total, std::size_t per_client);

  /** Takes a slot for the client, or for a trusted proxy (empty: held only by the cap on
   *  all); false when the server or the client's share is full. */
  bool take(const std::string& client);
  void give_back(const std::string& client);

 private:
  std::size_t total_;
  std::size_t per_client_;
  std::size_t shares_;
  std::mutex mutex_;
  std::size_t open_ = 0;
  std::unordered_map<std::string, std::size_t> held_;
};

}  // namespace snapveil::service
