#include "http/client_address.h"

#include <algorithm>

namespace snapveil::service {
namespace {

namespace ip = boost::asio::ip;

/** An IPv4 address mapped into IPv6 as the IPv4 address it is. */
ip::address unmapped(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  return address;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

/** The last entry of the field's lines read as one comma-separated list, empty entries skipped. */
std::string_view last_entry(const HttpRequest& request, std::string_view name) {
  std::string_view last;
  const auto [begin, end] = request.equal_range(boost::beast::string_view(name.data(), name.size()));
  for (auto field = begin; field != end; ++field) {
    std::string_view line(field->value().data(), field->value().size());
    while (!line.empty()) {
      const auto comma = line.find(',');
      const std::string_view entry = trimmed(line.substr(0, comma));
      if (!entry.empty()) last = entry;
      line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
    }
  }
  return last;
}

}  // namespace

std::expected<TrustedProxies, std::string> TrustedProxies::parse(const std::vector<std::string>& addresses) {
  TrustedProxies proxies;
  for (const auto& text : addresses) {
    boost::system::error_code ec;
    const auto address = ip::make_address(text, ec);
    if (ec) return std::unexpected("The trusted proxy " + text + " is not an IP address.");
    proxies.addresses_.push_back(unmapped(address));
  }
  return proxies;
}

bool TrustedProxies::trusts(const ip::address& peer) const {
  return std::ranges::find(addresses_, unmapped(peer)) != addresses_.end();
}

std::string peer_key(const ip::address& address) {
  const ip::address plain = unmapped(address);
  if (plain.is_v4()) return plain.to_string();
  auto bytes = plain.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return ip::address_v6(bytes).to_string() + "/64";
}

std::string forwarded_client(const TrustedProxies& proxies, const HttpRequest& request, const ip::address& peer) {
  if (!proxies.trusts(peer)) return peer_key(peer);
  const std::string_view forwarded = last_entry(request, "x-forwarded-for");
  if (forwarded.empty()) return peer_key(peer);
  // Text that is no address stands for itself.
  boost::system::error_code ec;
  const auto address = ip::make_address(forwarded, ec);
  return ec ? std::string(forwarded) : peer_key(address);
}

}  // namespace snapveil::service
