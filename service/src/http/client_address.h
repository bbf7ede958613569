#pragma once
// The client a request stands for: its peer, or, when the peer is a trusted load balancer,
// the address that balancer added to X-Forwarded-For. A client is counted by its address,
// an IPv6 client by its /64 network.

#include <expected>
#include <string>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "http/http_types.h"

namespace snapveil::service {

/** The load balancers whose X-Forwarded-For names the client, matched to a peer by address: an
 *  IPv4 balancer also when a dual-stack socket sees it as an IPv4-mapped IPv6 address. */
class TrustedProxies {
 public:
  TrustedProxies() = default;
  /** The addresses as given at start; an error naming the first that is no IP address. */
  static std::expected<TrustedProxies, std::string> parse(const std::vector<std::string>& addresses);

  bool trusts(const boost::asio::ip::address& peer) const;

 private:
  std::vector<boost::asio::ip::address> addresses_;
};

/** The client a peer address stands for: an IPv4 address (also one mapped into IPv6) or an IPv6 /64. */
std::string peer_key(const boost::asio::ip::address& address);

/** The client of the request from the peer: the peer itself, or the last entry of the
 *  X-Forwarded-For lines (joined as one list) when the peer is a trusted proxy. */
std::string forwarded_client(const TrustedProxies& proxies, const HttpRequest& request,
                             const boost::asio::ip::address& peer);

}  // namespace snapveil::service
