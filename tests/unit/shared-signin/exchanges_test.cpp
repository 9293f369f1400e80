// Against the stand-in platform over real HTTPS, verified through the sandbox's test CA.
#include "virel/signin/exchanges.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "child_process.h"
#include "platform_control.h"
#include "temp_dir.h"
#include "virel/signin/platform_origin.h"
#include "virel/signin/session_url.h"

namespace virel::signin {
namespace {

using virel::test_support::TempDir;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test starts with one user, user-1, and no session of its own. access_ is the access token
// the platform issued for that user, and a session exists only after a test redeems a ticket,
// directly or through new_session.
class Exchanges : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so the control calls below do not run without a base
    // address, and the test body is skipped as well.
    if (!platform_.available()) GTEST_SKIP() << "needs the sandbox's stand-in platform";
    // The platform keeps its state between tests. Tests here take the first logged request with
    // at(0), count sessions or expect an empty log, so leftovers from an earlier test would break
    // them.
    platform_.reset();
    access_ = platform_.create_user("user-1").second;
  }

  // The platform's record of the requests to one path, oldest first.
  std::vector<nlohmann::json> requests_to(const std::string& path) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : platform_.requests()) {
      if (r["path"] == path) out.push_back(r);
    }
    return out;
  }

  // Runs ticket and redemption for tests that need a session but do not examine these steps.
  // ASSERT macros need a void function, so failures are recorded with EXPECT and the caller gets
  // an empty ClientSession instead of an abort.
  ClientSession new_session(HttpClient& client) const {
    const auto ticket = request_ticket(client, access_);
    EXPECT_TRUE(ticket);
    const auto session = redeem_ticket(client, ticket.value_or(""));
    EXPECT_TRUE(session);
    return session.value_or(ClientSession{});
  }

  PlatformControl platform_;
  std::string access_;
};

TEST_F(Exchanges, TicketSessionRefreshAndLogoutEverywhere) {
  auto client = signin_http_client();
  const auto ticket = request_ticket(client, access_);
  ASSERT_TRUE(ticket);
  EXPECT_GE(ticket->size(), 16u);
  const auto session = redeem_ticket(client, *ticket);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user_id, "user-1");
  EXPECT_FALSE(session->token.empty());
  // A ticket is good for one redemption only.
  EXPECT_EQ(redeem_ticket(client, *ticket).error(), NetFailure::Rejected);

  // Refreshing replaces the refresh token: the reply brings a new one, and the old one is refused
  // from then on.
  const auto pair = refresh_session(client, session->refresh_token);
  ASSERT_TRUE(pair);
  EXPECT_NE(pair->refresh_token, session->refresh_token);
  EXPECT_EQ(refresh_session(client, session->refresh_token).error(), NetFailure::Rejected);
  // The new access token asks for tickets like the page's own.
  EXPECT_TRUE(request_ticket(client, pair->token));

  // The refresh above continued the first session instead of adding one, so this sign-in makes the
  // count 2.
  const auto other = new_session(client);
  ASSERT_EQ(platform_.user("user-1")["sessions"], 2);
  // Only the first session's token is presented, yet the count falls from 2 to 0 and the other
  // session's refresh token stops working too.
  logout_everywhere(client, pair->refresh_token);
  EXPECT_EQ(platform_.user("user-1")["sessions"], 0);
  EXPECT_EQ(refresh_session(client, other.refresh_token).error(), NetFailure::Rejected);
}

TEST_F(Exchanges, SendsTheExactRequests) {
  auto client = signin_http_client();
  // This sends one ticket request and one redemption. With the refresh and the logout below, each
  // path has its request at index 0, and at(0) throws if one was not sent.
  const auto session = new_session(client);
  ASSERT_TRUE(refresh_session(client, session.refresh_token));
  logout_everywhere(client, "some-refresh-token");

  const auto ticket = requests_to("/api/sso/ticket").at(0);
  const auto redeem = requests_to("/api/sso/client-session").at(0);
  const auto refresh = requests_to("/api/auth/refresh").at(0);
  const auto logout = requests_to("/api/auth/logout").at(0);
  // Bodies are compared as text, so member order and the absence of white space are part of what
  // is checked.
  EXPECT_EQ(ticket["body"], "{\"panel\":\"kova-desktop\"}");
  EXPECT_EQ(ticket["headers"]["authorization"], "Bearer " + access_);
  // new_session does not hand out the ticket, so its value is read from the logged body and the
  // expected text is rebuilt around it. The comparison holds only if ticket is the sole member.
  EXPECT_EQ(
      redeem["body"],
      "{\"ticket\":\"" +
          nlohmann::json::parse(redeem["body"].get<std::string>())["ticket"].get<std::string>() +
          "\"}");
  EXPECT_EQ(refresh["body"], "{\"refreshToken\":\"" + session.refresh_token + "\"}");
  EXPECT_EQ(logout["body"], "{\"everywhere\":true,\"refreshToken\":\"some-refresh-token\"}");
  for (const auto& r : {ticket, redeem, refresh, logout}) {
    EXPECT_EQ(r["method"], "POST") << r["path"];
    EXPECT_EQ(r["headers"]["content-type"], "application/json") << r["path"];
    EXPECT_EQ(r["headers"]["user-agent"], "VirelDesktop-Signin/0.1.0") << r["path"];
    EXPECT_EQ(r["host"], "app.virel.test") << r["path"];
    EXPECT_EQ(r["port"], 443) << r["path"];
  }
  // Only the ticket request carries the access token.
  for (const auto& r : {redeem, refresh, logout}) {
    EXPECT_FALSE(r["headers"].contains("authorization")) << r["path"];
  }
}

// A page must not be able to add headers through its access text.
TEST_F(Exchanges, AccessTextThatIsNoHeaderValueIsNeverSent) {
  auto client = signin_http_client();
  // The bad texts end in a full header injection, a lone line feed, a lone carriage return, and a
  // NUL followed by x. The NUL is built with a count because a plain literal would end at it.
  for (const std::string& bad : {access_ + "\r\nX-Injected: 1", access_ + "\n", access_ + "\r",
                                 access_ + std::string(1, '\0') + "x"}) {
    const auto ticket = request_ticket(client, bad);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetFailure::Unreachable);
  }
  // The log shows that none of the four calls reached the endpoint, which the error value alone
  // could not tell.
  EXPECT_TRUE(requests_to("/api/sso/ticket").empty());
}

// One fault on one endpoint and the failure the client must report for it.
struct FaultCase {
  const char* path;
  const char* kind;
  NetFailure want;
};

// Runs 32 cases: two faults that fit a single endpoint, plus ten shared faults on each of three
// endpoints. Refusals by status are Rejected, other failures to get a good status are Unreachable,
// and a good status with an unusable body is Malformed.
TEST_F(Exchanges, EachReplyClassOfEachEndpoint) {
  auto client = signin_http_client();
  const char* kTicket = "/api/sso/ticket";
  const char* kRedeem = "/api/sso/client-session";
  const char* kRefresh = "/api/auth/refresh";
  std::vector<FaultCase> cases = {
      {kTicket, "short-ticket", NetFailure::Malformed},
      {kRedeem, "numeric-user-id", NetFailure::Malformed},
  };
  for (const char* path : {kTicket, kRedeem, kRefresh}) {
    // An empty array is valid JSON and passes read_json_reply, so for that fault Malformed has to
    // come from the exchange's own look at the members.
    for (const auto& [kind, want] : std::initializer_list<std::pair<const char*, NetFailure>>{
             {"401", NetFailure::Rejected},
             {"403", NetFailure::Rejected},
             {"500", NetFailure::Unreachable},
             {"drop", NetFailure::Unreachable},
             {"lost-reply", NetFailure::Unreachable},
             {"empty-array", NetFailure::Malformed},
             {"not-json", NetFailure::Malformed},
             {"truncated", NetFailure::Malformed},
             {"bom", NetFailure::Malformed},
             {"oversized", NetFailure::Malformed},
         }) {
      cases.push_back({path, kind, want});
    }
  }
  for (const auto& c : cases) {
    // The exchanges before the faulty one leave the client a connection that it could reuse.
    const auto session = new_session(client);
    // Set only after new_session, which itself uses the ticket and redemption paths and would
    // otherwise meet the one-time fault first.
    platform_.set_fault(c.path, c.kind);
    // Stays empty when the call succeeds, so an unexpected success shows up as a mismatch with the
    // wanted failure.
    std::optional<NetFailure> got;
    // new_session has already added to the log for two of the three paths, so the check below
    // compares with this count and not with 1.
    const std::size_t sent_before = requests_to(c.path).size();
    if (c.path == std::string(kTicket)) {
      if (auto r = request_ticket(client, access_); !r) got = r.error();
    } else if (c.path == std::string(kRedeem)) {
      // The fault sits on the redemption path, so this ticket request goes through, and it does
      // not change the count taken for that path.
      const auto ticket = request_ticket(client, access_);
      ASSERT_TRUE(ticket);
      if (auto r = redeem_ticket(client, *ticket); !r) got = r.error();
    } else {
      if (auto r = refresh_session(client, session.refresh_token); !r) got = r.error();
    }
    EXPECT_EQ(got, c.want) << c.path << " " << c.kind;
    // Sent once, whatever came back: a ticket or a refresh token is spent by its first use.
    EXPECT_EQ(requests_to(c.path).size(), sent_before + 1) << c.path << " " << c.kind;
    // A fault that was not used up would otherwise hit the next case's new_session.
    platform_.clear_faults();
  }
}

TEST_F(Exchanges, ReplyOfOneMebibyteIsTheLongestRead) {
  auto client = signin_http_client();
  // The limit is inclusive: 1048576 bytes still give a ticket, while 1048577 bytes are Malformed.
  for (const auto& [length, accepted] : {std::pair{1 << 20, true}, {(1 << 20) + 1, false}}) {
    platform_.set_fault("/api/sso/ticket", "oversized", true, {{"length", length}});
    const auto ticket = request_ticket(client, access_);
    EXPECT_EQ(ticket.has_value(), accepted) << length;
    // Turns the result into an optional failure, empty when there is a ticket, so error() is read
    // only from a failed result.
    EXPECT_EQ(ticket ? std::optional<NetFailure>() : ticket.error(),
              accepted ? std::optional<NetFailure>() : NetFailure::Malformed);
  }
}

TEST_F(Exchanges, TicketOfSixteenBytesIsTheShortestAccepted) {
  auto client = signin_http_client();
  // 15 bytes fall just below the minimum and are Malformed; 16 bytes are accepted.
  for (const auto& [length, accepted] : {std::pair{15, false}, {16, true}}) {
    platform_.set_fault("/api/sso/ticket", "short-ticket", true, {{"length", length}});
    const auto ticket = request_ticket(client, access_);
    EXPECT_EQ(ticket.has_value(), accepted) << length;
    EXPECT_EQ(ticket ? std::optional<NetFailure>() : ticket.error(),
              accepted ? std::optional<NetFailure>() : NetFailure::Malformed);
  }
}

// A status of 0 means that the transfer failed, which cannot be mistaken for an HTTP answer.
struct PageReply {
  long status = 0;
  std::string location;
  std::string set_cookie;
};

// One GET that does not follow a redirect, as a web view's first load sees it.
PageReply get_page(const std::string& url) {
  PageReply reply;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply);
  // libcurl calls this once for each header line. Returning anything but the full byte count makes
  // it abort the transfer, so lines of no interest return the full count too.
  curl_easy_setopt(
      curl.get(), CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        auto* r = static_cast<PageReply*>(out);
        // The data is not NUL-terminated, so the length must come from size * count.
        std::string line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
          line.pop_back();
        }
        const auto colon = line.find(": ");
        // The status line and the blank line that ends the headers usually hold no ": " and are
        // passed over here.
        if (colon == std::string::npos) return size * count;
        std::string name = line.substr(0, colon);
        // Header names are case-insensitive, so they are lowered before the comparison. For
        // "Location: /app" the colon is at 8 and the value starts at 10.
        for (auto& ch : name) ch = static_cast<char>(std::tolower(ch));
        if (name == "location") r->location = line.substr(colon + 2);
        if (name == "set-cookie") r->set_cookie = line.substr(colon + 2);
        return size * count;
      });
  // Drops the body. Without a callback libcurl would write it to standard output.
  curl_easy_setopt(
      curl.get(), CURLOPT_WRITEFUNCTION,
      +[](char*, size_t size, size_t count, void*) { return size * count; });
  if (curl_easy_perform(curl.get()) == CURLE_OK) {
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  }
  return reply;
}

TEST_F(Exchanges, SessionAddressSignsInAndReturnsToTheStartPath) {
  auto client = signin_http_client();
  const auto ticket = request_ticket(client, access_);
  ASSERT_TRUE(ticket);
  const std::string start = std::string(kPlatformOrigin) + "/app/mapquill?standalone=1&sv=1.0.0.14";
  // The address is first cut down to its path and query, then encoded into the sign-in address.
  // The redirect must give that path back unchanged, with its & and = intact.
  const auto address = session_url(*ticket, safe_next_path(start));
  const auto first = get_page(address);
  EXPECT_EQ(first.status, 302);
  EXPECT_EQ(first.location, "/app/mapquill?standalone=1&sv=1.0.0.14");
  EXPECT_TRUE(first.set_cookie.starts_with("virel_session=")) << first.set_cookie;
  EXPECT_EQ(get_page(address).status, 401);  // the ticket is spent
}

// Headers that never come and a body that never comes both end within the 8 s bound.
// The body gets the whole allowance afresh once the headers are in: headers after 5 s and a
// body 5 s later still make a reply.
TEST_F(Exchanges, ALateReplyStillGetsItsBodyTime) {
  // The two delays add up to 10 s, so a single 8 s deadline over headers and body would fail this
  // call.
  platform_.set_fault("/api/sso/ticket", "slow-body", true, {{"head_delay_s", 5}, {"delay_s", 5}});
  auto client = signin_http_client();
  const auto ticket = request_ticket(client, access_);
  EXPECT_TRUE(ticket.has_value());
}

TEST_F(Exchanges, SlowRepliesEndWithinTheTotalTimeOut) {
  // The kind of failure depends on how far the reply got: without headers there is no status, so
  // Unreachable; with a good status but an unfinished body, Malformed.
  for (const auto& [kind, want] : std::initializer_list<std::pair<const char*, NetFailure>>{
           {"slow", NetFailure::Unreachable}, {"slow-body", NetFailure::Malformed}}) {
    platform_.set_fault("/api/sso/ticket", kind);
    // A new client for each kind keeps the second measurement free of any connection left by the
    // first.
    auto client = signin_http_client();
    const auto start = Clock::now();
    const auto ticket = request_ticket(client, access_);
    const auto took = Clock::now() - start;
    ASSERT_FALSE(ticket) << kind;
    EXPECT_EQ(ticket.error(), want) << kind;
    // The deadline is kept by a timer, not by a check that runs now and then.
    EXPECT_GE(took, 8s) << kind;
    // The measured time includes connecting and the TLS handshake, so half a second is allowed on
    // top of the 8 s.
    EXPECT_LE(took, 8500ms) << kind;
  }
}

// Tells whether something on the loopback address accepts connections on the port. The connection
// is closed again without sending anything.
bool port_open(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return open;
}

TEST_F(Exchanges, ServerWithAnUntrustedCertificateIsUnreachable) {
  TempDir dir;
  const auto key = (dir.path() / "key.pem").string();
  const auto cert = (dir.path() / "cert.pem").string();
  // Right name, but signed by nobody the system trusts.
  ChildProcess make_cert({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                          "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                          "/CN=app.virel.test", "-addext", "subjectAltName=DNS:app.virel.test",
                          "-keyout", key, "-out", cert});
  // The server below reads both files at start, so they have to be complete by now.
  ASSERT_EQ(make_cert.exit_code(), 0);
  const int port = 9443;
  const Daemon server({"/usr/bin/openssl", "s_server", "-quiet", "-accept", std::to_string(port),
                       "-cert", cert, "-key", key});
  ASSERT_TRUE(server.started());
  // Polls every 10 ms, for about 5 s at most. Without the wait, Unreachable could come from a port
  // that is not open yet and would say nothing about the certificate.
  for (int i = 0; i < 500 && !port_open(port); ++i) std::this_thread::sleep_for(10ms);
  // Built by hand so that the origin can carry the test port; the host still matches the name in
  // the certificate.
  HttpClient client({.origin = "https://app.virel.test:" + std::to_string(port),
                     .user_agent = "VirelDesktop-Signin/0.1.0",
                     .connect_timeout = 4s,
                     .total_timeout = 8s});
  const auto ticket = request_ticket(client, access_);
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetFailure::Unreachable);
}

}  // namespace
}  // namespace virel::signin
