#pragma once
// The addresses that accounts signed in from within the known-address time, as this node
// knows them before it asks the database: a sign-in from one goes ahead from its first turn
// of the database, which would otherwise wait behind every address of a flood. The node reads
// them (sign_in_addresses) when it starts and then every few seconds, and adds those of its own
// sign-ins at once. Only the order of the turns rests on this: the brakes ask the database
// again in that first turn, and a pair the node has not read yet (a sign-in on another node in
// the last seconds) goes ahead from the sign-in's second turn on. A pair is kept as a keyed
// hash (SipHash under a key of the node's), whatever the length of its name, and the node
// keeps at most kMaxPairs: at its first read the latest, later those it has room for.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "common/clock.h"
#include "store/database.h"

namespace snapveil::service {

class KnownAddresses {
 public:
  static constexpr std::size_t kMaxPairs = 100'000;

  /** Reads the pairs of the last `known_seconds` at once, and then every `interval`. */
  KnownAddresses(Database& database, Clock clock, std::int64_t known_seconds,
                 std::chrono::milliseconds interval = std::chrono::seconds(5));
  ~KnownAddresses();
  KnownAddresses(const KnownAddresses&) = delete;
  KnownAddresses& operator=(const KnownAddresses&) = delete;

  /** Whether the account of the sign-in name signed in from the client address (as the brakes
   *  count it) within the known-address time, as far as this node knows. */
  bool knows(const std::string& email, const std::string& client_address);
  /** The account of the sign-in name signed in from the address at the time (seconds). */
  void signed_in(const std::string& email, const std::string& client_address, std::int64_t at);

 private:
  void read_until_stopped();
  /** Reads the pairs signed in since the last read began, with a margin for a transaction that
   *  committed late or a node whose clock runs behind. */
  void read_recent();
  std::uint64_t pair_key(const std::string& email, const std::string& client_address) const;
  void remember(std::uint64_t pair, std::int64_t at);

  Database& database_;
  Clock clock_;
  std::int64_t known_seconds_;
  std::chrono::milliseconds interval_;
  std::array<unsigned char, 16> key_{};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  /** The latest sign-in of each pair, in seconds. */
  std::unordered_map<std::uint64_t, std::int64_t> latest_;
  /** When the last read that succeeded began, in seconds; 0 before the first. */
  std::int64_t read_since_ = 0;
  /** Whether the last read failed (the reading thread's own). */
  bool failing_ = false;
  std::thread reading_;
};

}  // namespace snapveil::service
