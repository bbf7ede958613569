#pragma once
// A kept-alive HTTP/1.1 connection to a test server (Boost.Beast client).

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#include "http/http_types.h"

namespace snapveil::service::testing {

class Client {
 public:
  explicit Client(std::uint16_t port) : stream_(io_) {
    stream_.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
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
