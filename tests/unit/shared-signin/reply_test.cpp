/*
 * Checks, without a server, how the outcome of a request becomes JSON or a failure, and how a
 * ticket request treats access texts that cannot stand in a header. The first test feeds hand-made
 * outcomes to read_json_reply, which judges the status before it looks at the body. The second
 * needs a client object but no listening peer.
 */
#include <gtest/gtest.h>

#include "virel/signin/exchanges.h"

namespace virel::signin {
namespace {

// An empty want means that the reply is accepted.
struct ReplyCase {
  std::optional<long> status;
  bool complete;
  std::string body;
  std::optional<NetFailure> want;
};

TEST(ReadJsonReply, ClassifiesStatusThenBody) {
  // 199 and 300 lie just outside the accepted range of 200 to 299. A 403 is Rejected even with a
  // valid body, and a 200 cut short is Malformed even though the bytes received would parse.
  for (const auto& c : std::initializer_list<ReplyCase>{
           {std::nullopt, false, "", NetFailure::Unreachable},
           {401, true, "", NetFailure::Rejected},
           {403, true, "{}", NetFailure::Rejected},
           {500, true, "{}", NetFailure::Unreachable},
           {302, true, "", NetFailure::Unreachable},
           {404, true, "", NetFailure::Unreachable},
           {199, true, "{}", NetFailure::Unreachable},
           {300, true, "{}", NetFailure::Unreachable},
           {200, true, "{\"a\":1}", std::nullopt},
           {204, true, "[]", std::nullopt},
           {299, true, " 1 ", std::nullopt},
           {200, false, "{\"a\":1}", NetFailure::Malformed},
           {200, true, "", NetFailure::Malformed},
           {200, true, "{\"a\":", NetFailure::Malformed},
           {200, true, "<html>", NetFailure::Malformed},
           {200, true, "{} {}", NetFailure::Malformed},
           {200, true, "\xEF\xBB\xBF{\"a\":1}", NetFailure::Malformed},
           {200, true, " \r\n{\"a\":1}", std::nullopt},
       }) {
    const auto reply = read_json_reply(SendOutcome{c.status, c.complete, c.body});
    if (c.want) {
      ASSERT_FALSE(reply) << c.status.value_or(0) << " " << c.body;
      EXPECT_EQ(reply.error(), *c.want) << c.status.value_or(0) << " " << c.body;
    } else {
      EXPECT_TRUE(reply) << c.status.value_or(0) << " " << c.body;
    }
  }
}

// A page's access text that could end the header line is refused before any connection.
TEST(RequestTicket, RefusesAnAccessTextThatIsNoHeaderValue) {
  HttpClient client({.origin = "https://127.0.0.1:9",
                     .user_agent = std::nullopt,
                     .connect_timeout = std::chrono::seconds(1),
                     .total_timeout = std::chrono::seconds(1)});
  // The NUL case passes its length, 4, because the constructor would otherwise stop after "to".
  // The last case ends in DEL, a control character that breaks no line but is refused as well.
  for (const std::string& access :
       {std::string("tok\r\nX-Injected: 1"), std::string("tok\n"), std::string("tok\r"),
        std::string("to\0k", 4), std::string("tok\x7f")}) {
    const auto ticket = request_ticket(client, access);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), NetFailure::Unreachable);
  }
}

}  // namespace
}  // namespace virel::signin
