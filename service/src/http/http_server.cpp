#include "http/http_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#include "http/client_address.h"
#include "http/connection_admission.h"
#include "http/open_connections.h"
#include "http/readiness_probe.h"
#include "http/request_log.h"
#include "http/service_log.h"
#include "http/turn_gate.h"
#include "store/deadline_database.h"

namespace snapveil::service {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
using Tcp = net::ip::tcp;

/** The status a request's log line gives when its client went before its turn: nginx's "client
 *  closed request", which no answer carries. */
constexpr unsigned kClientGone = 499;

/** Requests in database work at once. */
unsigned database_places(const ServerOptions& options) { return std::max(1u, options.database_threads); }

/** Passwords hashed or checked at once. */
unsigned password_places(const ServerOptions& options) { return std::max(1u, options.password_threads); }

/** The network's threads, and one for each request in database work and for the readiness
 *  check, so that database work never leaves the network without a thread. Password work has
 *  threads of its own. */
unsigned thread_count(const ServerOptions& options) {
  return std::max(1u, options.threads) + database_places(options) + 1;
}

struct Shared {
  ServiceContext& context;
  RouterOptions router;
  ServerOptions options;
  ConnectionAdmission admission{options.max_connections, options.max_connections_per_address};
  // A client may have as many requests waiting in each line as it may hold connections.
  TurnGate database_turns{database_places(options), options.max_connections_per_address};
  TurnGate password_turns{password_places(options), options.max_connections_per_address};
  // Apart from the network's, whose handlers wake fewer threads the fewer there are.
  net::thread_pool password_work{password_places(options)};
  // One readiness check at a time: those that arrive meanwhile take its answer.
  TurnGate readiness_turns{1, options.max_connections_per_address};
  ReadinessProbe readiness{context.database};
  OpenConnections connections{};
  /** The node as its log lines name it: its host and port, set once it listens. */
  std::string node{};
  /** Set once the server stops: every connection closes after its answer. */
  std::atomic<bool> draining = false;
};

/** The service as one request sees it: its database waits end by the request's deadline. */
struct RequestScope {
  RequestScope(const ServiceContext& service, Deadline deadline)
      : database(service.database, deadline), context{database,
                                                      service.settings,
                                                      service.clock,
                                                      service.check_leases,
                                                      service.shared_checks,
                                                      service.known_addresses} {}

  DeadlineDatabase database;
  ServiceContext context;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  /** `client` is the client the connection is admitted for, empty for a trusted proxy. */
  Connection(Tcp::socket socket, Shared& shared, net::ip::address peer, std::string client)
      : stream_(std::move(socket)),
        timer_(stream_.get_executor()),
        shared_(shared),
        peer_(std::move(peer)),
        client_(std::move(client)) {}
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
    requester_.clear();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(shared_.options.header_limit));
    parser_->body_limit(shared_.options.body_limit);
    stream_.expires_after(shared_.options.head_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&Connection::on_head, shared_from_this()));
  }

  void on_head(beast::error_code ec, std::size_t) {
    waiting_ = false;
    arrived_ = std::chrono::steady_clock::now();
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
    const HttpRequest& request = parser_->get();
    // Every wait of the request, in line and on the database, ends by one deadline.
    requester_ = forwarded_client(shared_.router.trusted_proxies, request, peer_);
    scope_.emplace(shared_.context, std::chrono::steady_clock::now() + shared_.options.database_wait);
    switch (work_of(request)) {
      case RequestWork::at_once:
        return advance(guarded([&] { return route_request(scope_->context, shared_.router, request, requester_); }));
      case RequestWork::database:
        return take_turn(shared_.database_turns, [this, &request] {
          return route_request(scope_->context, shared_.router, request, requester_);
        });
      case RequestWork::readiness:
        return take_turn(shared_.readiness_turns, [this, &request]() -> ResponseSteps {
          return readiness_response(shared_.router, request, shared_.readiness.check(deadline()));
        });
    }
  }

  using ResponseSteps = Steps<HttpResponse>;

  /** Runs the step in a turn of the gate: at once when the client may take one, else once its
   *  turn comes; a request still in line at its deadline is answered 503 there. */
  void take_turn(TurnGate& gate, ResponseSteps::Step step, TurnRank rank = TurnRank::fair()) {
    auto turn = [self = shared_from_this(), &gate, step, rank] { self->in_turn(gate, step, rank); };
    const auto admission = gate.enter(requester_, rank, stream_.get_executor(), std::move(turn));
    switch (admission.entry) {
      case TurnGate::Entry::now:
        return in_turn(gate, step, rank);
      case TurnGate::Entry::refused:
        return send(crowded_response(shared_.router, parser_->get()));
      case TurnGate::Entry::waiting:
        in_line_ = true;
        timer_.expires_at(deadline());
        timer_.async_wait([self = shared_from_this(), &gate, rank = std::move(rank),
                           ticket = admission.ticket](beast::error_code ec) {
          if (!ec && gate.withdraw(self->requester_, rank, ticket)) self->send(self->late_response());
        });
        return;
    }
  }

  void in_turn(TurnGate& gate, const ResponseSteps::Step& step, const TurnRank& rank) {
    if (std::exchange(in_line_, false)) timer_.cancel();
    // Nobody would hear its answer: a refresh the page gave up on must not rotate the token.
    if (client_gone()) {
      gate.leave(requester_, rank);
      return drop();
    }
    if (std::chrono::steady_clock::now() >= deadline()) {
      gate.leave(requester_, rank);
      return send(late_response());
    }
    if (&gate != &shared_.password_turns) {
      ResponseSteps steps = guarded(step);
      gate.leave(requester_, rank);
      return advance(std::move(steps));
    }
    // On a thread of the password work; the request goes on on its strand. Nothing else of the
    // connection runs meanwhile. The work takes a processor, not a wait: its time, long on a
    // busy machine, is not taken from what the request's waits have left. The network's
    // threads wait for its answer: while a stop drains, nothing else may be left for them.
    net::post(shared_.password_work,
              [self = shared_from_this(), &gate, step, rank, network = net::make_work_guard(stream_.get_executor())] {
                const auto began = std::chrono::steady_clock::now();
                ResponseSteps steps = self->guarded(step);
                gate.leave(self->requester_, rank);
                const auto took = std::chrono::steady_clock::now() - began;
                net::post(self->stream_.get_executor(), [self, took, steps = std::move(steps)]() mutable {
                  self->scope_->database.postpone(took);
                  self->advance(std::move(steps));
                });
              });
  }

  /** Sends the reply, or takes the next step where it runs, after its pause: a pause holds no
   *  turn and no thread, and ends the request with 503 when it would outlast its deadline. */
  void advance(ResponseSteps steps) {
    if (steps.done()) return send(std::move(steps.outcome()));
    auto& next = steps.following();
    scope_->database.postpone(next.shared_work);
    TurnGate& gate = next.place == StepPlace::database ? shared_.database_turns : shared_.password_turns;
    if (next.pause <= std::chrono::milliseconds::zero()) return take_turn(gate, std::move(next.run), next.rank);
    timer_.expires_at(std::min(std::chrono::steady_clock::now() + next.pause, deadline()));
    timer_.async_wait(
        [self = shared_from_this(), &gate, run = std::move(next.run), rank = next.rank](beast::error_code ec) {
          if (ec) return;
          if (std::chrono::steady_clock::now() >= self->deadline()) return self->send(self->late_response());
          self->take_turn(gate, run, rank);
        });
  }

  /** Whether the client has closed the connection, or it broke, while the request waited: its
   *  end of the stream has arrived. Clients send no end before they have read the answer (an
   *  HTTP client that half-closes after its request would lose it); bytes of a further request
   *  mean a client still there. */
  bool client_gone() {
    char next = 0;
    const ssize_t peeked = ::recv(stream_.socket().native_handle(), &next, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }

  /** Ends a request whose client has gone without doing its work; its log line says so. */
  void drop() {
    response_ = HttpResponse(static_cast<http::status>(kClientGone), parser_->get().version());
    log_answer();
    close();
  }

  /** The request's deadline: one for its waits in line and on the database. */
  Deadline deadline() const { return scope_->database.deadline(); }

  HttpResponse late_response() { return busy_response(shared_.router, parser_->get()); }

  /** The reply of work that may throw: a fault in one request must not end the process for everyone. */
  template <typename Work>
  ResponseSteps guarded(Work&& work) {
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
    log_answer();
    stream_.expires_after(shared_.options.write_timeout);
    http::async_write(stream_, response_, beast::bind_front_handler(&Connection::on_write, shared_from_this()));
  }

  /** The request's log line; a request refused before it was read whole counts as its peer's. */
  void log_answer() {
    const HttpRequest& request = parser_->get();
    const auto text = [](beast::string_view view) { return std::string_view(view.data(), view.size()); };
    const std::string client = requester_.empty() ? peer_key(peer_) : requester_;
    const AnsweredRequest answered{shared_.node,
                                   client,
                                   text(request.method_string()),
                                   text(request.target()),
                                   response_.result_int(),
                                   std::chrono::steady_clock::now() - arrived_,
                                   text(response_["x-correlation-id"])};
    log_line(request_log_line(shared_.context.clock(), answered));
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
  /** Ends a wait in line at the request's deadline, or a pause between two steps. */
  net::steady_timer timer_;
  Shared& shared_;
  net::ip::address peer_;
  std::string client_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  /** When the request's head arrived. */
  std::chrono::steady_clock::time_point arrived_;
  std::chrono::steady_clock::time_point body_deadline_;
  /** The request's client as its turns are shared (the one a trusted proxy names), and its
   *  view of the service, which holds its deadline. */
  std::string requester_;
  /** Whether the timer waits for the deadline of a wait in line. */
  bool in_line_ = false;
  std::optional<RequestScope> scope_;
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
    std::make_shared<Connection>(std::move(socket), shared, endpoint.address(), std::move(client))->start();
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
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  state_->shared.node = std::string(host) + ":" + std::to_string(acceptor.local_endpoint().port());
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
  state_->shared.password_work.stop();
  state_->shared.password_work.join();
  state_->shared.database_turns.clear();
  state_->shared.password_turns.clear();
  state_->shared.readiness_turns.clear();
}

}  // namespace snapveil::service
