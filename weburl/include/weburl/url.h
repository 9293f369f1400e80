// Web addresses as browsers parse them: the WHATWG URL Standard's basic URL parser and serializer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace weburl {

struct ParseError {
  std::string message;
};

class UrlParser;

enum class ExcludeFragment { No, Yes };

class Url;
std::string serialize(const Url& url, ExcludeFragment exclude_fragment = ExcludeFragment::No);

class Url {
 public:
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The serialized host (IPv6 in brackets); nullopt for a null host, "" for the empty host.
  std::optional<std::string> host() const;
  // nullopt when the address has no port or the scheme's default port.
  std::optional<uint16_t> port() const { return port_; }
  // The serialized path; an opaque path as it is.
  const std::string& path() const { return path_; }
  std::optional<std::string> query() const;
  std::optional<std::string> fragment() const;
  // ASCII serialization of the origin; "null" for an opaque origin.
  std::string origin() const;
  std::string href() const;
  bool is_special() const { return special_; }
  bool has_opaque_path() const { return opaque_path_; }

  // Allocation-free views for hot paths: host text ("" for a null host) and query/fragment
  // text ("" when absent).
  std::string_view host_view() const { return host_; }
  std::string_view query_view() const { return query_; }
  std::string_view fragment_view() const { return fragment_; }

  // Set the query or fragment text as given (already percent-encoded); nullopt removes it.
  void set_query(std::optional<std::string_view> query);
  void set_fragment(std::optional<std::string_view> fragment);

 private:
  friend class UrlParser;
  friend class ParserRun;
  friend std::string serialize(const Url& url, ExcludeFragment exclude_fragment);

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::string host_;
  std::string path_;  // each segment with its leading '/', or the opaque path
  std::string query_;
  std::string fragment_;
  std::optional<uint16_t> port_;
  bool has_host_ = false;
  bool has_query_ = false;
  bool has_fragment_ = false;
  bool opaque_path_ = false;
  bool special_ = false;
};

std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);
std::expected<Url, ParseError> parse(std::string_view input, std::string_view base);

}  // namespace weburl
