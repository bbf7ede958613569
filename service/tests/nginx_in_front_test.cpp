// The README's nginx example as an operator copies it, in front of two real nodes of one
// database: only the node addresses and the listen line are filled in. Clients connect to it
// from loopback addresses of their own, so nginx and the nodes see each as its own client.

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>

#include "node_answers.h"
#include "served_program.h"

namespace snapveil::service::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kNginx = "/usr/sbin/nginx";

/** The README's one nginx example, as it stands between its fences. */
std::string readme_example() {
  std::ifstream readme(SERVICE_TESTS_DIR "/../README.md");
  std::stringstream text;
  text << readme.rdbuf();
  const std::string all = text.str();
  const std::string fence = "```nginx\n";
  const auto begin = all.find(fence);
  EXPECT_NE(begin, std::string::npos) << "the README has an nginx example";
  EXPECT_EQ(all.find(fence, begin + 1), std::string::npos) << "the README has one nginx example";
  if (begin == std::string::npos) return {};
  const auto body = begin + fence.size();
  return all.substr(body, all.find("```", body) - body);
}

/** The text with `from` replaced by `to`, which must occur exactly once. */
std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

/** The number of the setting as the example writes it (`name 10s;`, `name=2 `), without its unit. */
int setting(const std::string& example, const std::string& name) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(example, match, std::regex(name + "[ =](\\d+)s?[; ]"))) << name;
  return match.size() > 1 ? std::stoi(match[1].str()) : 0;
}

std::uint16_t free_port() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

/** nginx on a free loopback port with the example in its http block and a folder of its own. */
class Nginx {
 public:
  Nginx(const std::string& example, const TempFolder& folder) : port(free_port()) {
    const auto prefix = folder.path() / "nginx";
    std::filesystem::create_directories(prefix);
    const std::string served = replaced_once(example, "# listen, server_name and TLS as the site has them",
                                             "listen 127.0.0.1:" + std::to_string(port) + ";");
    std::ofstream(prefix / "nginx.conf") << "daemon off;\nworker_processes 1;\npid " << (prefix / "nginx.pid").string()
                                         << ";\nevents { worker_connections 1024; }\nhttp {\naccess_log off;\n"
                                         << "client_body_temp_path " << (prefix / "body").string() << ";\n"
                                         << "proxy_temp_path " << (prefix / "proxy").string() << ";\n"
                                         << served << "}\n";
    const std::string log = (prefix / "error.log").string();
    process_.emplace(std::vector<std::string>{"-p", prefix.string(), "-c", (prefix / "nginx.conf").string(), "-e", log},
                     false, kNginx);
    const bool listening = eventually([&] {
      try {
        Client probe(port);
        return true;
      } catch (const std::exception&) {
        return false;
      }
    });
    EXPECT_TRUE(listening) << "nginx did not start:\n" << std::ifstream(log).rdbuf();
  }
  ~Nginx() {
    process_->signal(SIGTERM);
    process_->wait();
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  std::uint16_t port;

 private:
  std::optional<ChildProcess> process_;
};

struct Timed {
  HttpResponse response;
  Clock::duration took;
};

/** Two nodes of one database, each trusting the address nginx connects from, behind the example. */
class NginxInFront : public ::testing::Test {
 protected:
  void SetUp() override {
    first.emplace(Backend::sqlite, std::vector<std::string>{"--trusted-proxy", "127.0.0.1"});
    ASSERT_NE(first->port, 0);
    second.emplace(std::vector<std::string>{"--data-dir", first->dir().string(), "--trusted-proxy", "127.0.0.1",
                                            "--database-timeout-seconds", "60"});
    ASSERT_NE(second->port, 0);
    example = readme_example();
    std::string filled =
        replaced_once(example, "accounts-1.internal:54321", "127.0.0.1:" + std::to_string(first->port));
    filled = replaced_once(filled, "accounts-2.internal:54321", "127.0.0.1:" + std::to_string(second->port));
    nginx.emplace(filled, folder);
    password = first->add_account("owner");
  }

  /** The request sent through nginx on a connection of its own from the loopback address, and how long it took. */
  Timed through_nginx(const std::string& from, const HttpRequest& request) const {
    const auto start = Clock::now();
    try {
      HttpResponse response = Client(nginx->port, from).send(request);
      return {response, Clock::now() - start};
    } catch (const std::exception&) {
      return {HttpResponse(), Clock::now() - start};
    }
  }

  HttpRequest sign_in(const std::string& password_given) const {
    return first->api_request("/auth/v1/token?grant_type=password", {{"email", "owner"}, {"password", password_given}});
  }

  static std::string text_of(Clock::duration took) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms";
  }

  TempFolder folder;
  std::optional<ServedProgram> first;
  std::optional<Node> second;
  std::string example;
  std::optional<Nginx> nginx;
  std::string password;
};

/** Whether nginx answered itself: the nodes' replies carry a correlation id. */
bool from_nginx(const HttpResponse& response) { return response.find("x-correlation-id") == response.end(); }

TEST_F(NginxInFront, EachClientMeetsItsOwnBrakesAndRateLimit) {
  const std::string home = "127.0.50.1";
  ASSERT_EQ(through_nginx(home, sign_in(password)).response.result_int(), 200u);
  const auto known = query_rows(first->database(), "SELECT client_address FROM sign_in_addresses");
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known[0].text(0), home) << "the address the owner signed in from, as the node counts it";
  // Another client guesses until the node's brake refuses it: a wait after three failures.
  const std::string guesser = "127.0.51.1";
  unsigned status = 0;
  for (int i = 0; i < 12 && status != 429; ++i) {
    const HttpResponse guessed = through_nginx(guesser, sign_in("a wrong guess")).response;
    status = guessed.result_int();
    EXPECT_TRUE(status == 400 || (status == 429 && !from_nginx(guessed))) << status << " " << guessed.body();
  }
  EXPECT_EQ(status, 429u);
  EXPECT_EQ(through_nginx(home, sign_in(password)).response.result_int(), 200u) << "the owner at its own address";

  // One client sending more token requests at once than nginx's burst allows.
  const auto sent =
      all_at_once(20, [&](std::size_t) { return through_nginx("127.0.52.1", sign_in("a guess")).response; });
  const auto limited =
      std::ranges::count_if(sent, [](const HttpResponse& r) { return r.result_int() == 429 && from_nginx(r); });
  EXPECT_GE(limited, 1) << "nginx's rate limit refused some";
  for (const auto& response : sent) {
    EXPECT_TRUE(from_nginx(response) || response.result_int() == 400u || response.result_int() == 429u)
        << response.result_int() << " " << response.body();
  }
  EXPECT_EQ(through_nginx(home, sign_in(password)).response.result_int(), 200u) << "another client is not limited";
}

// The second node frozen: the requests nginx gives it end after proxy_read_timeout (a POST in
// 504, not sent again; a GET goes on to the first node) and two of them take it out.
TEST_F(NginxInFront, AFrozenNodesRequestsEndAfterTheReadTimeoutAndTheOtherNodeServes) {
  const std::chrono::seconds read_timeout(setting(example, "proxy_read_timeout"));
  const std::chrono::seconds fail_timeout(setting(example, "fail_timeout"));
  ASSERT_EQ(setting(example, "max_fails"), 2) << "the steps below take the node out with its second failure";
  const std::string from = "127.0.53.1";
  const auto token = nlohmann::json::parse(through_nginx(from, sign_in(password)).response.body(), nullptr, false)
                         .value("access_token", "");
  ASSERT_FALSE(token.empty());
  HttpRequest user(http::verb::get, "/auth/v1/user", 11);
  user.set("apikey", first->anon_key);
  user.set(http::field::authorization, "Bearer " + token);
  second->process.freeze();

  const auto met_the_frozen_node = [&](const Timed& timed) {
    if (timed.took < read_timeout / 2) return false;
    EXPECT_GE(timed.took, read_timeout - 1s) << text_of(timed.took);
    EXPECT_LT(timed.took, read_timeout + read_timeout / 2) << text_of(timed.took);
    return true;
  };
  // Round robin over two nodes gives each one of any two requests in a row.
  bool met = false;
  for (int i = 0; i < 2 && !met; ++i) {
    const Timed signed_in = through_nginx(from, sign_in(password));
    met = met_the_frozen_node(signed_in);
    EXPECT_EQ(signed_in.response.result_int(), met ? 504u : 200u) << text_of(signed_in.took);
  }
  EXPECT_TRUE(met) << "a sign-in met the frozen node";
  met = false;
  for (int i = 0; i < 2 && !met; ++i) {
    const Timed read = through_nginx(from, user);
    met = met_the_frozen_node(read);
    EXPECT_EQ(read.response.result_int(), 200u) << text_of(read.took);
  }
  EXPECT_TRUE(met) << "a read met the frozen node and went on to the other";
  // Out for fail_timeout: what is sent meanwhile goes to the first node.
  const auto out_since = Clock::now();
  for (int i = 0; i < 4 && Clock::now() - out_since < fail_timeout - 2s; ++i) {
    const Timed read = through_nginx(from, user);
    EXPECT_EQ(read.response.result_int(), 200u);
    EXPECT_LT(read.took, read_timeout / 2) << text_of(read.took);
  }
}

}  // namespace
}  // namespace snapveil::service::testing
