#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace virel::signin {

// What came back from one request, before its body is looked at.
struct SendOutcome {
  std::optional<long> status;  // none: the request failed before any status arrived
  bool body_complete = false;  // the whole body arrived in time, and within 1 MiB
  std::string body;            // kept only for 2xx replies, never more than 1 MiB
};

// A blocking HTTPS client for the platform exchanges: one connection handle, used by one
// thread at a time. Every request goes out once, on a connection of its own.
class HttpClient {
 public:
  struct Settings {
    std::string origin;                     // "https://host[:port]"
    std::optional<std::string> user_agent;  // none: the client's own default
    std::optional<std::chrono::seconds> connect_timeout;
    std::chrono::seconds total_timeout;
  };

  explicit HttpClient(Settings settings);
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // False when the connection handle could not be made or set up; every send then fails.
  bool usable() const;
  const Settings& settings() const { return settings_; }

  // POSTs a JSON body to the origin followed by `path`. A bearer text goes into the
  // Authorization header and nowhere else.
  SendOutcome post_json(std::string_view path, std::string_view body,
                        std::optional<std::string_view> bearer = std::nullopt);

 private:
  struct Handle;
  Settings settings_;
  std::unique_ptr<Handle> handle_;
};

// The sign-in client: own user agent, 4 s to connect, 8 s in all; the default client when
// that one cannot be set up.
HttpClient signin_http_client();

}  // namespace virel::signin
