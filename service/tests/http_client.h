#pragma once
// A kept-alive HTTP/1.1 connection to a test server (Boost.Beast client), from any loopback address.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#include "http/http_types.h"

namespace snapveil::service::testing {

class Client {
 public:
  /** A connection to the port on 127.0.0.1, from the loopback address `from` when one is given. */
  explicit Client(std::uint16_t port, const std::string& from = "") : stream_(io_) {
    using boost::asio::ip::tcp;
    if (!from.empty()) {
      stream_.socket().open(tcp::v4());
      stream_.socket().bind(tcp::endpoint(boost::asio::ip::make_address(from), 0));
    }
    stream_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  }

  HttpResponse send(HttpRequest request) {
    request.set(http::field::host, "127.0.0.1");
    request.prepare_payload();
    http::write(stream_, request);
    HttpResponse response;
    boost::beast::flat_buffer buffer;
    http::read(stream_, buffer, response);
    return response;
  }

 private:
  boost::asio::io_context io_;
  boost::beast::tcp_stream stream_;
};

}  // namespace snapveil::service::testing
