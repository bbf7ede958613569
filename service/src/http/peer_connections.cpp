/*
 * Counts open connections per client key under one mutex, refusing any beyond the limit and
 * dropping a key once its count falls back to zero.
 */
#include "http/peer_connections.h"

#include <algorithm>

namespace snapveil::service {

std::string peer_key(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().to_string();
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
  auto bytes = v6.to_bytes();
  // Zeroing the last 8 of the 16 bytes keeps only the /64 prefix, so every address of one network
  // gets the same key.
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

bool PeerConnections::take(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto& open = open_[key];
  if (open >= limit_) {
    // operator[] has just inserted a zero count; erasing it means a zero limit leaves no empty
    // keys behind.
    if (open == 0) open_.erase(key);
    return false;
  }
  ++open;
  return true;
}

void PeerConnections::give_back(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto found = open_.find(key);
  if (found == open_.end()) return;
  if (--found->second == 0) open_.erase(found);
}

}  // namespace snapveil::service
