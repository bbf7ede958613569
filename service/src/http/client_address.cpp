#include "http/client_address.h"

#include <algorithm>
#include <optional>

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

bool is_port(std::string_view text) {
  return !text.empty() && text.size() <= 5 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

/** The address of a forwarded entry as balancers write it: bare, with a port
 *  (203.0.113.7:40001), bracketed ([2001:db8::7] or [2001:db8::7]:40001), and an IPv6
 *  address with or without a zone (fe80::1%eth0). */
std::optional<ip::address> forwarded_address(std::string_view entry) {
  if (entry.starts_with('[')) {
    const auto close = entry.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view rest = entry.substr(close + 1);
    if (!rest.empty() && !(rest.starts_with(':') && is_port(rest.substr(1)))) return std::nullopt;
    entry = entry.substr(1, close - 1);
  } else if (std::ranges::count(entry, ':') == 1) {
    const auto colon = entry.find(':');
    if (!is_port(entry.substr(colon + 1))) return std::nullopt;
    entry = entry.substr(0, colon);
  }
  entry = entry.substr(0, entry.find('%'));
  boost::system::error_code ec;
  const auto address = ip::make_address(entry, ec);
  if (ec) return std::nullopt;
  return address;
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
  // Text that is no address, even without a port, counts as the proxy's own: no client picks
  // a new brake by writing its entry another way.
  const auto address = forwarded_address(forwarded);
  return peer_key(address ? *address : peer);
}

}  // namespace snapveil::service
