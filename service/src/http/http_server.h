#pragma once
// The HTTP server: Boost.Beast on Asio with a fixed pool of threads. Keep-alive, bounded
// header and body sizes (413 beyond them), a short deadline for each request's head and one
// for every other read and write, and caps on open connections: in all and per client address.
// At most so many requests do database work at once, and so many hash or check a password,
// their turns shared fairly among client addresses (sign-ins from addresses their accounts
// know go ahead, shared among their accounts first); the server has a thread for each beyond
// the network's (password work in a pool of its own): however long the database keeps them,
// the health check and every request without database work answer at once. Every wait of one
// request ends by one deadline.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "http/request_router.h"
#include "service_context.h"

namespace snapveil::service {

struct ServerOptions {
  std::string listen_address = "127.0.0.1";
  std::uint16_t port = 54321;
  /** Threads that stay free for the network: reading, writing, requests without database work. */
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  /** Requests that do database work at once, each on a connection of its own; the rest wait in
   *  line. Database work waits on round trips more than it computes: twice the processors. */
  unsigned database_threads = std::min(2 * threads, 64u);
  /** Passwords hashed or checked at once (argon2id, a processor each for a while): one for each
   *  processor, and one more that a client holding none finds free. */
  unsigned password_threads = threads + 1;
  /** The longest a request waits in all: in line, for a connection, a lock, a statement. */
  std::chrono::milliseconds database_wait = DatabaseLimits{}.wait;
  std::size_t header_limit = 16 * 1024;
  std::size_t body_limit = 64 * 1024;
  /** A request's head must arrive within this time from when the server waits for it, also on a kept connection. */
  std::chrono::seconds head_timeout{5};
  /** The body must arrive within this time after the head. */
  std::chrono::seconds request_timeout{30};
  std::chrono::seconds write_timeout{30};
  std::size_t max_connections = 1024;
  /** Open connections of one peer address (an IPv6 peer by its /64 network); trusted proxies are not capped. */
  std::size_t max_connections_per_address = 64;
  /** How long a stop waits for the requests it accepted to be answered. Longer than a request's
   *  longest database work at the default limits: its turn (5 s), a sign-in's wait for the
   *  checks of its password under way (10 s), and the statements of its transactions. */
  std::chrono::seconds drain_limit{30};
};

class HttpServer {
 public:
  HttpServer(ServiceContext& context, RouterOptions router, ServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /** Binds and starts accepting on the pool; gives the bound port (useful with port 0). */
  Result<std::uint16_t> start();
  /** Stops accepting, closes the kept connections that wait for a further request, answers
   *  the requests it accepted (each connection closes after its answer), and then stops, once
   *  no connection is left or the drain limit has passed. */
  void drain();
  /** Stops accepting, ends every connection and joins the pool. */
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace snapveil::service
