#pragma once
// Open connections counted per client: one peer address, or for IPv6 its /64 network, which
// a single client commonly holds whole. One client holding connections open can then take
// only its own share of the server.

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/asio/ip/address.hpp>

namespace snapveil::service {

/** The client a peer address stands for: an IPv4 address (also one mapped into IPv6) or an IPv6 /64. */
std::string peer_key(const boost::asio::ip::address& address);

class PeerConnections {
 public:
  explicit PeerConnections(std::size_t limit) : limit_(limit) {}

  /** Takes a connection for the client; false when it holds the limit already. */
  bool take(const std::string& key);
  void give_back(const std::string& key);

 private:
  std::size_t limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> open_;
};

}  // namespace snapveil::service
