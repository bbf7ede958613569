#pragma once
// A kept-alive HTTP/1.1 connection to a test server (Boost.Beast client), from any loopback address.

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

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

  /** Sends the request without waiting for its answer. */
  void write(HttpRequest request) {
    request.set(http::field::host, "127.0.0.1");
    request.prepare_payload();
    http::write(stream_, request);
  }

  HttpResponse send(HttpRequest request) {
    write(std::move(request));
    HttpResponse response;
    boost::beast::flat_buffer buffer;
    http::read(stream_, buffer, response);
    return response;
  }

  /** Whether the server closes the connection, sending nothing, within the guard. */
  bool closed_by_server(std::chrono::milliseconds guard) {
    pollfd watched{stream_.socket().native_handle(), POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(guard.count())) <= 0) return false;
    char byte = 0;
    return ::recv(watched.fd, &byte, 1, 0) <= 0;
  }

 private:
  boost::asio::io_context io_;
  boost::beast::tcp_stream stream_;
};

}  // namespace snapveil::service::testing
