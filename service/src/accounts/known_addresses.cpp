/*
 * Keeps, per node, the latest sign-in time of each address and sign-in-name pair, stored under a
 * keyed hash in a map that one mutex guards. A thread started in the constructor reads recent rows
 * at once and then every interval. Each successful read prunes pairs older than the known-address
 * time and merges the rest. `signed_in` merges this node's own sign-ins without waiting for a
 * read, and `knows` answers from the map alone. The destructor sets `stopping_`, wakes the thread
 * and joins it.
 */
#include "accounts/known_addresses.h"

#include <sodium.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "http/service_log.h"

namespace snapveil::service {
namespace {

// Read again at each read: sign-ins whose transaction committed up to this long after it took
// its time, or whose node's clock runs this far behind.
constexpr std::int64_t kReadOverlapSeconds = 120;

struct SignedIn {
  std::string email;
  std::string client_address;
  std::int64_t at;
};

}  // namespace

KnownAddresses::KnownAddresses(Database& database, Clock clock, std::int64_t known_seconds,
                               std::chrono::milliseconds interval)
    : database_(database), clock_(std::move(clock)), known_seconds_(known_seconds), interval_(interval) {
  // The key is made at random when the object is built, so a pair's hash holds only within this
  // process.
  static_assert(sizeof key_ == crypto_shorthash_KEYBYTES);
  crypto_shorthash_keygen(key_.data());
  // The thread starts only after the key exists, since its first read hashes rows with `pair_key`.
  reading_ = std::thread([this] { read_until_stopped(); });
}

KnownAddresses::~KnownAddresses() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  reading_.join();
}

bool KnownAddresses::knows(const std::string& email, const std::string& client_address) {
  // The hash and the clock are read before the lock is taken, which keeps the critical section
  // short.
  const std::uint64_t pair = pair_key(email, client_address);
  const std::int64_t now = seconds_of(clock_());
  std::lock_guard lock(mutex_);
  const auto found = latest_.find(pair);
  // The comparison is strict: with known_seconds 600 and now 1000, a pair last seen at 400 is no
  // longer known.
  return found != latest_.end() && found->second > now - known_seconds_;
}

void KnownAddresses::signed_in(const std::string& email, const std::string& client_address, std::int64_t at) {
  const std::uint64_t pair = pair_key(email, client_address);
  std::lock_guard lock(mutex_);
  remember(pair, at);
}

std::uint64_t KnownAddresses::pair_key(const std::string& email, const std::string& client_address) const {
  // An address never contains a blank, so the text is unambiguous.
  const std::string text = client_address + " " + email;
  std::uint64_t hash = 0;
  crypto_shorthash(reinterpret_cast<unsigned char*>(&hash), reinterpret_cast<const unsigned char*>(text.data()),
                   text.size(), key_.data());
  return hash;
}

void KnownAddresses::remember(std::uint64_t pair, std::int64_t at) {
  const auto [found, added] = latest_.try_emplace(pair, at);
  if (!added) {
    // The later time wins, so a stale row from an overlapping read never moves a pair back.
    found->second = std::max(found->second, at);
  } else if (latest_.size() > kMaxPairs) {
    // Once the map is over the cap, a new pair is dropped again, while pairs already kept still
    // have their times updated.
    latest_.erase(found);
  }
}

void KnownAddresses::read_until_stopped() {
  std::unique_lock lock(mutex_);
  // The read runs without the lock, so `knows` and `signed_in` never wait on the database. A
  // timed-out wait returns false and triggers another read, and `stopping_` ends the loop.
  do {
    lock.unlock();
    read_recent();
    lock.lock();
  } while (!wake_.wait_for(lock, interval_, [this] { return stopping_; }));
}

void KnownAddresses::read_recent() {
  const std::int64_t now = seconds_of(clock_());
  std::int64_t since = now - known_seconds_;
  {
    std::lock_guard lock(mutex_);
    // Example: now 1000, known_seconds 600, last read began at 990, so since = max(400, 870) =
    // 870.
    if (read_since_ > 0) since = std::max(since, read_since_ - kReadOverlapSeconds);
  }
  // Newest first: beyond the bound, the oldest are left out.
  auto rows = database_.transact_value<std::vector<SignedIn>>(
      [&](SqlSession& session) -> Result<std::vector<SignedIn>> {
        auto found = session.query(
            "SELECT accounts.email, sign_in_addresses.client_address, sign_in_addresses.signed_in_at "
            "FROM sign_in_addresses JOIN accounts ON accounts.id = sign_in_addresses.account_id "
            "WHERE sign_in_addresses.signed_in_at > $1 ORDER BY sign_in_addresses.signed_in_at DESC LIMIT $2",
            {since, static_cast<std::int64_t>(kMaxPairs)});
        if (!found) return std::unexpected(found.error());
        std::vector<SignedIn> read;
        for (const auto& row : *found) read.push_back({row.text(0), row.text(1), row.integer(2)});
        return read;
      },
      Access::read);
  // Said once while the reads fail, not at every one.
  if (!rows) {
    // `std::exchange` sets the flag and returns its old value, so only the first failure in a run
    // is logged. `read_since_` stays put, so the next read covers the gap.
    if (!std::exchange(failing_, true)) {
      log_line("Known addresses: a read failed and is tried again every few seconds: " + rows.error().log_text());
    }
    return;
  }
  failing_ = false;
  std::vector<std::pair<std::uint64_t, std::int64_t>> pairs;
  for (const auto& row : *rows) pairs.emplace_back(pair_key(row.email, row.client_address), row.at);
  std::lock_guard lock(mutex_);
  // Expired pairs are pruned before the merge, which frees room under the cap for newer ones.
  std::erase_if(latest_, [&](const auto& entry) { return entry.second <= now - known_seconds_; });
  for (const auto& [pair, at] : pairs) remember(pair, at);
  // This is the start of this read, not its end, so rows that commit during the read fall into the
  // next one.
  read_since_ = now;
}

}  // namespace snapveil::service
