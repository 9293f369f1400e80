#include "virel/signin/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "virel/signin/platform_origin.h"

namespace virel::signin {
namespace {

using namespace std::chrono_literals;

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

// A header value holds no control characters but tab, so that no text can end the header
// line and start another.
bool header_value_ok(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b != 0x7F);
  });
}

bool append(HeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) return false;
  (void)list.release();
  list.reset(grown);
  return true;
}

// Every reply the platform sends is a few hundred bytes; a longer one is not read on.
constexpr std::size_t kMaxBodyBytes = 1 << 20;

// The total time-out bounds the send up to the reply's headers, and then, afresh, the body:
// a reply that starts late still gets its whole allowance to arrive.
struct Transfer {
  CURL* curl;
  std::chrono::milliseconds allowance;
  std::chrono::steady_clock::time_point deadline;
  std::string body;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    // Interim replies (100 Continue) are not the reply.
    if (status >= 200) transfer->deadline = std::chrono::steady_clock::now() + transfer->allowance;
  }
  return size * count;
}

// Keeps the body of a 2xx reply only; any other reply is classified by its status, so the
// transfer stops at its first body byte. So does a body that grows past the bound.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return 0;
  if (size * count > kMaxBodyBytes - transfer->body.size()) return 0;
  transfer->body.append(data, size * count);
  return size * count;
}

// Runs one transfer to its end or its deadline, whichever comes first. The wait on the
// connection is bounded by the time left, so the deadline holds to the millisecond; curl's own
// total time-out cannot move to the body, and its progress callback runs only about once a
// second while nothing arrives.
CURLcode perform(CURLM* multi, CURL* curl, const Transfer& transfer) {
  if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_OPERATION_TIMEDOUT;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int queued = 0;
      result = CURLE_FAILED_INIT;
      while (const CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) result = msg->data.result;
      }
      break;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        transfer.deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(left.count()), nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  curl_multi_remove_handle(multi, curl);
  return result;
}

}  // namespace

struct HttpClient::Handle {
  Handle(CURL* c, CURLM* m) : curl(c), multi(m) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    curl_multi_cleanup(multi);
    curl_easy_cleanup(curl);
  }
  CURL* curl;
  CURLM* multi;
};

HttpClient::HttpClient(Settings settings) : settings_(std::move(settings)) {
  static std::once_flag global;
  std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return;
  CURLM* multi = curl_multi_init();
  if (!multi) {
    curl_easy_cleanup(curl);
    return;
  }
  auto handle = std::make_unique<Handle>(curl, multi);
  const auto set_ms = [curl](CURLoption option, std::chrono::milliseconds ms) {
    return curl_easy_setopt(curl, option, static_cast<long>(ms.count())) == CURLE_OK;
  };
  // No signals: the client runs on worker threads, where a time-out alarm is unsafe. The
  // total time-out is kept by perform, in two phases (see Transfer).
  // A connection of its own for every request: curl sends a request again, unasked, when a
  // reused connection closes before any answer, and a POST that spends a one-time ticket or a
  // refresh token must reach the platform at most once. curl never resends on a new
  // connection, so a failed send stays a failure.
  bool ok = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
  if (settings_.connect_timeout) {
    ok = ok && set_ms(CURLOPT_CONNECTTIMEOUT_MS, *settings_.connect_timeout);
  }
  if (settings_.user_agent) {
    ok = ok && curl_easy_setopt(curl, CURLOPT_USERAGENT, settings_.user_agent->c_str()) == CURLE_OK;
  }
  if (ok) handle_ = std::move(handle);
}

HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

bool HttpClient::usable() const { return handle_ != nullptr; }

SendOutcome HttpClient::post_json(std::string_view path, std::string_view body,
                                  std::optional<std::string_view> bearer) {
  SendOutcome outcome;
  if (!handle_) return outcome;
  // An access text that would break the header line is never written into a request.
  if (bearer && !header_value_ok(*bearer)) return outcome;

  HeaderList headers;
  // "Expect:" keeps curl from waiting for a 100 reply before sending a long body.
  if (!append(headers, "Content-Type: application/json") || !append(headers, "Expect:")) {
    return outcome;
  }
  if (bearer && !append(headers, "Authorization: Bearer " + std::string(*bearer))) return outcome;

  CURL* curl = handle_->curl;
  const std::chrono::milliseconds allowance = settings_.total_timeout;
  Transfer transfer{curl, allowance, std::chrono::steady_clock::now() + allowance, {}};
  const std::string url = settings_.origin + std::string(path);
  const bool set = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
                   curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK &&
                   curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK &&
                   curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(body.size())) == CURLE_OK &&
                   curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
                   curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
                   curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
                   curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
  const CURLcode result = set ? perform(handle_->multi, curl, transfer) : CURLE_FAILED_INIT;
  long status = 0;
  if (set) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The handle must not keep pointers to this call's headers and body.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);

  if (status >= 100) outcome.status = status;
  outcome.body_complete = result == CURLE_OK;
  if (status >= 200 && status <= 299) outcome.body = std::move(transfer.body);
  return outcome;
}

HttpClient signin_http_client() {
  HttpClient client({.origin = std::string(kPlatformOrigin),
                     .user_agent = "VirelDesktop-Signin/0.1.0",
                     .connect_timeout = 4s,
                     .total_timeout = 8s});
  if (client.usable()) return client;
  return HttpClient({.origin = std::string(kPlatformOrigin),
                     .user_agent = std::nullopt,
                     .connect_timeout = std::nullopt,
                     .total_timeout = 30s});
}

}  // namespace virel::signin
