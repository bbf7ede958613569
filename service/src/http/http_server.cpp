#include "http/http_server.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#include "http/client_address.h"
#include "http/connection_admission.h"
#include "http/database_gate.h"
#include "http/open_connections.h"
#include "http/readiness_probe.h"
#include "http/service_log.h"

namespace snapveil::service {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using Tcp = net::ip::tcp;

/** Requests in database work at once. */
unsigned database_places(const ServerOptions& options) { return std::max(1u, options.database_threads); }

/** The network's threads, and one for each request in database work and for the readiness
 *  check, so that database work never leaves the network without a thread. */
unsigned thread_count(const ServerOptions& options) {
  return std::max(1u, options.threads) + database_places(options) + 1;
}

struct Shared {
  ServiceContext& context;
  RouterOptions router;
  ServerOptions options;
  ConnectionAdmission admission{options.max_connections, options.max_connections_per_address};
  DatabaseGate database_work{database_places(options), options.database_wait};
  // One readiness check at a time: those that arrive meanwhile take its answer.
  DatabaseGate readiness_work{1, options.database_wait};
  ReadinessProbe readiness{context.database};
  OpenConnections connections{};
  /** Set once the server stops: every connection closes after its answer. */
  std::atomic<bool> draining = false;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  /** `client` is the client the connection is admitted for, empty for a trusted proxy. */
  Connection(Tcp::socket socket, Shared& shared, std::string peer, std::string client)
      : stream_(std::move(socket)), shared_(shared), peer_(std::move(peer)), client_(std::move(client)) {}
  ~Connection() {
    shared_.connections.closed(key_);
    shared_.admission.give_back(client_);
  }

  void start() {
    key_ = shared_.connections.opened([weak = weak_from_this()] {
      if (auto self = weak.lock()) net::post(self->stream_.get_executor(), [self] { self->finish(); });
    });
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&Connection::read, shared_from_this()));
  }

 private:
  /** At a stop: a kept connection that waits for a further request, none of which has arrived,
   *  closes now; any other closes after its answer. */
  void finish() {
    beast::error_code ec;
    if (served_ && waiting_ && !parser_->got_some() && buffer_.size() == 0 && stream_.socket().available(ec) == 0) {
      close();
    }
  }

  void read() {
    waiting_ = true;
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(shared_.options.header_limit));
    parser_->body_limit(shared_.options.body_limit);
    stream_.expires_after(shared_.options.head_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Connection::on_head, shared_from_this()));
  }

  void on_head(beast::error_code ec, std::size_t) {
    waiting_ = false;
    if (ec || parser_->is_done()) return on_read(ec, 0);
    body_deadline_ = std::chrono::steady_clock::now() + shared_.options.request_timeout;
    read_body();
  }

  // The body must keep coming: a pause as long as the head's deadline ends it as a stalled
  // head ends, and the whole of it has the body's deadline.
  void read_body() {
    const auto left = body_deadline_ - std::chrono::steady_clock::now();
    stream_.expires_after(std::min<std::chrono::steady_clock::duration>(shared_.options.head_timeout, left));
    http::async_read_some(stream_, buffer_, *parser_,
                          beast::bind_front_handler(&Connection::on_body, shared_from_this()));
  }

  void on_body(beast::error_code ec, std::size_t) {
    if (ec || parser_->is_done()) return on_read(ec, 0);
    read_body();
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof) {
      return close();
    }
    if (ec == http::error::body_limit || ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      return send(refusal_response(shared_.router, parser_->get(), 413, "The request is too large."));
    }
    if (ec) return send(refusal_response(shared_.router, parser_->get(), 400, "The request is malformed."));
    switch (work_of(parser_->get())) {
      case RequestWork::at_once:
        return send(guarded([&] { return route_request(shared_.context, shared_.router, parser_->get(), peer_); }));
      case RequestWork::database:
        return shared_.database_work.run(stream_.get_executor(), [self = shared_from_this()](bool late) {
          self->send(self->guarded([&] {
            return late ? busy_response(self->shared_.router, self->parser_->get())
                        : route_request(self->shared_.context, self->shared_.router, self->parser_->get(), self->peer_);
          }));
        });
      case RequestWork::readiness:
        return shared_.readiness_work.run(stream_.get_executor(), [self = shared_from_this()](bool) {
          self->send(self->guarded([&] {
            return readiness_response(self->shared_.router, self->parser_->get(), self->shared_.readiness.check());
          }));
        });
    }
  }

  /** The reply of work that may throw: a fault in one request must not end the process for everyone. */
  template <typename Work>
  HttpResponse guarded(Work&& work) {
    try {
      return work();
    } catch (const std::exception& error) {
      log_line(std::string("internal failure: ") + error.what());
      return refusal_response(shared_.router, parser_->get(), 500, "Internal server error.");
    }
  }

  void send(HttpResponse response) {
    response_ = std::move(response);
    if (shared_.draining) response_.keep_alive(false);
    stream_.expires_after(shared_.options.write_timeout);
    http::async_write(stream_, response_, beast::bind_front_handler(&Connection::on_write, shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    if (ec || !response_.keep_alive() || shared_.draining) return close();
    served_ = true;
    read();
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(Tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  Shared& shared_;
  std::string peer_;
  std::string client_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::chrono::steady_clock::time_point body_deadline_;
  HttpResponse response_;
  std::uint64_t key_ = 0;
  /** Whether it answered a request before, and whether it waits for a request's head now. */
  bool served_ = false;
  bool waiting_ = false;
};

}  // namespace

struct HttpServer::State {
  Shared shared;
  net::io_context io;
  // The acceptor's work runs on a strand of its own, so that a stop comes between two accepts.
  net::strand<net::io_context::executor_type> accepting{io.get_executor()};
  Tcp::acceptor acceptor{accepting};
  net::steady_timer accept_pause{accepting};
  std::vector<std::thread> threads;

  State(ServiceContext& context, RouterOptions router, ServerOptions options)
      : shared{context, std::move(router), std::move(options)}, io(static_cast<int>(thread_count(shared.options))) {}

  void accept() {
    acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, Tcp::socket socket) {
      if (ec == net::error::operation_aborted || shared.draining) {
        if (!ec) admit(std::move(socket));
        return;
      }
      if (ec) {
        // Out of descriptors, for example: the waiting connection stays queued, so wait a
        // moment rather than spin on it.
        accept_pause.expires_after(std::chrono::milliseconds(50));
        accept_pause.async_wait([this](beast::error_code waited) {
          if (waited != net::error::operation_aborted) accept();
        });
        return;
      }
      admit(std::move(socket));
      accept();
    });
  }

  /** Closes the acceptor, on its strand. The connections that the system completed already are
   *  taken first: their clients may have sent their requests. */
  void stop_accepting() {
    beast::error_code ec;
    accept_pause.cancel();
    acceptor.cancel(ec);
    acceptor.non_blocking(true, ec);
    while (!ec) {
      Tcp::socket socket(net::make_strand(io));
      acceptor.accept(socket, ec);
      if (!ec) admit(std::move(socket));
    }
    acceptor.close(ec);
  }

  /** Serves the connection, or closes it at once when its client or the server is full. */
  void admit(Tcp::socket socket) {
    beast::error_code ec;
    const auto endpoint = socket.remote_endpoint(ec);
    if (ec) return;
    // A trusted load balancer carries many clients: only the cap on all connections holds it.
    std::string client = shared.router.trusted_proxies.trusts(endpoint.address()) ? "" : peer_key(endpoint.address());
    if (!shared.admission.take(client)) {
      socket.close(ec);
      return;
    }
    std::make_shared<Connection>(std::move(socket), shared, endpoint.address().to_string(), std::move(client))->start();
  }
};

HttpServer::HttpServer(ServiceContext& context, RouterOptions router, ServerOptions options)
    : state_(std::make_unique<State>(context, std::move(router), std::move(options))) {}

HttpServer::~HttpServer() { stop(); }

Result<std::uint16_t> HttpServer::start() {
  const auto& options = state_->shared.options;
  beast::error_code ec;
  const auto address = net::ip::make_address(options.listen_address, ec);
  if (ec) return std::unexpected(refusal(400, "The listen address " + options.listen_address + " is not valid."));
  const Tcp::endpoint endpoint(address, options.port);
  auto& acceptor = state_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    return std::unexpected(internal_failure("Could not listen on " + options.listen_address + ":" +
                                            std::to_string(options.port) + ": " + ec.message() + "."));
  }
  state_->accept();
  for (unsigned i = 0; i < thread_count(options); ++i) {
    state_->threads.emplace_back([this] { state_->io.run(); });
  }
  return acceptor.local_endpoint().port();
}

void HttpServer::drain() {
  if (!state_ || state_->threads.empty()) return;
  auto& shared = state_->shared;
  const auto deadline = std::chrono::steady_clock::now() + shared.options.drain_limit;
  shared.draining = true;
  std::promise<void> stopped;
  net::post(state_->accepting, [&] {
    state_->stop_accepting();
    stopped.set_value();
  });
  stopped.get_future().wait();
  log_line("Stopping: no new connections; the requests accepted are answered, for at most " +
           std::to_string(shared.options.drain_limit.count()) + " seconds.");
  shared.connections.finish_all();
  if (!shared.connections.wait_closed(deadline)) {
    log_line("The drain limit has passed: " + std::to_string(shared.connections.count()) +
             " connections are closed without their answers.");
  }
  stop();
}

void HttpServer::stop() {
  if (!state_ || state_->threads.empty()) return;
  state_->io.stop();
  for (auto& thread : state_->threads) thread.join();
  state_->threads.clear();
  state_->shared.database_work.clear();
  state_->shared.readiness_work.clear();
}

}  // namespace snapveil::service
