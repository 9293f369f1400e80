/*
 * Lets tests steer the platform and look into it over HTTP. The operations that talk to it all go
 * through call, which sends one request and returns the parsed JSON reply, and which throws on a
 * failed transfer or a status other than 200. The object holds only the base address, so its
 * methods are const even where they change the platform's state. Check available before using the
 * others.
 */
#pragma once

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace virel::signin {

// The stand-in platform's control interface (VIREL_PLATFORM_CONTROL): users, faults and the
// log of the requests it received.
class PlatformControl {
 public:
  PlatformControl() {
    const char* base = std::getenv("VIREL_PLATFORM_CONTROL");
    // An unset variable and an empty one count the same: not available.
    base_ = base ? base : "";
  }

  bool available() const { return !base_.empty(); }

  nlohmann::json call(const std::string& method, const std::string& path,
                      const nlohmann::json& body = nullptr) const {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    const std::string url = base_ + path;
    // libcurl keeps only a pointer to the POSTFIELDS data, so this string has to live until the
    // transfer has run. A null body means that no body is set.
    const std::string text = body.is_null() ? "" : body.dump();
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
    if (!body.is_null()) curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, text.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(
        curl.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
          static_cast<std::string*>(out)->append(data, size * count);
          return size * count;
        });
    const CURLcode result = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    // Without a response the status stays 0, so the message then shows 0.
    if (result != CURLE_OK || status != 200) {
      throw std::runtime_error("control " + path + ": " + std::to_string(status) + " " + reply);
    }
    return nlohmann::json::parse(reply);
  }

  void reset() const { call("POST", "/reset"); }

  // A new user's id and access token.
  std::pair<std::string, std::string> create_user(const std::string& id) const {
    const auto out = call("POST", "/api/users", {{"id", id}});
    return {out["id"], out["accessToken"]};
  }

  nlohmann::json user(const std::string& id) const { return call("GET", "/api/users/" + id); }

  void set_fault(const std::string& path, const std::string& kind, bool once = true,
                 nlohmann::json extra = nlohmann::json::object()) const {
    // These three overwrite entries of the same name in extra. With {"length": 15} the platform
    // receives length, path, kind and once in one flat object.
    extra["path"] = path;
    extra["kind"] = kind;
    extra["once"] = once;
    call("POST", "/api/faults", extra);
  }

  void clear_faults() const { call("DELETE", "/api/faults"); }

  // The API requests received, oldest first.
  nlohmann::json requests() const { return call("GET", "/requests"); }

 private:
  std::string base_;
};

}  // namespace virel::signin
